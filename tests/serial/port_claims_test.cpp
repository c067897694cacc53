// Ports that other programs claim without kernel locking: a UUCP lock file of a live process, or
// an open descriptor in another process. Such a port is neither opened nor listed; this program's
// own lock file comes and goes with its open.

#include "serial/port_claims.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/str_printf.h"
#include "serial/comm.h"
#include "serial/queued_notification_sink.h"
#include "serial/serial_port_scan.h"
#include "tests/serial/pseudo_terminal.h"
#include "tests/support/temp_dir.h"

namespace tarvek::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes TextBytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

Bytes BinaryPid(int32_t pid) {
  Bytes bytes(4);
  std::memcpy(bytes.data(), &pid, sizeof pid);
  return bytes;
}

std::string HdbText(pid_t pid) {
  return StrPrintf("%10d\n", static_cast<int>(pid));
}

// A pid that named a process a moment ago and names none now.
pid_t DeadPid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

TEST(LockFilePid, BothFormsAndWhatNamesNoProcess) {
  struct Case {
    std::string name;
    Bytes content;
    std::optional<pid_t> pid;
  };
  const Case cases[] = {
      {"HDB text", TextBytes("      1570\n"), 1570},
      {"HDB text and owner", TextBytes("       42\ncu\n"), 42},
      {"bare digits", TextBytes("1570"), 1570},
      {"binary", BinaryPid(70000), 70000},
      {"binary of four digit bytes reads as text", TextBytes("0012"), 12},
      {"binary zero", BinaryPid(0), std::nullopt},
      {"binary negative", BinaryPid(-5), std::nullopt},
      {"empty", {}, std::nullopt},
      {"no number", TextBytes("minicom\n"), std::nullopt},
      {"zero", TextBytes("         0\n"), std::nullopt},
      {"longer than any pid", TextBytes("12345678901\n"), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(LockFilePid(c.content), c.pid) << c.name;
}

TEST(LockFileNames, TheBaseNameOfThePathAndOfTheDeviceItLeadsTo) {
  EXPECT_EQ(LockFileNames("/dev/ttyUSB0"), std::vector<std::string>{"LCK..ttyUSB0"});
  TempDir dir;
  PseudoTerminal pty;
  fs::create_symlink(pty.PortPath(), dir.path() / "ttyUSB3");
  const std::string number = fs::path(pty.PortPath()).filename().string();
  EXPECT_EQ(LockFileNames(dir.File("ttyUSB3")),
            (std::vector<std::string>{"LCK..ttyUSB3", "LCK.." + number}));
}

// Another process with the port's terminal open and no lock of any kind, as a terminal program
// or a modem prober leaves it. It lets go when the test ends.
class HeldElsewhere {
 public:
  explicit HeldElsewhere(const std::string& path) {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      // Nothing of the test's goes along, the master of the terminal least of all.
      for (int fd = 3; fd < 1024; ++fd) {
        if (fd != ready[1] && fd != release[0]) ::close(fd);
      }
      const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
      const char state = fd >= 0 ? 'y' : 'n';
      if (::write(ready[1], &state, 1) != 1) ::_exit(1);
      char ignored;
      while (::read(release[0], &ignored, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char state = 'n';
    const bool told = ::read(ready[0], &state, 1) == 1;
    ::close(ready[0]);
    if (!told || state != 'y') throw std::runtime_error("the holder could not open " + path);
  }
  HeldElsewhere(const HeldElsewhere&) = delete;
  HeldElsewhere& operator=(const HeldElsewhere&) = delete;
  ~HeldElsewhere() {
    ::close(release_);
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
};

// A pseudo-terminal as a unit's port, lock folders of the test's own (the first one missing, as a
// folder that a system does not have) and the real process table.
class PortClaimsTest : public ::testing::Test {
 protected:
  PortClaimsTest() {
    fs::create_directories(dir.path() / "run-lock");
    claims.lockDirs = {dir.File("no-such-folder"), dir.File("run-lock")};
    comm.SetCommName(pty.PortPath());
    comm.SetPortClaims(claims);
  }

  std::string LockFile() const {
    return dir.File("run-lock/LCK.." + fs::path(pty.PortPath()).filename().string());
  }
  std::string OpenErrorText() {
    try {
      comm.OpenPort();
    } catch (const ECommsError& error) {
      reason = error.Reason();
      return error.what();
    }
    return "(opened)";
  }
  std::string Refusal() const { return "Error opening serial port:" + pty.PortPath(); }

  // The reason of the last refusal.
  std::string reason;

  TempDir dir;
  PseudoTerminal pty;
  PortClaims claims;
  QueuedNotificationSink sink;
  TComm comm{sink};
};

TEST_F(PortClaimsTest, APortAnotherProcessHoldsWithoutLockingIsRefused) {
  {
    HeldElsewhere holder(pty.PortPath());
    EXPECT_EQ(OpenErrorText(), Refusal());
    EXPECT_EQ(reason, "open in another program");
    EXPECT_FALSE(comm.IsOpen());
    EXPECT_FALSE(fs::exists(LockFile()));

    // Where the process table cannot be read, the holder goes unseen.
    PortClaims blind = claims;
    blind.procRoot = dir.File("no-proc");
    comm.SetPortClaims(blind);
    EXPECT_EQ(OpenErrorText(), "(opened)");
    comm.ClosePort();
    comm.SetPortClaims(claims);
  }
  EXPECT_EQ(OpenErrorText(), "(opened)");
}

// A search reads the process table once for all its ports: the opens go by that reading, and a
// reading of another table is not taken for this one.
TEST_F(PortClaimsTest, ASharedReadingOfTheProcessTableDecidesTheOpen) {
  std::shared_ptr<const TerminalHolders> whileHeld;
  {
    HeldElsewhere holder(pty.PortPath());
    whileHeld = std::make_shared<const TerminalHolders>(TerminalHolders::Read(claims.procRoot));
    EXPECT_TRUE(whileHeld->OpenedByAnother(pty.PortPath()));

    const auto otherTable =
        std::make_shared<const TerminalHolders>(TerminalHolders::Read(dir.File("no-proc")));
    EXPECT_FALSE(otherTable->OpenedByAnother(pty.PortPath()));
    EXPECT_THROW(comm.OpenPort(otherTable), ECommsError);
    EXPECT_FALSE(comm.IsOpen());
  }
  // The holder is gone, but the reading taken while it held the port still refuses it.
  EXPECT_THROW(comm.OpenPort(whileHeld), ECommsError);
  EXPECT_FALSE(comm.IsOpen());
  const auto now = std::make_shared<const TerminalHolders>(TerminalHolders::Read(claims.procRoot));
  EXPECT_FALSE(now->OpenedByAnother(pty.PortPath()));
  EXPECT_NO_THROW(comm.OpenPort(now));
  EXPECT_TRUE(comm.IsOpen());
}

TEST_F(PortClaimsTest, ALockFileOfALiveProcessRefusesTheOpen) {
  const std::string lock = LockFile();
  for (const std::string& content :
       {HdbText(::getppid()),
        std::string(reinterpret_cast<const char*>(BinaryPid(::getppid()).data()), 4)}) {
    SCOPED_TRACE(content.size() == 4 ? "binary" : "text");
    dir.Write("run-lock/" + fs::path(lock).filename().string(), content);
    EXPECT_EQ(OpenErrorText(), Refusal());
    EXPECT_EQ(reason, "locked by another program");
    EXPECT_EQ(dir.Read("run-lock/" + fs::path(lock).filename().string()), content);
  }
}

TEST_F(PortClaimsTest, AStaleLockIsReplacedByOurs) {
  const std::string name = "run-lock/" + fs::path(LockFile()).filename().string();
  dir.Write(name, HdbText(DeadPid()));
  EXPECT_EQ(OpenErrorText(), "(opened)");
  EXPECT_EQ(dir.Read(name), HdbText(::getpid()));
}

TEST_F(PortClaimsTest, OurLockFileLastsAsLongAsTheOpen) {
  comm.OpenPort();
  const std::string name = "run-lock/" + fs::path(LockFile()).filename().string();
  ASSERT_TRUE(fs::exists(LockFile()));
  EXPECT_EQ(dir.Read(name), HdbText(::getpid()));
  EXPECT_EQ(dir.Read(name).size(), 11u);
  EXPECT_FALSE(fs::exists(dir.path() / "no-such-folder"));
  comm.ClosePort();
  EXPECT_FALSE(fs::exists(LockFile()));

  // A folder that takes no file leaves the port open without one.
  PortClaims readOnly = claims;
  readOnly.lockDirs = {dir.File("no-such-folder")};
  comm.SetPortClaims(readOnly);
  EXPECT_EQ(OpenErrorText(), "(opened)");
  EXPECT_FALSE(fs::exists(LockFile()));
}

// The scan leaves out what another program holds or has locked, and lists a port whose lock is
// stale.
TEST(PortClaimsScan, ClaimedPortsAreNotListed) {
  TempDir dir;
  DeviceTree tree;
  tree.sysfsRoot = (dir.path() / "sys").string();
  tree.devRoot = (dir.path() / "dev").string();
  tree.claims.lockDirs = {dir.File("lock")};
  fs::create_directories(dir.path() / "lock");
  fs::create_directories(dir.path() / "dev");
  const fs::path driver = dir.path() / "sys" / "bus" / "drivers" / "ftdi_sio";
  fs::create_directories(driver);
  std::vector<std::unique_ptr<PseudoTerminal>> ptys;
  for (int i = 0; i < 4; ++i) {
    const std::string name = "ttyUSB" + std::to_string(i);
    const fs::path entry = dir.path() / "sys" / "class" / "tty" / name / "device";
    fs::create_directories(entry);
    fs::create_directory_symlink(driver, entry / "driver");
    ptys.push_back(std::make_unique<PseudoTerminal>());
    fs::create_symlink(ptys.back()->PortPath(), dir.path() / "dev" / name);
  }
  HeldElsewhere holder(ptys[1]->PortPath());
  dir.Write("lock/LCK..ttyUSB2", HdbText(::getppid()));
  dir.Write("lock/LCK..ttyUSB3", HdbText(DeadPid()));

  PortList box;
  int unitCount = -1;
  ListSerialPorts(tree, box, unitCount);
  EXPECT_EQ(box.entries, (std::vector<std::string>{"ttyUSB0", "ttyUSB3"}));
  EXPECT_EQ(unitCount, 2);
  // The probe leaves no lock file of its own.
  EXPECT_FALSE(fs::exists(dir.path() / "lock" / "LCK..ttyUSB0"));
}

}  // namespace
}  // namespace tarvek::testing
