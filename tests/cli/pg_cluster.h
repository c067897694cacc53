#pragma once

#include <string>

#include "tests/support/temp_dir.h"

namespace tarvek::testing {

// A throw-away PostgreSQL cluster of the test's own: initdb in a temporary folder, a server that
// listens on a Unix socket in that folder only, one database, all stopped and removed at the
// end. The server runs as the "postgres" system user when the tests run as root (it refuses to
// run as root).
class PgCluster {
 public:
  PgCluster();
  ~PgCluster();
  PgCluster(const PgCluster&) = delete;
  PgCluster& operator=(const PgCluster&) = delete;

  // Empty when the cluster runs; else what went wrong.
  const std::string& Error() const { return error_; }
  // The database's URL as a station names it.
  std::string Url() const;

 private:
  // Runs a server program as the cluster's user; true when it exited 0.
  bool Run(const std::string& program, const std::string& arguments);

  TempDir dir_;
  std::string bin_;
  std::string asUser_;
  std::string error_;
  bool started_ = false;
};

}  // namespace tarvek::testing
