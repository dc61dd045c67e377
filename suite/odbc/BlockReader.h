#pragma once

#include <sql.h>
#include <sqlext.h>

#include <QString>
#include <QStringView>
#include <QVariant>
#include <vector>

#include "Column.h"

namespace suite::odbc {

class Statement;

// Fast reading of a large result: every column bound to an array, many rows fetched per driver call
// (SQL_ATTR_ROW_ARRAY_SIZE). Rows are still read one at a time through next(); the values of the current row
// are read straight from the bound buffers.
//
//   statement.execute(sql);
//   odbc::BlockReader reader(statement);
//   while (reader.next()) { QStringView name = reader.textView(1); ... }
//
// Text columns are bound at their reported width, capped at Options::maxTextChars; a longer value fails the
// fetch with an odbc::Error rather than come back cut (read such columns with Statement::value instead).
// The reader must not outlive the statement; it unbinds the columns when it goes.
class BlockReader {
 public:
  struct Options {
    SQLULEN rowsPerBlock = 1024;
    SQLULEN maxTextChars = 4096;
    size_t maxBlockBytes = 16 * 1024 * 1024;  // fewer rows per block when the row is wide
  };

  explicit BlockReader(Statement& statement) : BlockReader(statement, Options()) {}
  BlockReader(Statement& statement, Options options);
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;
  ~BlockReader();

  // Moves to the next row, fetching the next block when the current one is used up; false past the last row.
  bool next();

  const std::vector<ColumnInfo>& columns() const;
  int columnCount() const { return static_cast<int>(bound_.size()); }
  SQLULEN rowsPerBlock() const { return rowsPerBlock_; }

  // The current row's values; columns count from 0.
  bool isNull(int column) const;
  // A null value is a null QVariant of the column's type.
  QVariant value(int column) const;
  // A text column's value without copying: valid until the next call of next(). Empty for NULL and for
  // columns that are not text (use text() for those).
  QStringView textView(int column) const;
  // Any column's value as text; empty for NULL.
  QString text(int column) const;
  // Integer, real and boolean columns as numbers; 0 for NULL and for other kinds.
  qint64 integer(int column) const;
  double real(int column) const;

 private:
  struct BoundColumn {
    ValueKind kind = ValueKind::Text;
    SQLSMALLINT cType = SQL_C_WCHAR;
    SQLLEN width = 0;  // bytes per row
    std::vector<char> data;
    std::vector<SQLLEN> indicators;
  };

  void bindColumns(const Options& options);
  void checkRows() const;
  const BoundColumn& column(int index) const { return bound_.at(static_cast<size_t>(index)); }
  const char* cell(const BoundColumn& c) const { return c.data.data() + currentRow_ * c.width; }

  Statement& statement_;
  std::vector<BoundColumn> bound_;
  std::vector<SQLUSMALLINT> rowStatus_;
  SQLULEN rowsPerBlock_ = 1;
  SQLULEN rowsFetched_ = 0;
  SQLULEN currentRow_ = 0;
  bool started_ = false;
  bool finished_ = false;
};

}  // namespace suite::odbc
