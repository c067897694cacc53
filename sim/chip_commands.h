#pragma once

#include <cstdint>
#include <vector>

#include "sim/reply_packet.h"
#include "sim/sim_chip.h"

namespace tarvek::sim {

// True for the commands that work on the chip in the socket while the host waits: the generic
// operation command, program flash/EEP and read flash/EEP.
bool IsChipCommand(uint8_t code);

// Carries out an on-line chip command on `chip` (nullptr for an empty socket) and returns the
// unit's reply packet. Every such command begins with the job settings block; whatever follows
// the fixed payload (the flash driver's routine) is accepted and not interpreted.
//
// Replies:
//   erase            result 0; the chip is mass-erased, protection lifted
//   blank check      0 blank, 0x15 not blank, 0x13 read-protected, 0x10 write-protected
//   read checksum    4 bytes: Chk16 and the low 16 bits of the byte sum over the job's
//                    programming size from the flash start (the values the job settings carry);
//                    for a job with a data flash (EepSize above 0) 4 more: the same pair over
//                    EepSize bytes of the data flash (read as 0xFF past its end)
//   read BMI         4 bytes: BMI low, BMI high and their complements
//   write BMI        result 0; the 1024 option bytes are stored, the BMI is their bytes 0..1
//   chip information 512 bytes
//   read address     n x 16 bytes from the read window (n = 16 below a length of 16, else
//                    length / 16), at most 4096 bytes
//   program block    result 0; 4096 bytes programmed at block x 1 KB (cut at the flash end)
//   read block       4096 bytes from block x 1 KB (0xFF past the flash end)
// Errors: 0x36 empty socket, 0x13 read-protected (reads), 0x10 write-protected (writes),
// 0x2C a block that starts past the flash end or an EEP command on a chip without EEP,
// 0x20 a payload shorter than its fixed part, 0x25 an unknown operation code.
std::vector<uint8_t> RunChipCommand(const ReceivedPacket& command, SimChip* chip);

}  // namespace tarvek::sim
