#pragma once

// The state behind a Connection. Statements hold a reference to it, so a connection handle is disconnected
// and freed only after the last statement made on it: no order of destruction can leave a dangling handle.

#include <sql.h>

#include <QString>
#include <chrono>
#include <memory>

#include "Environment.h"

namespace suite::odbc::detail {

struct ConnectionHandle {
  std::shared_ptr<Environment> environment;
  SQLHDBC handle = SQL_NULL_HDBC;
  bool connected = false;
  // How the connection was made, so that another can be made alike (Connection::openAnother). Held in memory
  // only; the password among them is never shown, logged or written.
  struct Login {
    bool byString = false;
    QString dataSource, user, password;  // SQLConnect
    QString connectionString;            // SQLDriverConnect
    int loginTimeoutSeconds = 0;
    // The lock wait that the login itself gave the server (PostgreSQL's lock_timeout); 0 when none.
    std::chrono::milliseconds lockWaitAtLogin{};
  } login;
  int queryTimeoutSeconds = 0;
  QString dbmsName;
  QString identifierQuote;
  QString searchPatternEscape;

  ConnectionHandle() = default;
  ConnectionHandle(const ConnectionHandle&) = delete;
  ConnectionHandle& operator=(const ConnectionHandle&) = delete;
  ~ConnectionHandle();
};

}  // namespace suite::odbc::detail
