#pragma once

#include "link/firmware_file.h"
#include "link/operation_context.h"
#include "link/operation_state.h"
#include "tests/link/link_fixture.h"
#include "tests/support/recording_operator.h"

namespace tarvek::testing {

// LinkFixture with the operation side: per-unit operation state, firmware and an operator that
// records what it is shown.
class OperationFixture : public LinkFixture {
 protected:
  OperationState units;
  FirmwareFile firmware;
  RecordingOperator op;
  OperationContext octx{*link, units, chip, *images, job, driver, firmware, random, op};
};

}  // namespace tarvek::testing
