/*
 * Starts a private PostgreSQL server for one test. It finds the newest installed server programs,
 * runs initdb into a temporary folder, and starts the server with pg_ctl so that it listens only
 * on a Unix socket in that folder. It then creates one database. The constructor stops at the
 * first step that fails and records why in error_. started_ turns true only once the server is up,
 * so the destructor stops only a server that runs. Every program goes through Run, which prefixes
 * runuser when the tests run as root.
 */
#include "tests/cli/pg_cluster.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace tarvek::testing {

namespace {

constexpr const char* kDatabase = "line";
constexpr const char* kUser = "tarvek";
constexpr int kPort = 5432;

// The newest server installed, as Debian installs it.
std::string ServerBin() {
  std::vector<std::filesystem::path> found;
  std::error_code ignored;
  // With an error_code, a missing /usr/lib/postgresql ends the loop at once, leaving found empty.
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ignored)) {
    if (std::filesystem::exists(entry.path() / "bin" / "initdb")) found.push_back(entry.path());
  }
  if (found.empty()) return {};
  // Sorts by the numeric value of the folder name, so "16" comes after "9" where string order
  // would not; names that do not start with digits count as 0.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return std::atoi(a.filename().c_str()) < std::atoi(b.filename().c_str());
  });
  return (found.back() / "bin").string();
}

}  // namespace

PgCluster::PgCluster() {
  bin_ = ServerBin();
  if (bin_.empty()) {
    error_ = "no PostgreSQL server under /usr/lib/postgresql (scripts/setup installs it)";
    return;
  }
  // The server refuses root, so the folder is opened to others and given to postgres, which must
  // write the data folder inside it.
  if (geteuid() == 0) {
    asUser_ = "runuser -u postgres -- ";
    std::filesystem::permissions(
        dir_.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                         std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                         std::filesystem::perms::others_exec);
    if (std::system(("chown postgres '" + dir_.path().string() + "'").c_str()) != 0) {
      error_ = "cannot give the cluster's folder to the postgres user";
      return;
    }
  }
  const std::string data = dir_.File("data");
  const std::string log = dir_.File("server.log");
  // -U makes kUser the superuser and trust auth drops passwords, so createdb and Url connect as
  // that name without credentials.
  if (!Run("initdb", "-D '" + data + "' -U " + kUser + " --auth=trust -E UTF8 --no-locale")) {
    error_ = "initdb failed";
    return;
  }
  // -w waits until the server takes connections.
  if (!Run("pg_ctl", "-D '" + data + "' -l '" + log + "' -w -o \"-k '" + dir_.path().string() +
                         "' -c listen_addresses='' -p " + std::to_string(kPort) + "\" start")) {
    error_ = "the server did not start (see " + log + ")";
    return;
  }
  // Set before createdb, so the destructor still stops the server when createdb fails.
  started_ = true;
  if (!Run("createdb", "-h '" + dir_.path().string() + "' -p " + std::to_string(kPort) + " -U " +
                           kUser + " " + kDatabase)) {
    error_ = "createdb failed";
  }
}

PgCluster::~PgCluster() {
  // Immediate mode stops at once without waiting for open connections.
  if (started_) Run("pg_ctl", "-D '" + dir_.File("data") + "' -m immediate -w stop");
}

bool PgCluster::Run(const std::string& program, const std::string& arguments) {
  // Output is thrown away, so a failure shows only as a nonzero exit.
  const std::string command =
      asUser_ + "'" + bin_ + "/" + program + "' " + arguments + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

std::string PgCluster::Url() const {
  // The host part is empty, and the socket folder goes in the host parameter, which libpq takes as
  // a socket directory because it starts with a slash.
  return std::string("postgresql://") + kUser + "@/" + kDatabase + "?host=" + dir_.path().string() +
         "&port=" + std::to_string(kPort);
}

}  // namespace tarvek::testing
