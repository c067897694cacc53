/*
 * Entry point of the headless companion. It parses the command line, prints help when asked, then
 * dispatches to the project, ports, records, file or unit verb and returns that verb's exit
 * status.
 */
#include <cstdio>

#include "cli/arguments.h"
#include "cli/exit_status.h"
#include "cli/file_verbs.h"
#include "cli/ports_verb.h"
#include "cli/project_verbs.h"
#include "cli/records_verb.h"
#include "cli/unit_verbs.h"

int main(int argc, char** argv) {
  using namespace tarvek::cli;
  try {
    const Arguments args = ParseArguments(argc, argv);
    if (args.Help) {
      std::fputs(HelpText(), stdout);
      return kExitOk;
    }
    if (args.Verb == "project") return RunProjectVerb(args);
    if (args.Verb == "ports") return RunPortsVerb(args);
    if (args.Verb == "records") return RunRecordsVerb(args);
    // Any verb not named above and not a file verb goes to the units.
    return IsFileVerb(args.Verb) ? RunFileVerb(args) : RunUnitVerb(args);
  } catch (const UsageError& error) {
    std::fprintf(stderr, "tarvek-ifn-cli: %s\nTry 'tarvek-ifn-cli --help'.\n", error.what());
    return kExitFailure;
  }
}
