/*
 * Runs the unit simulator. It parses the command line, then prints help or starts a SimServer,
 * writing a connection file when a config folder is given. It prints each unit's device path and
 * "ready", then runs the server. The exit status is 2 for a usage error, 1 for any other exception
 * and 0 otherwise.
 */
#include <cstdio>
#include <exception>
#include <string>

#include "sim/tool/connection_file.h"
#include "sim/tool/sim_server.h"
#include "sim/tool/tool_options.h"
#include "sim/tool/usage_error.h"

int main(int argc, char** argv) {
  using namespace tarvek::sim::tool;
  ToolOptions options;
  try {
    options = ParseToolOptions(argc, argv);
  } catch (const UsageError& error) {
    std::fprintf(stderr, "tarvek-unit-sim: %s\nTry 'tarvek-unit-sim --help'.\n", error.what());
    return 2;
  }
  // Help is looked at only after parsing succeeds, so "--help --bogus" still exits with status 2.
  if (options.help) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }
  try {
    SimServer server(options);
    const auto paths = server.DevicePaths();
    if (!options.configDir.empty()) WriteConnectionFile(options.configDir, paths);
    for (size_t k = 0; k < paths.size(); ++k)
      std::printf("unit %zu: %s\n", k + 1, paths[k].c_str());
    std::printf("ready\n");
    // Flushed so the device paths and "ready" leave the buffer before server.Run() takes over.
    std::fflush(stdout);
    server.Run();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tarvek-unit-sim: %s\n", error.what());
    return 1;
  }
  return 0;
}
