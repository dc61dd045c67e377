#pragma once

#include <sql.h>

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

 private:
  Environment();
  SQLHENV handle_ = SQL_NULL_HENV;
};

}  // namespace suite::odbc
