#pragma once

#include "cli/arguments.h"

namespace tarvek::cli {

// info and convert: returns the exit status.
int RunFileVerb(const Arguments& args);

}  // namespace tarvek::cli
