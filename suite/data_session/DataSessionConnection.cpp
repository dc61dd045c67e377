#include "DataSessionConnection.h"

#include <algorithm>

#include "suite/odbc/Error.h"

namespace suite::data_session {

DataSessionConnection::DataSessionConnection(Login login) : login_(std::move(login)), connection_(open()) {}

odbc::Connection DataSessionConnection::open() const {
  odbc::Connection connection = odbc::Connection::connect(login_.dataSource, login_.user, login_.password,
                                                          login_.loginTimeoutSeconds, kLockWait);
  connection.setQueryTimeout(commandTimeout_);
  connection.setLockTimeout(kLockWait);
  return connection;
}

void DataSessionConnection::SetCommandTimeout(int seconds) {
  commandTimeout_ = std::max(0, seconds);
  connection_->setQueryTimeout(commandTimeout_);
}

odbc::Connection& DataSessionConnection::odbc() {
  if (lost_ || connection_->isDead()) {
    lost_ = true;
    // Assigned, not made anew in place: callers hold references to the connection, and a failed attempt
    // leaves the lost one as it was.
    *connection_ = open();
    lost_ = false;
  }
  return *connection_;
}

void DataSessionConnection::noteFailure(const odbc::Error& error) {
  if (error.connectionLost() || connection_->isDead()) lost_ = true;
}

}  // namespace suite::data_session
