#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/chip_selection.h"
#include "files/record_routing.h"
#include "tests/support/recording_operator.h"
#include "tests/support/temp_dir.h"

namespace tarvek::testing {

// A selected 64 KB chip (flash 0x10001000..0x10010FFF) with blank images and a recording operator.
class ChipFixture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(SelectCatalogueChip(chip, mem, "XMC1404-F064X0064")); }
  uint8_t FlashAt(uint32_t address) const {
    return mem.FlashImage[chip.FlashImageOffset + (address - chip.FlashStartAddr)];
  }

  ChipDescriptor chip;
  MemoryImages mem;
  RecordingOperator op;
  ObjectTarget target{chip, mem, op};
  TempDir dir;
};

}  // namespace tarvek::testing
