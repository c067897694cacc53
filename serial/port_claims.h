#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarvek {

// Which devices the other processes hold open, from one pass over the process table
// (<proc>/<pid>/fd): for each process, the paths its descriptors lead to and the pseudo-terminals
// whose master side it holds. This process is left out. Processes whose descriptors cannot be
// read are passed over.
class TerminalHolders {
 public:
  static TerminalHolders Read(const std::string& procRoot);

  const std::string& ProcRoot() const { return procRoot_; }
  // True when another process has the device open; the process that holds the master side of a
  // pseudo-terminal is the far end of the line and not a user of the port.
  bool OpenedByAnother(const std::string& devicePath) const;

 private:
  struct Process {
    std::vector<std::string> paths;
    std::vector<std::string> mastersOf;  // pseudo-terminal numbers
  };

  std::string procRoot_;
  std::vector<Process> processes_;
};

// Where other programs leave word that they use a serial device: the UUCP lock folders of
// terminal programs (a file "LCK.." + the device's base name holding the user's process id), and
// the process table, whose open descriptors show a holder that left no word at all. Tests point
// both at folders of their own.
struct PortClaims {
  std::vector<std::string> lockDirs{"/run/lock", "/var/lock"};
  std::string procRoot = "/proc";
  // A reading of `procRoot` shared by a batch of opens (a search opens every unit's port at once,
  // and reading the table for each kept the caller busy for tens of milliseconds); without one,
  // or with one of another table, each open reads the table itself.
  std::shared_ptr<const TerminalHolders> holders;
};

// The lock file names of a device: "LCK.." + the base name of the path as given and, when that
// is a link, of the device it leads to.
std::vector<std::string> LockFileNames(const std::string& devicePath);

// The process a lock file names: its content as ASCII decimal (the HDB form, ten characters and a
// newline, "      1570\n") or as a 4-byte binary number in host order (the old form); nothing
// when it names none.
std::optional<pid_t> LockFilePid(std::span<const uint8_t> content);

// True when a lock file of the device in one of the lock folders names a live process other than
// this one. A stale lock, of a process that is gone, claims nothing.
bool LockedByAnother(const PortClaims& claims, const std::string& devicePath);

// True when another process has the device open (TerminalHolders::OpenedByAnother), from the
// claims' shared reading of the process table or a fresh one.
bool OpenedByAnother(const PortClaims& claims, const std::string& devicePath);

// Creates this process's lock file for the device (its id as ten ASCII characters and a newline)
// in the first lock folder that takes it, replacing a stale one; the file's path, or "" when no
// folder could take it (none writable, or a live lock of another process).
std::string TakeLockFile(const PortClaims& claims, const std::string& devicePath);

// Removes a lock file taken by TakeLockFile, if it still names this process.
void ReleaseLockFile(const std::string& lockFile);

}  // namespace tarvek
