#pragma once

#include <cstdint>

#include "link/commands.h"
#include "link/firmware_upgrade.h"
#include "link/frame.h"

// The codes a programmer unit sees and sends: the command codes that the host's command list
// lacks, the one-byte result codes of short replies and the step codes of the off-line status
// reports.
namespace tarvek::sim {

// The host's command and operation codes are the link's; these are the simulator's names for the
// ones kept beside the firmware upgrade and the frame layout.
namespace command {
inline constexpr uint8_t kFirmwareBlock = kCmdFirmwareBlock;
inline constexpr uint8_t kFirmwareFinish = kCmdFirmwareFinish;
// The search probe has no packet header; the simulator files it under its first byte so that
// faults and the command log can name it like any other command.
inline constexpr uint8_t kSearchProbe = kSearchProbeFrame[1];
}  // namespace command

namespace result {
inline constexpr uint8_t kOk = 0x00;
inline constexpr uint8_t kDone = 0x06;  // the success code of firmware blocks and status reports
inline constexpr uint8_t kArmFault = 0x04;
inline constexpr uint8_t kChipNoResponse = 0x0B;
inline constexpr uint8_t kWriteProtected = 0x10;
inline constexpr uint8_t kReadProtected = 0x13;
inline constexpr uint8_t kNotBlank = 0x15;  // also "command failed"
inline constexpr uint8_t kCommandFailed = 0x15;
inline constexpr uint8_t kPacketError = 0x20;
inline constexpr uint8_t kUnknownCommand = 0x25;
inline constexpr uint8_t kFlashError = 0x2C;
inline constexpr uint8_t kVerifyError = 0x31;
inline constexpr uint8_t kChecksumWrong = 0x34;
inline constexpr uint8_t kChipAbsent = 0x36;
inline constexpr uint8_t kTimeout = 0x40;
inline constexpr uint8_t kCommandError = 0x45;
inline constexpr uint8_t kCountLimitReached = 0xFB;
}  // namespace result

namespace status_step {
inline constexpr uint8_t kInitInterface = 0x10;
inline constexpr uint8_t kBlankCheck = 0x20;
inline constexpr uint8_t kErase = 0x30;
inline constexpr uint8_t kProgramFlash = 0x40;
inline constexpr uint8_t kProgramEep = 0x50;
inline constexpr uint8_t kVerifyFlash = 0x70;
inline constexpr uint8_t kVerifyEep = 0x80;
inline constexpr uint8_t kProgramOption = 0xA0;
inline constexpr uint8_t kCompleted = 0xF0;
}  // namespace status_step

// The reply code of one form of the off-line start acknowledgement (OfflineAck::kFa); the other
// form echoes the command's code.
inline constexpr uint8_t kOfflineAckCode = 0xFA;

}  // namespace tarvek::sim
