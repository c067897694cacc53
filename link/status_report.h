#pragma once

#include <cstddef>

#include "link/operation_context.h"

namespace tarvek {

// A status report of a unit programming on its own, decoded in the unit's CmdRecord
// (`decodedLen` bytes):
//   0  u8   0xFD
//   1  u8   step: 0x10 interface, 0x20 blank check, 0x30 erase, 0x40 main flash, 0x50 data flash,
//           0x70 verify main flash, 0x80 verify data flash, 0xA0 option bytes, 0xF0 completed
//   2  u8   result of step 0xF0 (6 = good chip)
//   3  u16  blocks done (steps 0x40 and 0x50)
//   5  u16  blocks in total
//   7  u8   balance: bytes 0..7 add up to 0 modulo 256
// Moves the unit's gauge, logs the step (a programming step only at its first report) and counts
// good and failed chips at 0xF0. A report that does not balance, is shorter than 8 bytes or names
// an unknown step is dropped. It never starts or ends a host operation.
void HandleStatusReport(const OperationContext& ctx, size_t decodedLen, int unit);

}  // namespace tarvek
