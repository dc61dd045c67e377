/*
 * Takes over an ODBC connection and sets its default query timeout.
 */
#include "DataSessionConnection.h"

namespace suite {

DataSessionConnection::DataSessionConnection(odbc::Connection connection)
    : connection_(std::move(connection)) {
  connection_.setQueryTimeout(kDefaultCommandTimeout);
}

}  // namespace suite
