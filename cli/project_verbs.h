#pragma once

#include "cli/arguments.h"

namespace tarvek::cli {

// project save and project show: returns the exit status.
int RunProjectVerb(const Arguments& args);

}  // namespace tarvek::cli
