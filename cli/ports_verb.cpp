/*
 * Lists the plugged-in serial adapters and prints connection file lines for them. PortsReport
 * numbers the adapters C1, C2 and so on in the order given, and picks the most stable name for
 * each. RunPortsVerb scans the device tree and prints the report, or gives status 1 when no
 * adapter is found.
 */
#include "cli/ports_verb.h"

#include <cstdio>

#include "cli/exit_status.h"
#include "core/str_printf.h"

namespace tarvek::cli {

std::string PortsReport(const std::vector<AdapterPort>& ports) {
  std::string text;
  for (size_t k = 0; k < ports.size(); ++k) {
    const AdapterPort& port = ports[k];
    text += StrPrintf("C%zu %s\n", k + 1, port.name.c_str());
    if (!port.byPath.empty()) text += "   by-path: " + port.byPath + "\n";
    if (!port.byId.empty()) text += "   by-id:   " + port.byId + "\n";
  }
  text += "\nConfigZpg.ini for these units, each kept on its USB port:\n";
  text += "; TarvekIFN units\n[Connection]\n";
  // TOTDEV is the adapter count, which matches the DEVn lines written below.
  text += StrPrintf("TOTDEV=%zu\n", ports.size());
  for (size_t k = 0; k < ports.size(); ++k) {
    const AdapterPort& port = ports[k];
    // Example: an adapter with no by-path name but a by-id name is written as DEVn=<by-id>.
    const std::string& stable = !port.byPath.empty() ? port.byPath
                                : !port.byId.empty() ? port.byId
                                                     : port.name;
    text += StrPrintf("DEV%zu=%s\n", k + 1, stable.c_str());
  }
  return text;
}

int RunPortsVerb(const Arguments& /*args*/) {
  const std::vector<AdapterPort> ports = AdapterPorts(DeviceTree{});
  if (ports.empty()) {
    std::fprintf(stderr, "tarvek-ifn-cli: no FTDI or CP210x adapter is plugged in\n");
    return kExitProblems;
  }
  std::fputs(PortsReport(ports).c_str(), stdout);
  return kExitOk;
}

}  // namespace tarvek::cli
