/*
 * Serves an executed statement one row at a time: the constructor and MoveNext both go through
 * readRow, which fetches a row and copies its values into row_, and Value answers from that copy.
 * A driver error in readRow leaves as a RuntimeError.
 */
#include "OdbcRecordset.h"

namespace suite::data_session {

runtime::RuntimeError providerError(const odbc::Error& error) {
  return runtime::RuntimeError(runtime::errors::kProviderError, error.description());
}

OdbcRecordset::OdbcRecordset(odbc::Statement statement) : statement_(std::move(statement)) {
  readRow();
  // Set once, from the first fetch, so empty_ still tells whether there were any rows after the
  // cursor has run off the end.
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
    // After a failure the record set counts as ended, so Value never indexes a half-filled row_.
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

}  // namespace suite::data_session
