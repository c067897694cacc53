#pragma once

namespace tarvek::cli {

// The companion's exit statuses.
inline constexpr int kExitOk = 0;
// File verbs: a problem in the data. Unit verbs: a unit failed, or none was found.
inline constexpr int kExitProblems = 1;
// A usage error, a refused input, a file or port that cannot be used.
inline constexpr int kExitFailure = 2;

}  // namespace tarvek::cli
