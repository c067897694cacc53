#pragma once

#include "cli/arguments.h"

namespace tarvek::cli {

// search, auto, blank, erase, program, verify, bmi, download, checksum, chipinfo and read: the
// window's start-up search and its buttons, run headless on the units. Returns the exit status.
int RunUnitVerb(const Arguments& args);

}  // namespace tarvek::cli
