#pragma once

#include "components/DataSession.h"
#include "suite/odbc/Connection.h"

namespace suite::data_session {

// The data session's open connection as the program sees it: an ODBC connection whose command time-out is the
// query time-out of every statement run on it afterwards.
class DataSessionConnection final : public components::DbConnection {
 public:
  // ADO's default command time-out, in force until the program sets its own.
  static constexpr int kDefaultCommandTimeout = 30;

  explicit DataSessionConnection(odbc::Connection connection);

  int CommandTimeout() const override { return connection_.queryTimeout(); }
  // Negative values count as 0, no limit.
  void SetCommandTimeout(int seconds) override { connection_.setQueryTimeout(seconds); }

  odbc::Connection& odbc() { return connection_; }

 private:
  odbc::Connection connection_;
};

}  // namespace suite::data_session
