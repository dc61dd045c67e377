/*
 * Creates an ODBC 3 environment handle on demand and shares it among callers for as long as one of
 * them holds it.
 */
#include "Environment.h"

#include <sqlext.h>

#include <mutex>

#include "Error.h"

namespace suite::odbc {

Environment::Environment() {
  if (SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handle_) == SQL_ERROR) {
    throw Error(QStringLiteral("SQLAllocHandle(SQL_HANDLE_ENV)"), {});
  }
  SQLRETURN rc = SQLSetEnvAttr(handle_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3),
                               SQL_IS_UINTEGER);
  if (rc == SQL_ERROR) {
    // The records go with the handle, so they are read before it is freed; a throwing constructor
    // skips the destructor, hence the free here.
    Diagnostics diagnostics = Diagnostics::collect(SQL_HANDLE_ENV, handle_);
    SQLFreeHandle(SQL_HANDLE_ENV, handle_);
    throw Error(QStringLiteral("SQLSetEnvAttr(SQL_ATTR_ODBC_VERSION)"), std::move(diagnostics));
  }
}

Environment::~Environment() {
  SQLFreeHandle(SQL_HANDLE_ENV, handle_);
}

std::shared_ptr<Environment> Environment::shared() {
  // Kept weakly: when the last connection goes, so does the environment, and a later connection makes it
  // anew.
  static std::mutex mutex;
  static std::weak_ptr<Environment> current;
  std::lock_guard lock(mutex);
  std::shared_ptr<Environment> environment = current.lock();
  if (!environment) {
    // std::make_shared cannot reach the private constructor. If it throws, `current` stays expired
    // and the next call tries again.
    environment.reset(new Environment());
    current = environment;
  }
  return environment;
}

}  // namespace suite::odbc
