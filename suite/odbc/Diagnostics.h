#pragma once

#include <sql.h>

#include <QString>
#include <vector>

namespace suite::odbc {

// One diagnostic record as the driver manager or the driver reports it.
struct DiagnosticRecord {
  QString sqlState;  // five characters, e.g. "08001"; the class is the first two
  int nativeError = 0;
  QString message;
};

// All diagnostic records left on a handle by the last call, first record first.
struct Diagnostics {
  std::vector<DiagnosticRecord> records;

  // Reads every record of the handle; never throws for lack of records.
  static Diagnostics collect(SQLSMALLINT handleType, SQLHANDLE handle);

  bool empty() const { return records.empty(); }
  // Of the first record; empty text or 0 when there is none.
  QString sqlState() const;
  int nativeError() const;
  QString message() const;
  // Every record as "[SQLSTATE] message", one per line: the text a user sees.
  QString toString() const;
};

}  // namespace suite::odbc
