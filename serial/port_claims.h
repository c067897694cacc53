#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarvek {

// Where other programs leave word that they use a serial device: the UUCP lock folders of
// terminal programs (a file "LCK.." + the device's base name holding the user's process id), and
// the process table, whose open descriptors show a holder that left no word at all. Tests point
// both at folders of their own.
struct PortClaims {
  std::vector<std::string> lockDirs{"/run/lock", "/var/lock"};
  std::string procRoot = "/proc";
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

// True when another process has the device open: one of the descriptors under
// <proc>/<pid>/fd leads to it. This process is left out, and so is the process that holds the
// master side of a pseudo-terminal, which is the far end of the line and not a user of the port.
// Processes whose descriptors cannot be read are passed over.
bool OpenedByAnother(const PortClaims& claims, const std::string& devicePath);

// Creates this process's lock file for the device (its id as ten ASCII characters and a newline)
// in the first lock folder that takes it, replacing a stale one; the file's path, or "" when no
// folder could take it (none writable, or a live lock of another process).
std::string TakeLockFile(const PortClaims& claims, const std::string& devicePath);

// Removes a lock file taken by TakeLockFile, if it still names this process.
void ReleaseLockFile(const std::string& lockFile);

}  // namespace tarvek
