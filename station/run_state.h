#pragma once

#include "core/chip_descriptor.h"
#include "core/job_settings.h"
#include "core/memory_images.h"
#include "link/operation_state.h"
#include "link/unit_link.h"

namespace tarvek {

// The start-up reset of the run, before the connection settings are read: no chip, no file, the
// job settings at their start-up values (timings 10 ms × 10 and 30 ms × 17, everything else 0),
// every checksum and counter 0, and each of the ten units idle, unconnected, with an empty
// receive buffer, a time-out budget of 200 and no main-flash bytes of its own. The images' contents
// are left to the blank fill that follows at start-up.
void ResetRunState(ChipDescriptor& chip, MemoryImages& images, JobSettings& job, UnitLink& link,
                   OperationState& units);

}  // namespace tarvek
