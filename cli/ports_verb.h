#pragma once

#include <string>
#include <vector>

#include "cli/arguments.h"
#include "serial/serial_port_scan.h"

namespace tarvek::cli {

// What "ports" prints: each adapter in unit order with its stable names, then the connection
// file lines that keep every unit on its USB port (the by-path name, else the by-id name, else
// the terminal).
std::string PortsReport(const std::vector<AdapterPort>& ports);

// "ports": the system's adapters; exit status 1 when there is none.
int RunPortsVerb(const Arguments& args);

}  // namespace tarvek::cli
