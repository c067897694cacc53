#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sim/sim_unit.h"

// Host command packets built by hand from the wire layouts, and a reader for what a simulated unit
// sends back. They stand in for the host's command builders, which the simulator must not share
// code with beyond the framing.
namespace tarvek::sim::testing {

inline constexpr uint8_t kFamily = 0x58;
inline constexpr uint8_t kSeries = 0x02;
inline constexpr uint8_t kIndex = 0x07;

struct SettingsValues {
  uint32_t prgDataSize = 0x2000;
  uint32_t eepSize = 0;
  uint8_t autoDetect = 15;
  uint8_t cfgByte3 = 0x17;  // 0x28 added: program EEP; 0x40 added: program BMI
  uint8_t bmiLow = 0xC3;
  uint8_t bmiHigh = 0xF8;
  uint16_t flashChk16 = 0;
  uint32_t readAddr = 0;  // only sent by the read-address command
  uint16_t readLen = 0;
};

// The 80-byte job settings block (the read-address command sends its first 64 bytes).
std::vector<uint8_t> JobSettingsBlock(const SettingsValues& values);

// A packet with the test chip's bytes in the header and the check word behind the payload.
std::vector<uint8_t> Packet(uint8_t code, uint16_t param, std::span<const uint8_t> payload);
std::vector<uint8_t> Frame(std::span<const uint8_t> packet);

std::vector<uint8_t> OperationPacket(uint16_t operation, const SettingsValues& values = {},
                                     std::span<const uint8_t> routine = {});
std::vector<uint8_t> WriteBmiPacket(std::span<const uint8_t> option1024,
                                    const SettingsValues& values = {});
std::vector<uint8_t> ProgramPacket(uint8_t code, uint16_t block, std::span<const uint8_t> data4096,
                                   const SettingsValues& values = {},
                                   std::span<const uint8_t> routine = {});
std::vector<uint8_t> ReadBlockPacket(uint8_t code, uint16_t block,
                                     const SettingsValues& values = {});
std::vector<uint8_t> DataBlockPacket(uint8_t code, uint16_t block,
                                     std::span<const uint8_t> data4096);

struct HeaderValues {
  SettingsValues settings;
  uint8_t snFlags = 0;
  uint32_t maxProgCount = 0;
  uint16_t snStride = 1;
  uint32_t snAddr = 0;
  uint32_t snFirst = 0;
  std::string chipName = "XMC1302-Q040X0064";
  std::string fileName = "app.hex";
  std::vector<uint8_t> option = std::vector<uint8_t>(332, 0xFF);
};

std::array<uint8_t, 512> JobHeaderBlock(const HeaderValues& values);
// Two copies of the block, masked with the seed's two key bytes.
std::vector<uint8_t> JobHeaderPacket(uint16_t seed, std::span<const uint8_t> block512);
std::vector<uint8_t> DriverPacket(std::span<const uint8_t> image2048, uint16_t driverSize);
std::vector<uint8_t> StartOfflinePacket();
// Firmware block `block` holding the 2048 bytes `firmware` (every fourth byte is not sent).
std::vector<uint8_t> FirmwareBlockPacket(uint8_t block, std::span<const uint8_t> firmware,
                                         uint16_t mask, uint8_t fillerSeed);
std::vector<uint8_t> FirmwareFinishPacket();

inline constexpr std::array<uint8_t, 10> kProbe{0xC0, 0xA3, 0xA5, 0x35, 0xC0,
                                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Every frame in a byte stream, decoded (frames shorter than a header included).
std::vector<std::vector<uint8_t>> DecodeStream(std::span<const uint8_t> bytes);
// Frames one packet into the unit and returns the decoded frames it sent back at once.
std::vector<std::vector<uint8_t>> Exchange(SimUnit& unit, std::span<const uint8_t> packet);
// Exchange for a command that must get exactly one reply.
std::vector<uint8_t> OnlyReply(SimUnit& unit, std::span<const uint8_t> packet);

// A short reply's result byte; -1 when the reply carries data (length field of 3 or more).
int ResultOf(std::span<const uint8_t> reply);
std::span<const uint8_t> PayloadOf(std::span<const uint8_t> reply);
bool CheckWordOk(std::span<const uint8_t> reply);

std::vector<uint8_t> Pattern(size_t size, uint8_t seed);

}  // namespace tarvek::sim::testing
