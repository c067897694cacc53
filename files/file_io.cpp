#include "files/file_io.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "core/str_printf.h"
#include "files/file_error.h"

namespace tarvek {

namespace {

[[noreturn]] void Fail(const char* what, const std::string& path, int error) {
  throw FileError(StrPrintf("%s \"%s\": %s", what, path.c_str(), std::strerror(error)));
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Puts the complete file `temporary` in the place of `path`, in one step: whoever opens `path`
// finds the old file or the new one, never a part. An existing regular file is swapped out and then
// removed rather than renamed over: on ext4, a rename over an existing file makes the rename wait
// until the new file's blocks are allocated (the filesystem's guard for programs that never sync),
// which for a few hundred kilobytes costs more than writing them. False with errno set when the
// new file is not in place.
bool PutInPlace(const std::string& temporary, const std::string& path) {
  struct stat target {};
  if (::lstat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode) &&
      ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
    // The old file now has the temporary name. Left behind if it cannot be removed: the new file
    // is in place either way.
    ::unlink(temporary.c_str());
    return true;
  }
  // No file there yet, something else than a regular file (a rename over a folder fails as it
  // should), or a filesystem that cannot swap.
  return ::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace

std::string ReadWholeFile(const std::string& path) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) Fail("Cannot open file", path, errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) Fail("Cannot read file", path, errno);
  if (S_ISDIR(info.st_mode)) Fail("Cannot read file", path, EISDIR);
  // Read straight into the result; a file that grows meanwhile is read to its real end.
  std::string content(S_ISREG(info.st_mode) ? static_cast<size_t>(info.st_size) : 0, '\0');
  size_t done = 0;
  for (;;) {
    if (done == content.size()) content.resize(content.size() + 65536);
    const ssize_t got = ::read(fd.get(), content.data() + done, content.size() - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot read file", path, errno);
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  content.resize(done);
  return content;
}

std::optional<std::string> ReadRegularFile(const std::string& path, uint64_t maxSize) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) Fail("Cannot open file", path, errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) Fail("Cannot read file", path, errno);
  if (!S_ISREG(info.st_mode) || static_cast<uint64_t>(info.st_size) > maxSize) return std::nullopt;
  // One byte more than allowed may be asked for: a file that grew since it was examined is
  // refused as well.
  std::string content(static_cast<size_t>(maxSize) + 1, '\0');
  size_t done = 0;
  while (done < content.size()) {
    const ssize_t got = ::read(fd.get(), content.data() + done, content.size() - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot read file", path, errno);
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  if (done > maxSize) return std::nullopt;
  content.resize(done);
  return content;
}

void WriteWholeFile(const std::string& path, std::string_view content) {
  const std::string temporary = path + ".tmp-tarvek";
  Descriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0) Fail("Cannot write file", path, errno);
  size_t done = 0;
  while (done < content.size()) {
    const ssize_t put = ::write(fd.get(), content.data() + done, content.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::unlink(temporary.c_str());
      Fail("Cannot write file", path, error);
    }
    done += static_cast<size_t>(put);
  }
  if (::close(fd.release()) != 0 || !PutInPlace(temporary, path)) {
    const int error = errno;
    ::unlink(temporary.c_str());
    Fail("Cannot write file", path, error);
  }
}

uint64_t FileSize(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) Fail("Cannot open file", path, errno);
  if (S_ISDIR(info.st_mode)) Fail("Cannot read file", path, EISDIR);
  return static_cast<uint64_t>(info.st_size);
}

std::string FileNameOf(std::string_view path) {
  const auto slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string UpperExtensionOf(std::string_view path) {
  const std::string name = FileNameOf(path);
  const auto dot = name.find_last_of('.');
  if (dot == std::string::npos) return {};
  std::string extension = name.substr(dot);
  for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return extension;
}

}  // namespace tarvek
