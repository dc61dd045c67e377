/*
 * Reads a statement's result set in blocks: each column is bound to an array with one cell per
 * row, one SQLFetch fills them all, and next() steps through the rows in memory and fetches again
 * when they run out. After a fetch, checkRows() looks for failed rows, reads cut values again into
 * whole_ and, if the options ask for it, decodes byte columns into decoded_. The accessors read
 * the current row from these, so they need a next() that returned true, and their views last only
 * until next() fetches another block.
 */
#include "BlockReader.h"

#include <sqlext.h>

#include <algorithm>
#include <cstring>

#include "ConnectionHandle_p.h"
#include "Error.h"
#include "Statement.h"
#include "Values_p.h"
#include "WideText_p.h"

namespace suite::odbc {

namespace {

// SQLite does not enforce declared text lengths, so a reported width is only a hint: below this many
// characters we bind wider, which costs little and spares most truncation failures.
constexpr SQLULEN kMinTextChars = 256;

// Cells lie in plain char arrays, so the value is copied out rather than read through a cast
// pointer, which alignment and aliasing rules could forbid. T must be the C type bound for the
// column.
template <class T>
T read(const char* cell) {
  T value;
  std::memcpy(&value, cell, sizeof value);
  return value;
}

}  // namespace

BlockReader::BlockReader(Statement& statement, Options options)
    : statement_(statement), decodeBytes_(options.decodeBytes) {
  if (statement_.columns().empty()) {
    throw Error(QStringLiteral("BlockReader: the statement has no result set"), {});
  }
  bindColumns(options);
}

// The driver holds the addresses of this object's buffers, row count and row states, and a later
// fetch on the statement would write to them after they are gone. With an array size of 1 the
// statement fetches single rows again. The cursor stays open.
BlockReader::~BlockReader() {
  SQLHSTMT h = statement_.handle();
  SQLFreeStmt(h, SQL_UNBIND);
  SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
  SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
  SQLSetStmtAttr(h, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
}

const std::vector<ColumnInfo>& BlockReader::columns() const {
  return statement_.columns();
}

// Picks a C type and cell width for each column, derives the rows per block from them, and only
// then sizes the arrays and binds them. The driver keeps the addresses it gets here, so no bound
// array may be resized afterwards.
void BlockReader::bindColumns(const Options& options) {
  const std::vector<ColumnInfo>& infos = statement_.columns();
  bound_.resize(infos.size());
  size_t rowBytes = 0;
  for (size_t i = 0; i < infos.size(); ++i) {
    const ColumnInfo& info = infos[i];
    BoundColumn& c = bound_[i];
    c.kind = info.kind();
    c.fromBytes = info.textFromBytes;
    // Handled ahead of the switch because kind stays what the column reports: it takes both kind
    // and fromBytes to know what a cell holds. Binary data has no terminator to make room for.
    if (c.fromBytes) {
      // Bytes as wide as the text column's characters would be: UTF-8 takes as many for most of our texts.
      c.cType = SQL_C_BINARY;
      c.width = static_cast<SQLLEN>(
          std::min(info.size == 0 ? options.maxTextChars : std::max(info.size, kMinTextChars),
                   options.maxTextChars) *
          sizeof(SQLWCHAR));
      rowBytes += static_cast<size_t>(c.width) + sizeof(SQLLEN);
      continue;
    }
    switch (c.kind) {
      case ValueKind::Text: {
        // With a maxTextChars of 4000, a reported 40 becomes 256, 9000 becomes 4000, and 0, an
        // unknown size, takes 4000. The width adds one unit for the terminator that the driver
        // writes.
        SQLULEN chars = info.size == 0 ? options.maxTextChars : std::max(info.size, kMinTextChars);
        chars = std::min(chars, options.maxTextChars);
        c.cType = SQL_C_WCHAR;
        c.width = static_cast<SQLLEN>((chars + 1) * sizeof(SQLWCHAR));
        break;
      }
      case ValueKind::Binary:
        c.cType = SQL_C_BINARY;
        // A size of 0 still binds one byte; checkRows() reads longer values whole.
        c.width = static_cast<SQLLEN>(std::clamp<SQLULEN>(info.size, 1, options.maxTextChars * 2));
        break;
      case ValueKind::Integer:
      case ValueKind::Boolean:
        c.cType = SQL_C_SBIGINT;
        c.width = sizeof(qint64);
        break;
      case ValueKind::Real:
        c.cType = SQL_C_DOUBLE;
        c.width = sizeof(double);
        break;
      case ValueKind::Date:
        c.cType = SQL_C_TYPE_DATE;
        c.width = sizeof(SQL_DATE_STRUCT);
        break;
      case ValueKind::Time:
        c.cType = SQL_C_TYPE_TIME;
        c.width = sizeof(SQL_TIME_STRUCT);
        break;
      case ValueKind::Timestamp:
        c.cType = SQL_C_TYPE_TIMESTAMP;
        c.width = sizeof(SQL_TIMESTAMP_STRUCT);
        break;
    }
    rowBytes += static_cast<size_t>(c.width) + sizeof(SQLLEN);
  }
  // A text cell of 514 bytes and an integer of 8, each with an 8-byte indicator, make 538 a row,
  // so 100,000 bytes hold 185 rows, or rowsPerBlock if that is lower. A row wider than the whole
  // budget still gets a block of one.
  rowsPerBlock_ = std::clamp<SQLULEN>(options.maxBlockBytes / std::max<size_t>(rowBytes, 1), 1,
                                      std::max<SQLULEN>(options.rowsPerBlock, 1));
  // A value longer than its buffer is read whole with SQLGetData, which a driver without SQL_GD_BLOCK allows
  // only on a block of one row.
  const bool cuttable = std::any_of(bound_.begin(), bound_.end(), [](const BoundColumn& c) {
    return c.kind == ValueKind::Text || c.kind == ValueKind::Binary;
  });
  // A driver that does not answer counts as one without SQL_GD_BLOCK.
  SQLUINTEGER getData = 0;
  if (cuttable && rowsPerBlock_ > 1 &&
      (!detail::succeeded(SQLGetInfo(statement_.connection_->handle, SQL_GETDATA_EXTENSIONS, &getData,
                                     sizeof getData, nullptr)) ||
       (getData & SQL_GD_BLOCK) == 0)) {
    rowsPerBlock_ = 1;
  }

  SQLHSTMT h = statement_.handle();
  statement_.check(
      SQLSetStmtAttr(h, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0),
      "SQLSetStmtAttr(SQL_ATTR_ROW_BIND_TYPE)");
  statement_.check(SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rowsPerBlock_), 0),
                   "SQLSetStmtAttr(SQL_ATTR_ROW_ARRAY_SIZE)");
  statement_.check(SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, &rowsFetched_, 0),
                   "SQLSetStmtAttr(SQL_ATTR_ROWS_FETCHED_PTR)");
  rowStatus_.resize(rowsPerBlock_);
  statement_.check(SQLSetStmtAttr(h, SQL_ATTR_ROW_STATUS_PTR, rowStatus_.data(), 0),
                   "SQLSetStmtAttr(SQL_ATTR_ROW_STATUS_PTR)");
  for (size_t i = 0; i < bound_.size(); ++i) {
    BoundColumn& c = bound_[i];
    // Column-wise binding: the cell of row r starts at r * width, and indicators[r] holds its
    // length or NULL mark.
    c.data.resize(static_cast<size_t>(c.width) * rowsPerBlock_);
    c.indicators.resize(rowsPerBlock_);
    if (c.fromBytes) c.spans.resize(rowsPerBlock_);
    statement_.check(
        SQLBindCol(h, static_cast<SQLUSMALLINT>(i + 1), c.cType, c.data.data(), c.width, c.indicators.data()),
        "SQLBindCol");
  }
}

// With a block of 3 rows, the first call fetches and stands on row 0, the next two move to rows 1
// and 2, and the fourth fetches again. Once the end is seen, finished_ keeps later calls off the
// cursor.
bool BlockReader::next() {
  if (finished_) {
    return false;
  }
  if (started_ && currentRow_ + 1 < rowsFetched_) {
    ++currentRow_;
    return true;
  }
  started_ = true;
  rowsFetched_ = 0;
  const Statement::InCall inCall(statement_);
  SQLRETURN rc = SQLFetch(statement_.handle());
  if (rc == SQL_NO_DATA || (detail::succeeded(rc) && rowsFetched_ == 0)) {
    finished_ = true;
    return false;
  }
  statement_.check(rc, "SQLFetch");
  currentRow_ = 0;
  checkRows();
  return true;
}

// A row the driver could not read would be a silently wrong result, and a value longer than its buffer comes
// back cut; a block fetch reports both only as "success with information", so look at every row. A cut value
// is read again whole.
void BlockReader::checkRows() {
  whole_.clear();
  // All rows are looked at before any value is read again: further ODBC calls on the handle would
  // replace the diagnostics that SQLFetch left.
  for (SQLULEN row = 0; row < rowsFetched_; ++row) {
    if (rowStatus_[row] == SQL_ROW_ERROR) {
      statement_.fail(QStringLiteral("SQLFetch"));
    }
  }
  const std::vector<ColumnInfo>& infos = statement_.columns();
  SQLHSTMT h = statement_.handle();
  for (SQLULEN row = 0; row < rowsFetched_; ++row) {
    // A block of one row already stands on its row after SQLFetch. In a larger one SQLSetPos moves
    // there once, at the row's first cut value.
    bool positioned = rowsPerBlock_ == 1;
    for (size_t i = 0; i < bound_.size(); ++i) {
      const BoundColumn& c = bound_[i];
      if (c.kind != ValueKind::Text && c.kind != ValueKind::Binary) {
        continue;
      }
      // Characters lose one unit to the terminator: of 514 bytes bound, 512 hold text, so a value
      // 514 bytes long was cut though its length equals the width.
      const SQLLEN room = c.kind == ValueKind::Text && !c.fromBytes
                              ? c.width - static_cast<SQLLEN>(sizeof(SQLWCHAR))
                              : c.width;
      const SQLLEN indicator = c.indicators[row];
      // The indicator holds the full length even when the value was cut. NULL is negative and
      // passes as fitting; SQL_NO_TOTAL is negative too but means an unknown length, hence its own
      // test.
      if (indicator != SQL_NO_TOTAL && indicator <= room) {
        continue;
      }
      const Statement::InCall inCall(statement_);
      if (!positioned) {
        const SQLRETURN rc =
            SQLSetPos(h, static_cast<SQLSETPOSIROW>(row + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE);
        if (!detail::succeeded(rc)) {
          Diagnostics diagnostics;
          diagnostics.records.push_back(
              {QStringLiteral("01004"), 0,
               QStringLiteral("A value of column %1 is longer than the %2 bytes bound for it")
                   .arg(infos[i].name)
                   .arg(room)});
          throw Error(QStringLiteral("SQLFetch"), std::move(diagnostics));
        }
        positioned = true;
      }
      const int index = static_cast<int>(i);
      // The accessors and the decoding below cast the QVariant's data to the type stored here:
      // QString for characters, QByteArray for bytes.
      whole_[{row, index}] = c.kind == ValueKind::Text && !c.fromBytes
                                 ? QVariant(statement_.readText(index))
                                 : QVariant(statement_.readBinary(index));
    }
  }
  if (!decodeBytes_) return;
  // UTF-8 takes at least as many bytes as UTF-16 takes units (a byte it cannot read is one mark), so the
  // bytes bound the buffer.
  const auto bytesOf = [this](const BoundColumn& c, SQLULEN row, int index) -> QByteArrayView {
    if (const auto it = whole_.find({row, index}); it != whole_.end()) {
      return QByteArrayView(*static_cast<const QByteArray*>(it->second.constData()));
    }
    return QByteArrayView(c.data.data() + row * c.width, c.indicators[row]);
  };
  // The room for the whole block is added up first, because a resize while decoding would move the
  // buffer under `out`. NULLs are skipped, as their indicator is no length.
  qsizetype room = 0;
  for (size_t i = 0; i < bound_.size(); ++i) {
    const BoundColumn& c = bound_[i];
    if (!c.fromBytes) continue;
    for (SQLULEN row = 0; row < rowsFetched_; ++row) {
      if (c.indicators[row] != SQL_NULL_DATA) room += bytesOf(c, row, static_cast<int>(i)).size();
    }
  }
  if (decoded_.size() < room) decoded_.resize(room);
  QChar* const start = decoded_.data();
  QChar* out = start;
  for (size_t i = 0; i < bound_.size(); ++i) {
    BoundColumn& c = bound_[i];
    if (!c.fromBytes) continue;
    for (SQLULEN row = 0; row < rowsFetched_; ++row) {
      if (c.indicators[row] == SQL_NULL_DATA) continue;
      QChar* const begin = out;
      out = utf8_.appendToBuffer(out, bytesOf(c, row, static_cast<int>(i)));
      // Offsets from the start of decoded_: "año" (4 bytes) and then "sí" (3) reserve 7 units, use
      // 5, and get the spans {0, 3} and {3, 2}.
      c.spans[row] = {begin - start, out - begin};
    }
  }
}

// Null when the value fitted its cell, which tells the caller to read the cell instead.
const QVariant* BlockReader::whole(int index) const {
  if (whole_.empty()) return nullptr;
  const auto it = whole_.find({currentRow_, index});
  return it == whole_.end() ? nullptr : &it->second;
}

bool BlockReader::isNull(int index) const {
  return column(index).indicators[currentRow_] == SQL_NULL_DATA;
}

QByteArrayView BlockReader::bytes(int index) const {
  const BoundColumn& c = column(index);
  const SQLLEN indicator = c.indicators[currentRow_];
  if (!c.fromBytes || indicator == SQL_NULL_DATA) return {};
  if (const QVariant* whole = this->whole(index)) {
    return QByteArrayView(*static_cast<const QByteArray*>(whole->constData()));
  }
  return QByteArrayView(cell(c), indicator);
}

QStringView BlockReader::textView(int index) const {
  const BoundColumn& c = column(index);
  const SQLLEN indicator = c.indicators[currentRow_];
  if (c.kind != ValueKind::Text || indicator == SQL_NULL_DATA) {
    return {};
  }
  if (c.fromBytes) {
    // Nothing was decoded for the block; value() and text() decode the single value on demand.
    if (!decodeBytes_) return {};
    const auto [at, length] = c.spans[currentRow_];
    return QStringView(decoded_).mid(at, length);
  }
  if (const QVariant* text = whole(index)) {
    return QStringView(*static_cast<const QString*>(text->constData()));
  }
  return detail::viewOfWide(reinterpret_cast<const SQLWCHAR*>(cell(c)), indicator / sizeof(SQLWCHAR));
}

// 0 stands for NULL and for kinds that hold no number as well as for a real 0; text is not parsed.
// Fractions are dropped toward zero: 3.9 gives 3, -3.9 gives -3.
qint64 BlockReader::integer(int index) const {
  const BoundColumn& c = column(index);
  if (isNull(index)) {
    return 0;
  }
  switch (c.kind) {
    case ValueKind::Integer:
    case ValueKind::Boolean:
      return read<qint64>(cell(c));
    case ValueKind::Real:
      return static_cast<qint64>(read<double>(cell(c)));
    default:
      return 0;
  }
}

double BlockReader::real(int index) const {
  const BoundColumn& c = column(index);
  if (isNull(index)) {
    return 0;
  }
  switch (c.kind) {
    case ValueKind::Real:
      return read<double>(cell(c));
    case ValueKind::Integer:
    case ValueKind::Boolean:
      return static_cast<double>(read<qint64>(cell(c)));
    default:
      return 0;
  }
}

QVariant BlockReader::value(int index) const {
  const BoundColumn& c = column(index);
  const ColumnInfo& info = statement_.columns()[static_cast<size_t>(index)];
  if (isNull(index)) {
    return QVariant(info.metaType());
  }
  const char* p = cell(c);
  switch (c.kind) {
    case ValueKind::Text:
      if (c.fromBytes && !decodeBytes_) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        return QString(utf8.decode(bytes(index)));
      }
      return textView(index).toString();
    case ValueKind::Binary:
      if (const QVariant* bytes = whole(index)) return *bytes;
      return QByteArray(p, c.indicators[currentRow_]);
    case ValueKind::Integer:
      return detail::integerValue(read<qint64>(p), info.sqlType);
    case ValueKind::Boolean:
      return QVariant(read<qint64>(p) != 0);
    case ValueKind::Real:
      return QVariant(read<double>(p));
    case ValueKind::Date:
      return detail::toQDate(read<SQL_DATE_STRUCT>(p));
    case ValueKind::Time:
      return detail::toQTime(read<SQL_TIME_STRUCT>(p));
    case ValueKind::Timestamp:
      return detail::toQDateTime(read<SQL_TIMESTAMP_STRUCT>(p));
  }
  return {};
}

QString BlockReader::text(int index) const {
  const BoundColumn& c = column(index);
  if (isNull(index)) {
    return {};
  }
  switch (c.kind) {
    case ValueKind::Text:
      if (c.fromBytes && !decodeBytes_) return value(index).toString();
      return textView(index).toString();
    case ValueKind::Integer:
    case ValueKind::Boolean:
      return QString::number(read<qint64>(cell(c)));
    case ValueKind::Real:
      // 15 significant digits hide the rounding of binary doubles: the sum of 0.1 and 0.2 gives
      // "0.3". Large values come with an exponent, 1e20 as "1e+20".
      return QString::number(read<double>(cell(c)), 'g', 15);
    default:
      return value(index).toString();
  }
}

}  // namespace suite::odbc
