#pragma once

#include <QString>
#include <chrono>
#include <optional>

#include "components/DataSession.h"
#include "suite/odbc/Connection.h"

namespace suite::odbc {
class Error;
}  // namespace suite::odbc

namespace suite::data_session {

// The data session's open connection as the program sees it: an ODBC connection whose command time-out is the
// query time-out of every statement run on it afterwards. When the link to the database is lost (the server
// stopped or restarted), the next use opens it again with the login it was first opened with, so that a read
// the user retries can succeed once the database is back.
class DataSessionConnection final : public components::DbConnection {
 public:
  // ADO's default command time-out, in force until the program sets its own.
  static constexpr int kDefaultCommandTimeout = 30;
  // How long a read of the session waits for a lock that another connection holds before it fails. The reads
  // run on the window's thread and their failure prompts the user, so the prompt comes within 2 s instead of
  // after the data source's own wait (20 s in the demo's, the SQLite driver's usual figure), with the window
  // frozen all the while. Connecting waits no longer either: SQLite's driver reads the schema as it connects.
  static constexpr std::chrono::milliseconds kLockWait{1500};

  struct Login {
    QString dataSource;
    QString user;
    QString password;
    int loginTimeoutSeconds = 0;
    bool operator==(const Login&) const = default;
  };

  // Opens the connection; throws odbc::Error when it cannot be opened.
  explicit DataSessionConnection(Login login);

  int CommandTimeout() const override { return commandTimeout_; }
  // Negative values count as 0, no limit.
  void SetCommandTimeout(int seconds) override;

  // The connection, opened again first when its link to the database was lost. Throws odbc::Error while the
  // database cannot be reached; the connection then stays lost, and the next use tries again.
  odbc::Connection& odbc();
  // The connection as it is, lost or not, for what it knows without asking the database (its DBMS name).
  const odbc::Connection& current() const { return *connection_; }
  const Login& login() const { return login_; }

  // Called with a statement's failure: one that says the link is gone (odbc::Error::connectionLost), or a
  // link that the driver knows to be gone, makes the next use open the connection again.
  void noteFailure(const odbc::Error& error);
  // The same when a read elsewhere (the lookup's) found the link gone.
  void noteLost() { lost_ = true; }

 private:
  odbc::Connection open() const;

  Login login_;
  int commandTimeout_ = kDefaultCommandTimeout;
  std::optional<odbc::Connection> connection_;
  bool lost_ = false;
};

}  // namespace suite::data_session
