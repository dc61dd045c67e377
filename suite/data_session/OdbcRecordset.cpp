/*
 * Two forward-only cursors answer field requests by column name: one fetches from a live
 * statement, the other walks rows already in memory. The live one copies a whole row at each move,
 * so reading a field never goes back to the driver. Both give no value when there is no current
 * row, and both throw when moved past the end.
 */
#include "OdbcRecordset.h"

namespace suite::data_session {

runtime::RuntimeError providerError(const odbc::Error& error) {
  return runtime::RuntimeError(runtime::errors::kProviderError, error.description());
}

OdbcRecordset::OdbcRecordset(odbc::Statement statement) : statement_(std::move(statement)) {
  readRow();
  // Set only here: atEnd_ also turns true after the last row, while emptiness must keep telling
  // whether there was a first one.
  empty_ = atEnd_;
}

void OdbcRecordset::readRow() {
  row_.clear();
  try {
    atEnd_ = !statement_.fetch();
    if (atEnd_) {
      statement_.closeCursor();
      return;
    }
    const int count = static_cast<int>(statement_.columns().size());
    row_.reserve(count);
    for (int column = 0; column < count; ++column) {
      row_.push_back(statement_.value(column));
    }
  } catch (const odbc::Error& e) {
    // A failed read ends the set, so no half-read row can be asked for afterwards.
    atEnd_ = true;
    row_.clear();
    throw providerError(e);
  }
}

std::optional<QVariant> OdbcRecordset::Value(const QString& column) const {
  const int index = statement_.columnIndex(column);
  if (index < 0 || atEnd_) {
    return std::nullopt;
  }
  return row_[static_cast<size_t>(index)];
}

void OdbcRecordset::MoveNext() {
  if (atEnd_) {
    throw runtime::RuntimeError(runtime::errors::kNoRowCurrent,
                                QStringLiteral("Either BOF or EOF is True, or the current record has been "
                                               "deleted. Requested operation requires a current record."));
  }
  readRow();
}

ReadRecordset::ReadRecordset(std::vector<odbc::ColumnInfo> columns, std::vector<std::vector<QVariant>> rows)
    : columns_(std::move(columns)), rows_(std::move(rows)) {}

std::optional<QVariant> ReadRecordset::Value(const QString& column) const {
  if (AtEnd()) return std::nullopt;
  for (size_t i = 0; i < columns_.size(); ++i) {
    // The first of several columns with the same name wins. Since next_ counts from 1, next_ = 1
    // reads rows_[0].
    if (columns_[i].name.compare(column, Qt::CaseInsensitive) == 0) return rows_[next_ - 1][i];
  }
  return std::nullopt;
}

void ReadRecordset::MoveNext() {
  if (AtEnd()) {
    throw runtime::RuntimeError(runtime::errors::kNoRowCurrent,
                                QStringLiteral("Either BOF or EOF is True, or the current record has been "
                                               "deleted. Requested operation requires a current record."));
  }
  // With two rows, the second move makes next_ 3, which is the end.
  ++next_;
}

}  // namespace suite::data_session
