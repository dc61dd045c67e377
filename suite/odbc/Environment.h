#pragma once

#include <sql.h>

#include <QString>
#include <memory>

namespace suite::odbc {

// The process's ODBC environment (ODBC 3 behaviour). Every connection holds a reference, so the environment
// is freed only after the last connection that was made in it.
class Environment {
 public:
  // The one shared environment, allocated on first use. Throws odbc::Error when the driver manager refuses.
  static std::shared_ptr<Environment> shared();

  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;
  ~Environment();

  SQLHENV handle() const noexcept { return handle_; }

  // The PostgreSQL driver writes its communication log when the last connection goes, whatever the
  // connections said (CommLog=0): at that moment it turns back to its registration's CommLog, which Debian's
  // registration sets, and writes one line ("PQfinish: ...") into psqlodbc_<program>_<user><pid>.log in its
  // registration's Logdir (/tmp when none), one file for every run of the program. Each folder the driver was
  // seen to log to is noted, and when the environment goes, after every connection, this process's file
  // there goes with it.
  static void noteDriverLogFolder(const QString& folder);

 private:
  Environment();
  SQLHENV handle_ = SQL_NULL_HENV;
};

}  // namespace suite::odbc
