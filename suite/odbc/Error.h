#pragma once

#include <QString>
#include <stdexcept>

#include "Diagnostics.h"

namespace suite::odbc {

// A failed ODBC call: what this layer was doing and the diagnostics that the call left, as the driver manager
// and the driver wrote them. They are not masked: a password never reaches a text that a driver echoes (see
// Connection::connect), and masking a text that happens to hold the password would tell it.
class Error : public std::runtime_error {
 public:
  Error(QString action, Diagnostics diagnostics)
      : std::runtime_error(describe(action, diagnostics).toStdString()),
        action_(std::move(action)),
        diagnostics_(std::move(diagnostics)) {}

  // The ODBC function or the layer's own step that failed, e.g. "SQLExecDirect".
  const QString& action() const noexcept { return action_; }
  const Diagnostics& diagnostics() const noexcept { return diagnostics_; }
  QString sqlState() const { return diagnostics_.sqlState(); }
  // Whether the failure says that the link to the database is gone: a connection exception (SQLSTATE class
  // 08), or PostgreSQL's word that the server ended the connection (57P01 shut down, 57P02 crashed, 57P03 not
  // accepting connections yet), which its driver passes on as it is.
  bool connectionLost() const {
    const QString state = sqlState();
    return state.startsWith(QStringLiteral("08")) || state == QStringLiteral("57P01") ||
           state == QStringLiteral("57P02") || state == QStringLiteral("57P03");
  }
  // "[SQLSTATE] message" for every record, or the action when the call left no diagnostics.
  QString description() const { return describe(action_, diagnostics_); }

 private:
  static QString describe(const QString& action, const Diagnostics& diagnostics) {
    return diagnostics.empty() ? action + QStringLiteral(" failed") : diagnostics.toString();
  }

  QString action_;
  Diagnostics diagnostics_;
};

}  // namespace suite::odbc
