#include "DataSessionConnection.h"

namespace suite::data_session {

DataSessionConnection::DataSessionConnection(odbc::Connection connection)
    : connection_(std::move(connection)) {
  connection_.setQueryTimeout(kDefaultCommandTimeout);
}

}  // namespace suite::data_session
