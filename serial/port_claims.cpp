/*
 * Decides whether another process claims a serial device, and keeps this process's own claim. One
 * source is the UUCP lock files, whose process id is read in either of two forms and checked for
 * liveness. The other is a pass over the process table that records each process's open device
 * paths and the pseudo-terminal masters it holds. TakeLockFile creates this process's lock file
 * and ReleaseLockFile removes it only while it still names this process.
 */
#include "serial/port_claims.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace tarvek {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLockPrefix = "LCK..";
// Reading stops after this many bytes, so a larger file is judged on its first 128 bytes only.
constexpr size_t kLockFileLimit = 128;  // a lock file is 11 bytes, or 4, plus an owner's name

// The device a path leads to, or the path itself when it leads nowhere.
std::string DeviceOf(const std::string& devicePath) {
  std::error_code error;
  const fs::path device = fs::canonical(devicePath, error);
  // A path that cannot be resolved, such as a missing device, is used unchanged, so there is still
  // a name to compare.
  return error ? devicePath : device.string();
}

bool IsDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool Alive(pid_t pid) {
  // Signal 0 sends nothing and only checks; EPERM means the process exists under another user, so
  // it still counts as alive.
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

std::optional<std::vector<uint8_t>> ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> content(kLockFileLimit);
  in.read(reinterpret_cast<char*>(content.data()), static_cast<std::streamsize>(content.size()));
  // gcount gives the bytes actually read, so a short file gives a short vector and an empty file
  // gives an empty one.
  content.resize(static_cast<size_t>(in.gcount()));
  return content;
}

// The process a lock file names, when it is a live one.
std::optional<pid_t> LiveOwner(const std::string& lockFile) {
  const auto content = ReadSmallFile(lockFile);
  if (!content) return std::nullopt;
  const auto pid = LockFilePid(*content);
  // An unreadable id and a dead process both give nothing, which is what makes a stale lock claim
  // nothing.
  if (!pid || !Alive(*pid)) return std::nullopt;
  return pid;
}

// The pseudo-terminal number of a device path "/dev/pts/N".
std::optional<std::string> PtsNumber(const std::string& device) {
  constexpr std::string_view kPts = "/dev/pts/";
  if (!device.starts_with(kPts)) return std::nullopt;
  const std::string number = device.substr(kPts.size());
  // "/dev/pts/3" gives "3"; "/dev/pts/ptmx" is not all digits and gives nothing.
  if (!IsDigits(number)) return std::nullopt;
  return number;
}

// The pseudo-terminal a master descriptor serves, from its fdinfo's "tty-index".
std::optional<std::string> MasterNumber(const fs::path& fdinfo) {
  std::ifstream in(fdinfo);
  for (std::string line; std::getline(in, line);) {
    constexpr std::string_view kIndex = "tty-index:";
    if (!line.starts_with(kIndex)) continue;
    std::string value = line.substr(kIndex.size());
    // Only leading blanks are removed: "tty-index:\t3" gives "3".
    value.erase(0, value.find_first_not_of(" \t"));
    return value;
  }
  return std::nullopt;
}

std::string LockText(pid_t pid) {
  std::array<char, 16> text{};
  // The width pads the id to ten characters: pid 1570 gives six spaces, "1570" and a newline, 11
  // bytes, which fit the 16-byte buffer with its terminator.
  std::snprintf(text.data(), text.size(), "%10d\n", static_cast<int>(pid));
  return text.data();
}

// Creates the lock file anew; false when it exists or the folder does not take it.
bool CreateLockFile(const std::string& path) {
  // O_EXCL makes the create fail with EEXIST when the file exists, so two processes cannot both
  // create it; TakeLockFile reads errno after a false return.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const std::string text = LockText(::getpid());
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  // A partial file could name a wrong process: the first eight bytes of "      1570\n" would read
  // as 15, so a short write removes the file.
  if (!written) ::unlink(path.c_str());
  return written;
}

}  // namespace

std::vector<std::string> LockFileNames(const std::string& devicePath) {
  std::vector<std::string> names;
  // The given path comes first and the resolved device second, so the last name is the device's
  // own; when the path is no link both give one name, kept once.
  for (const std::string& path : {devicePath, DeviceOf(devicePath)}) {
    const std::string base = fs::path(path).filename().string();
    // A path ending in a separator, such as "/dev/", has an empty file name and gives no lock
    // name.
    if (base.empty()) continue;
    const std::string name = std::string(kLockPrefix) + base;
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

std::optional<pid_t> LockFilePid(std::span<const uint8_t> content) {
  const bool text = std::all_of(content.begin(), content.end(), [](uint8_t b) {
    return (b >= '0' && b <= '9') || b == ' ' || b == '\n' || b == '\r' || b == '\t';
  });
  // Exactly four bytes that are not all digits and blanks are taken as a binary id in host order;
  // "123\n" is all text and is read as decimal 123.
  if (content.size() == 4 && !text) {
    int32_t pid = 0;
    std::memcpy(&pid, content.data(), sizeof pid);
    // A zero or negative binary value names no process.
    if (pid > 0) return static_cast<pid_t>(pid);
    return std::nullopt;
  }
  // The first line, blanks around the number allowed; a second line may name the owner.
  size_t at = 0;
  while (at < content.size() && (content[at] == ' ' || content[at] == '\t')) ++at;
  int64_t pid = 0;
  size_t digits = 0;
  while (at < content.size() && content[at] >= '0' && content[at] <= '9' && digits < 10) {
    pid = pid * 10 + (content[at] - '0');
    ++at;
    ++digits;
  }
  // "      1570\n" gives 1570; "" and "0" give nothing, as does "9999999999", which exceeds
  // INT32_MAX.
  if (digits == 0 || pid <= 0 || pid > INT32_MAX) return std::nullopt;
  // A digit after ten read ones means the number is too long, so it names nothing rather than its
  // first ten digits.
  if (at < content.size() && content[at] >= '0' && content[at] <= '9') return std::nullopt;
  return static_cast<pid_t>(pid);
}

bool LockedByAnother(const PortClaims& claims, const std::string& devicePath) {
  const pid_t self = ::getpid();
  for (const std::string& dir : claims.lockDirs) {
    for (const std::string& name : LockFileNames(devicePath)) {
      const auto owner = LiveOwner((fs::path(dir) / name).string());
      // A lock naming this process is no claim, so a port this process already locked is not
      // blocked from reopening.
      if (owner && *owner != self) return true;
    }
  }
  return false;
}

TerminalHolders TerminalHolders::Read(const std::string& procRoot) {
  TerminalHolders holders;
  holders.procRoot_ = procRoot;
  const std::string self = std::to_string(::getpid());
  std::error_code error;
  // Only entries named by digits are processes; the error_code forms end the scan quietly when the
  // table cannot be read further, keeping what was gathered.
  for (fs::directory_iterator it(procRoot, error), end; !error && it != end; it.increment(error)) {
    const std::string pid = it->path().filename().string();
    if (!IsDigits(pid) || pid == self) continue;
    Process process;
    std::error_code fdError;
    // A descriptor folder that cannot be listed, as for another user's process or one that just
    // exited, adds no paths.
    for (fs::directory_iterator fd(it->path() / "fd", fdError), fdEnd; !fdError && fd != fdEnd;
         fd.increment(fdError)) {
      std::error_code linkError;
      std::string target = fs::read_symlink(fd->path(), linkError).string();
      // Pipes, sockets and the like ("pipe:[…]") are no devices.
      if (linkError || !target.starts_with('/')) continue;
      // A descriptor leading to ptmx is the master side of a pseudo-terminal; the fdinfo entry
      // with the same descriptor number gives its index.
      if (target.ends_with("/ptmx")) {
        if (auto number = MasterNumber(it->path() / "fdinfo" / fd->path().filename())) {
          process.mastersOf.push_back(std::move(*number));
        }
      }
      process.paths.push_back(std::move(target));
    }
    // Processes with no device paths are not kept, so later lookups go over fewer entries.
    if (!process.paths.empty()) holders.processes_.push_back(std::move(process));
  }
  return holders;
}

bool TerminalHolders::OpenedByAnother(const std::string& devicePath) const {
  // The device is resolved so that a link given by the caller compares with the paths the
  // descriptor links lead to.
  const std::string device = DeviceOf(devicePath);
  const auto ptsNumber = PtsNumber(device);
  const auto has = [](const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
  };
  return std::any_of(processes_.begin(), processes_.end(), [&](const Process& process) {
    // For "/dev/pts/3", a process holding the master with index 3 is passed over even if it also
    // has "/dev/pts/3" open.
    if (ptsNumber && has(process.mastersOf, *ptsNumber)) return false;
    return has(process.paths, device);
  });
}

bool OpenedByAnother(const PortClaims& claims, const std::string& devicePath) {
  // The shared reading is used only when it was taken from the same process table; otherwise the
  // table is read now.
  if (claims.holders && claims.holders->ProcRoot() == claims.procRoot) {
    return claims.holders->OpenedByAnother(devicePath);
  }
  return TerminalHolders::Read(claims.procRoot).OpenedByAnother(devicePath);
}

std::string TakeLockFile(const PortClaims& claims, const std::string& devicePath) {
  const std::string name = LockFileNames(devicePath).back();  // the device's own name
  const pid_t self = ::getpid();
  for (const std::string& dir : claims.lockDirs) {
    const std::string path = (fs::path(dir) / name).string();
    if (CreateLockFile(path)) return path;
    // Any error other than an existing file, such as a missing or read-only folder, moves on to
    // the next folder.
    if (errno != EEXIST) continue;
    const auto owner = LiveOwner(path);
    // A live lock of another process ends the attempt at once; later folders are not tried.
    if (owner && *owner != self) return "";
    // Stale, or left by this process: replace it.
    ::unlink(path.c_str());
    // If another process creates the file between the unlink and this create, O_EXCL makes this
    // create fail and the next folder is tried.
    if (CreateLockFile(path)) return path;
  }
  return "";
}

void ReleaseLockFile(const std::string& lockFile) {
  if (lockFile.empty()) return;
  const auto content = ReadSmallFile(lockFile);
  if (!content) return;
  const auto pid = LockFilePid(*content);
  // A file that another process has since replaced with its own id is left in place.
  if (pid && *pid == ::getpid()) ::unlink(lockFile.c_str());
}

}  // namespace tarvek
