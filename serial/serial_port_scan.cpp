#include "serial/serial_port_scan.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

#include "serial/port_device.h"

namespace tarvek {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kAdapterDrivers[] = {"ftdi_sio", "cp210x"};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string_view DigitRun(std::string_view text, size_t from) {
  size_t end = from;
  while (end < text.size() && IsDigit(text[end])) ++end;
  return text.substr(from, end - from);
}

// Compares two digit runs by value, without converting (they can be longer than any integer).
int CompareNumbers(std::string_view a, std::string_view b) {
  while (a.size() > 1 && a.front() == '0') a.remove_prefix(1);
  while (b.size() > 1 && b.front() == '0') b.remove_prefix(1);
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

bool IsAdapterPort(const fs::path& ttyEntry) {
  std::error_code error;
  const fs::path driver = fs::read_symlink(ttyEntry / "device" / "driver", error);
  if (error) return false;
  const std::string name = driver.filename().string();
  return std::find(std::begin(kAdapterDrivers), std::end(kAdapterDrivers), name) !=
         std::end(kAdapterDrivers);
}

}  // namespace

bool NaturalNameLess(std::string_view a, std::string_view b) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      const auto runA = DigitRun(a, i);
      const auto runB = DigitRun(b, j);
      const int order = CompareNumbers(runA, runB);
      if (order != 0) return order < 0;
      i += runA.size();
      j += runB.size();
      continue;
    }
    if (a[i] != b[j]) return a[i] < b[j];
    ++i;
    ++j;
  }
  if ((a.size() - i) != (b.size() - j)) return (a.size() - i) < (b.size() - j);
  // Equal by value (ttyUSB01 and ttyUSB1): keep the order total and stable.
  return a < b;
}

std::vector<std::string> AdapterPortNames(const std::string& sysfsRoot) {
  struct Adapter {
    std::string name;
    // Where the adapter hangs in the system's bus tree: controller, hub ports, interface.
    std::string place;
  };
  std::vector<Adapter> adapters;
  std::error_code error;
  for (fs::directory_iterator it(fs::path(sysfsRoot) / "class" / "tty", error), end;
       !error && it != end; it.increment(error)) {
    if (!IsAdapterPort(it->path())) continue;
    std::error_code unresolved;
    const fs::path place = fs::weakly_canonical(it->path() / "device", unresolved);
    adapters.push_back(
        {it->path().filename().string(), unresolved ? std::string() : place.string()});
  }
  // The kernel numbers the terminals in the order it met the adapters, which a reboot or a
  // replug changes; the USB port each adapter is plugged into does not change, so it decides
  // which unit an adapter is (as /dev/serial/by-path orders them).
  std::sort(adapters.begin(), adapters.end(), [](const Adapter& a, const Adapter& b) {
    if (a.place != b.place) return NaturalNameLess(a.place, b.place);
    return NaturalNameLess(a.name, b.name);
  });
  std::vector<std::string> names;
  for (auto& adapter : adapters) names.push_back(std::move(adapter.name));
  return names;
}

namespace {

// The link in <dev>/serial/<folder> that leads to the same device as `device`; "" when none.
std::string LinkTo(const fs::path& device, const fs::path& folder) {
  std::error_code error;
  const fs::path target = fs::canonical(device, error);
  if (error) return {};
  std::vector<std::string> links;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code unresolved;
    if (fs::canonical(it->path(), unresolved) == target && !unresolved) {
      links.push_back(it->path().string());
    }
  }
  // An adapter with several links (udev's older and newer by-path names) gives the first by name,
  // the same on every machine.
  std::sort(links.begin(), links.end());
  return links.empty() ? std::string() : links.front();
}

}  // namespace

std::vector<AdapterPort> AdapterPorts(const DeviceTree& tree) {
  const fs::path dev(tree.devRoot);
  std::vector<AdapterPort> ports;
  for (auto& name : AdapterPortNames(tree.sysfsRoot)) {
    const fs::path device = dev / name;
    ports.push_back({name, LinkTo(device, dev / "serial" / "by-path"),
                     LinkTo(device, dev / "serial" / "by-id")});
  }
  return ports;
}

void ListSerialPorts(const DeviceTree& tree, PortList& box, int& unitCount) {
  box.Clear();
  const std::vector<std::string> names = AdapterPortNames(tree.sysfsRoot);
  PortClaims claims = tree.claims;
  // One reading of the process table serves every port listed.
  if (!names.empty()) {
    claims.holders =
        std::make_shared<const TerminalHolders>(TerminalHolders::Read(tree.claims.procRoot));
  }
  for (const auto& name : names) {
    if (PortAvailable((fs::path(tree.devRoot) / name).string(), claims)) box.Append(name);
  }
  unitCount = static_cast<int>(box.entries.size());
  if (box.entries.empty()) {
    box.text = kNoSerialPortText;
  } else {
    box.ShowLast();
  }
}

}  // namespace tarvek
