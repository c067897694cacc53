#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

#include "core/chip_descriptor.h"
#include "core/job_settings.h"
#include "core/memory_images.h"
#include "core/random_source.h"
#include "files/flash_driver.h"
#include "link/link_context.h"
#include "link/unit_link.h"

namespace tarvek::testing {

// A random generator that answers from a script (then 0) and writes down the ranges asked for.
class ScriptedRandom : public RandomSource {
 public:
  uint32_t Random(uint32_t range) override {
    ranges.push_back(range);
    if (values.empty()) return 0;
    const uint32_t v = values.front();
    values.pop_front();
    return v;
  }
  std::deque<uint32_t> values;
  std::vector<uint32_t> ranges;
};

struct SentFrame {
  int port;
  std::vector<uint8_t> frame;
};

// The state a window would own, with a send function that records every frame.
class LinkFixture : public ::testing::Test {
 protected:
  LinkFixture() {
    link->Send = [this](int port, std::span<const uint8_t> frame) {
      sent.push_back({port, std::vector<uint8_t>(frame.begin(), frame.end())});
      return sendResult;
    };
  }

  std::unique_ptr<UnitLink> link = std::make_unique<UnitLink>();
  ChipDescriptor chip;
  std::unique_ptr<MemoryImages> images = std::make_unique<MemoryImages>();
  JobSettings job;
  FlashDriver driver;
  ScriptedRandom random;
  LinkContext ctx{*link, chip, *images, job, driver, random};
  std::vector<SentFrame> sent;
  bool sendResult = true;
};

// Undoes the framing by the rules, independently of the decoder under test: checks the opening
// END, the closing END and the five trailer bytes, and unescapes what lies between.
inline std::vector<uint8_t> Unframe(const std::vector<uint8_t>& frame) {
  std::vector<uint8_t> packet;
  EXPECT_GE(frame.size(), 7u);
  if (frame.size() < 7) return packet;
  EXPECT_EQ(frame.front(), 0xC0);
  EXPECT_EQ(frame[frame.size() - 6], 0xC0);
  for (size_t i = frame.size() - 5; i < frame.size(); ++i) EXPECT_EQ(frame[i], 0xFF);
  for (size_t i = 1; i < frame.size() - 6; ++i) {
    EXPECT_NE(frame[i], 0xC0);
    if (frame[i] == 0xDB) {
      ++i;
      EXPECT_TRUE(frame[i] == 0xDC || frame[i] == 0xDD);
      packet.push_back(frame[i] == 0xDC ? 0xC0 : 0xDB);
    } else {
      packet.push_back(frame[i]);
    }
  }
  return packet;
}

}  // namespace tarvek::testing
