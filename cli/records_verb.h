#pragma once

#include "cli/arguments.h"

namespace tarvek::cli {

// records: prints the unit records of the station's database that match the conditions given.
// Returns the exit status (1 when the database cannot be opened or read).
int RunRecordsVerb(const Arguments& args);

}  // namespace tarvek::cli
