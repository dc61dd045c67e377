#pragma once

#include <sql.h>
#include <sqlext.h>

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringView>
#include <QVariant>
#include <map>
#include <utility>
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
// Text columns are bound at their reported width, capped at Options::maxTextChars. A value longer than its
// buffer (SQLite does not hold a text to its declared width) is read whole with SQLGetData, never cut: where
// the driver can position on a row of a block (SQL_GD_BLOCK) the block stays as large as asked, elsewhere a
// statement with text or binary columns fetches one row per call, which costs SQLite's driver nothing since
// it steps through its rows one at a time in any case. A value that cannot be read whole fails the fetch with
// an odbc::Error. A column the statement reads from its bytes (Statement::readTextFromBytes) is bound as
// binary and each of its values decoded once, as a block comes. The reader must not outlive the statement; it
// unbinds the columns when it goes.
class BlockReader {
 public:
  struct Options {
    SQLULEN rowsPerBlock = 1024;
    SQLULEN maxTextChars = 4096;
    size_t maxBlockBytes = 16 * 1024 * 1024;  // fewer rows per block when the row is wide
    // False: the texts the statement reads as bytes stay bytes (bytes()), for the caller to decode, in
    // another thread for instance; textView() is then empty for them, and value() and text() decode each.
    bool decodeBytes = true;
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
  // A column the statement reads as bytes: the value's bytes, UTF-8 as the database holds them, without
  // copying: valid until the next call of next(). Empty for NULL and for other columns.
  QByteArrayView bytes(int column) const;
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
    bool fromBytes = false;
    std::vector<std::pair<qsizetype, qsizetype>> spans;  // fromBytes: where each row's value is in decoded_
  };

  void bindColumns(const Options& options);
  void checkRows();
  // The whole value of a cell whose buffer was too short, read from the driver; null when the cell fitted.
  const QVariant* whole(int index) const;
  const BoundColumn& column(int index) const { return bound_.at(static_cast<size_t>(index)); }
  const char* cell(const BoundColumn& c) const { return c.data.data() + currentRow_ * c.width; }

  Statement& statement_;
  std::vector<BoundColumn> bound_;
  std::vector<SQLUSMALLINT> rowStatus_;
  // The cells of the current block that did not fit their buffers, read whole: by row, then column.
  std::map<std::pair<SQLULEN, int>, QVariant> whole_;
  // The current block's texts read as bytes, decoded into one buffer that every block reuses.
  QString decoded_;
  QStringDecoder utf8_{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
  SQLULEN rowsPerBlock_ = 1;
  SQLULEN rowsFetched_ = 0;
  SQLULEN currentRow_ = 0;
  bool decodeBytes_ = true;
  bool started_ = false;
  bool finished_ = false;
};

}  // namespace suite::odbc
