#pragma once

#include <vector>

#include "runtime/Recordset.h"
#include "runtime/RuntimeError.h"
#include "suite/odbc/Error.h"
#include "suite/odbc/Statement.h"

namespace suite::data_session {

// A read-only, forward-only record set over an executed SELECT: the current row's values are read when the
// cursor moves onto it, so that fields can be asked for by name, in any order and as often as wanted.
class OdbcRecordset final : public runtime::RecordsetCursor {
 public:
  // Takes the statement once it has run, and moves onto its first row. Throws RuntimeError as below.
  explicit OdbcRecordset(odbc::Statement statement);

  bool AtEnd() const override { return atEnd_; }
  bool Empty() const override { return empty_; }
  std::optional<QVariant> Value(const QString& column) const override;
  // Past the last row: RuntimeError kNoRowCurrent. A driver failure: RuntimeError kProviderError.
  void MoveNext() override;

 private:
  void readRow();

  odbc::Statement statement_;
  std::vector<QVariant> row_;
  bool atEnd_ = true;
  bool empty_ = true;
};

// A read-only, forward-only record set over rows that were read before (a batch's answer).
class ReadRecordset final : public runtime::RecordsetCursor {
 public:
  ReadRecordset(std::vector<odbc::ColumnInfo> columns, std::vector<std::vector<QVariant>> rows);

  bool AtEnd() const override { return next_ > rows_.size(); }
  bool Empty() const override { return rows_.empty(); }
  std::optional<QVariant> Value(const QString& column) const override;
  // Past the last row: RuntimeError kNoRowCurrent.
  void MoveNext() override;

 private:
  std::vector<odbc::ColumnInfo> columns_;
  std::vector<std::vector<QVariant>> rows_;
  size_t next_ = 1;  // the current row's number, from 1; past the last when rows_.size() + 1
};

// A driver's failure as the program sees it: the provider error, described by the driver's diagnostics.
runtime::RuntimeError providerError(const odbc::Error& error);

}  // namespace suite::data_session
