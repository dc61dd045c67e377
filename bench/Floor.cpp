/*
 * Runs a report plan's own statements straight through ODBC and turns the rows into a PDF drawn
 * with QPdfWriter, a CSV file or a bare row count, and can write the plan itself out as JSON.
 * Session connects, binds and fetches in blocks; fetchCells formats each row and hands it to a
 * callback, adding up the totals on the way. The PDF needs two passes: countRows and pagesOf
 * settle the page breaks before the first row is drawn, and the rows fetched afterwards must agree
 * with that count. ODBC failures come out as std::runtime_error.
 */
#include "Floor.h"

#include <sql.h>
#include <sqlext.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QSaveFile>
#include <QSet>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <vector>

#include "RunnerRequest.h"
#include "suite/report_runner/pages/PageLayout.h"
#include "suite/report_runner/rows/FigureSum.h"
#include "suite/report_runner/rows/ReportPlan.h"

namespace bench {

namespace {

using suite::report_runner::CellFormat;
using suite::report_runner::FigureSum;
using suite::report_runner::PlanColumn;
using suite::report_runner::ReportPlan;

// Both the row array size given to the driver and the length of every column buffer, which have to
// stay equal: the driver fills up to this many rows in one fetch.
constexpr SQLULEN kBlockRows = 1024;
// Caps a row's share of a text buffer. At the cap, a block of two-byte characters takes 1024 ×
// 4097 × 2 bytes, about 8 MB for one column.
constexpr SQLULEN kMaxTextChars = 4096;

// The pointer is into the string's own data, so the string must stay alive and unchanged for as
// long as the driver may read it.
const SQLWCHAR* wide(const QString& s) {
  return reinterpret_cast<const SQLWCHAR*>(s.utf16());
}

[[noreturn]] void fail(SQLSMALLINT type, SQLHANDLE handle, const char* what) {
  // Zeroed, so that the exception carries an empty text after the colon when the driver has no
  // diagnostic record to give. The first record alone is read.
  SQLCHAR state[6] = {}, message[512] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLGetDiagRecA(type, handle, 1, state, &native, message, sizeof message, &length);
  throw std::runtime_error(std::string(what) + ": " + reinterpret_cast<const char*>(message));
}

void check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char* what) {
  // SQL_SUCCESS_WITH_INFO passes as success, so a driver's warnings do not stop the run.
  // SQL_NO_DATA does not pass, which is why fetch tests for it before calling this.
  if (!SQL_SUCCEEDED(rc)) fail(type, handle, what);
}

bool isText(SQLSMALLINT type) {
  switch (type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
      return true;
    default:
      return false;
  }
}

bool isBinary(SQLSMALLINT type) {
  return type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY;
}

// One column bound as a row array: wide text, a text's UTF-8 bytes (a text column the runner selects as its
// bytes, as it does on SQLite so that a NUL and what follows it arrive), or a double.
struct BoundColumn {
  // True for the byte columns as well: it says that the value is read through textAt rather than
  // from numbers.
  bool text = true;
  bool utf8 = false;
  SQLLEN chars = 0;  // per row, with the terminator; bytes per row for utf8
  std::vector<SQLWCHAR> wide;
  std::vector<char> raw;
  std::vector<double> numbers;
  // The driver writes each row's length in bytes here, or SQL_NULL_DATA for a null.
  std::vector<SQLLEN> lengths;

  QString textAt(SQLULEN row) const {
    const SQLLEN bytes = lengths[row];
    // SQL_NULL_DATA is negative, so a null reads as empty text; isNull tells the two apart.
    if (bytes <= 0) return {};
    if (utf8) return QString::fromUtf8(&raw[row * size_t(chars)], qsizetype(std::min(bytes, chars)));
    // The block is one flat array, in which row r starts at r × chars. The length is in bytes and
    // is divided to get characters: 10 bytes are 5 two-byte characters.
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(&wide[row * size_t(chars)]),
                              qsizetype(bytes / SQLLEN(sizeof(SQLWCHAR))));
  }
  bool isNull(SQLULEN row) const { return lengths[row] == SQL_NULL_DATA; }
};

// One connection and one statement, executed with its parameters bound, every result column bound as a row
// array of kBlockRows rows.
class Session {
 public:
  Session(const QString& dataSource, const ExactSql& exact) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    // The ODBC version has to be declared before a connection handle is allocated from the
    // environment.
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
    const QString empty;
    check(
        SQLConnectW(dbc_, const_cast<SQLWCHAR*>(wide(dataSource)), SQL_NTS,
                    const_cast<SQLWCHAR*>(wide(empty)), SQL_NTS, const_cast<SQLWCHAR*>(wide(empty)), SQL_NTS),
        SQL_HANDLE_DBC, dbc_, "connect");
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt_);
    check(SQLPrepareW(stmt_, const_cast<SQLWCHAR*>(wide(exact.sql)), SQL_NTS), SQL_HANDLE_STMT, stmt_,
          "prepare");
    // Parameters are bound between preparing and executing, since the driver reads their buffers
    // at SQLExecute. The columns follow once the statement has run, and before the first fetch.
    bindParameters(exact.parameters);
    check(SQLExecute(stmt_), SQL_HANDLE_STMT, stmt_, "execute");
    bindColumns(exact.textAsBytes);
  }
  ~Session() {
    // Children go before their parents: the statement, then the connection once it is
    // disconnected, then the environment.
    if (stmt_) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    if (dbc_) {
      SQLDisconnect(dbc_);
      SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    }
    if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }
  // The driver holds the address of fetched_, so a session must stay where it was made. Deleting
  // the copy also keeps the compiler from supplying a move.
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The next block; false at the end.
  bool fetch() {
    // Each call overwrites the column buffers with the next block, so values have to be read out
    // before fetching again. The last block is usually a short one, and fetched() tells how many
    // of its rows count.
    const SQLRETURN rc = SQLFetch(stmt_);
    if (rc == SQL_NO_DATA) return false;
    check(rc, SQL_HANDLE_STMT, stmt_, "fetch");
    return true;
  }
  SQLULEN fetched() const { return fetched_; }
  const std::vector<BoundColumn>& columns() const { return columns_; }

 private:
  void bindParameters(const QVariantList& parameters) {
    // Sized once, before the first bind: the driver keeps addresses into these vectors until the
    // statement is executed, and growing them later would move the elements.
    texts_.resize(size_t(parameters.size()));
    numbers_.resize(size_t(parameters.size()));
    lengths_.resize(size_t(parameters.size()));
    for (int i = 0; i < parameters.size(); ++i) {
      const QVariant& v = parameters[i];
      const auto n = SQLUSMALLINT(i + 1);
      if (v.typeId() == QMetaType::QString) {
        // Kept in the member because the bound pointer is into this string's data, which a
        // temporary would take away with it.
        texts_[size_t(i)] = v.toString();
        const QString& t = texts_[size_t(i)];
        // In bytes, at two for each UTF-16 unit, while the column size passed below is in
        // characters and is at least 1 even for an empty text.
        lengths_[size_t(i)] = SQLLEN(t.size() * 2);
        check(SQLBindParameter(stmt_, n, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                               SQLULEN(std::max<qsizetype>(t.size(), 1)), 0, const_cast<ushort*>(t.utf16()),
                               lengths_[size_t(i)], &lengths_[size_t(i)]),
              SQL_HANDLE_STMT, stmt_, "bind parameter");
      } else {
        // A parameter that is not a string is sent as a double, whatever its type. The 0 in its
        // length slot only has to differ from SQL_NULL_DATA, as a fixed-size value has no length
        // to give.
        numbers_[size_t(i)] = v.toDouble();
        lengths_[size_t(i)] = 0;
        check(SQLBindParameter(stmt_, n, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0,
                               &numbers_[size_t(i)], 0, &lengths_[size_t(i)]),
              SQL_HANDLE_STMT, stmt_, "bind parameter");
      }
    }
  }

  // A column the runner reads as its bytes is bound as bytes: SQLite's driver describes CAST(... AS BLOB) as
  // text and would hand it over as a hexadecimal literal.
  void bindColumns(const std::vector<int>& textAsBytes) {
    SQLSMALLINT count = 0;
    check(SQLNumResultCols(stmt_, &count), SQL_HANDLE_STMT, stmt_, "columns");
    // From here on one SQLFetch fills whole arrays, bound column by column, and leaves the number
    // of rows in fetched_.
    SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kBlockRows), 0);
    SQLSetStmtAttr(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, &fetched_, 0);
    columns_.resize(size_t(count));
    for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(count); ++c) {
      SQLWCHAR name[256];
      SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
      SQLULEN size = 0;
      check(SQLDescribeColW(stmt_, c, name, 256, &nameLength, &type, &size, &digits, &nullable),
            SQL_HANDLE_STMT, stmt_, "describe");
      BoundColumn& col = columns_[c - 1];
      // ODBC numbers columns from 1 and the plan's list from 0, hence the c - 1.
      const bool bytes = isBinary(type) ||
                         std::find(textAsBytes.begin(), textAsBytes.end(), int(c - 1)) != textAsBytes.end();
      col.text = isText(type) || bytes;
      col.lengths.resize(kBlockRows);
      if (bytes) {
        col.utf8 = true;
        // A column described as 50 characters gets 200 bytes a row. Binary data comes without a
        // terminator, so no room is added for one.
        col.chars = SQLLEN(std::clamp<SQLULEN>(size, 1, kMaxTextChars) * 4);  // up to 4 bytes a character
        col.raw.resize(kBlockRows * size_t(col.chars));
        check(SQLBindCol(stmt_, c, SQL_C_BINARY, col.raw.data(), col.chars, col.lengths.data()),
              SQL_HANDLE_STMT, stmt_, "bind");
      } else if (col.text) {
        // One more for the terminator that the driver writes: 50 characters take 51 units, or 102
        // bytes a row.
        col.chars = SQLLEN(std::clamp<SQLULEN>(size, 1, kMaxTextChars) + 1);
        col.wide.resize(kBlockRows * size_t(col.chars));
        check(SQLBindCol(stmt_, c, SQL_C_WCHAR, col.wide.data(), col.chars * SQLLEN(sizeof(SQLWCHAR)),
                         col.lengths.data()),
              SQL_HANDLE_STMT, stmt_, "bind");
      } else {
        // A type that is neither text nor binary is left to the driver to convert to a double.
        col.numbers.resize(kBlockRows);
        check(SQLBindCol(stmt_, c, SQL_C_DOUBLE, col.numbers.data(), 0, col.lengths.data()), SQL_HANDLE_STMT,
              stmt_, "bind");
      }
    }
  }

  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
  SQLULEN fetched_ = 0;
  std::vector<BoundColumn> columns_;
  std::vector<QString> texts_;
  std::vector<double> numbers_;
  std::vector<SQLLEN> lengths_;
};

// The sums of a report's totalled columns: of those that count in no unit, and of those that do, for each
// unit.
struct Totals {
  qint64 rows = 0;
  // One sum for each plan column, at the column's own index, so that the plan and the sums can be
  // walked together. Those of columns that are not totalled stay untouched.
  std::vector<FigureSum> columns;
  // Being an ordered map, it gives the lines per unit in the order of the units' texts, whatever
  // order the rows came in.
  std::map<QString, std::vector<FigureSum>> byUnit;
};

// A unit as the runner's totals tell units apart: a CHAR column's padding and a null are no unit of their
// own.
QString unitAt(const BoundColumn& col, SQLULEN row) {
  // A null QString equals an empty one as a key, so nulls and blank units share one entry.
  return col.isNull(row) ? QString() : col.textAt(row).trimmed();
}

// A figure in its column's format, or its unit's when that writes it exactly (2,5 units stay 2,5).
QString figure(const QLocale& locale, const PlanColumn& c, double value, const QString& unit) {
  int decimals = c.format == CellFormat::Integer ? 0 : c.decimals;
  if (const auto it = c.unitFormats.find(unit.toLower()); it != c.unitFormats.end()) {
    const int shown = it->second.first == CellFormat::Integer ? 0 : it->second.second;
    // With a unit shown without decimals, 12 scales to 12 and is written as a whole number; 2.5 is
    // 0.5 away from the nearest one and keeps the column's decimals. The tolerance absorbs the
    // rounding of binary fractions.
    const double scaled = value * std::pow(10.0, shown);
    if (std::abs(scaled - std::round(scaled)) < 1e-6) decimals = shown;
  }
  return suite::report_runner::figureText(locale, value, decimals);
}

QString figure(const QLocale& locale, const PlanColumn& c, const FigureSum& sum, const QString& unit) {
  int decimals = c.format == CellFormat::Integer ? 0 : c.decimals;
  if (const auto it = c.unitFormats.find(unit.toLower()); it != c.unitFormats.end()) {
    const int shown = it->second.first == CellFormat::Integer ? 0 : it->second.second;
    // The same choice as for a single value, but the sum itself says whether that many decimals
    // write it exactly.
    if (sum.exactWith(shown)) decimals = shown;
  }
  return sum.toString(locale, decimals);
}

// The PDF, the CSV and the fetch without output all take their statement from here, so that they
// run the same SQL with the same parameters.
ExactSql rowsOf(const ReportPlan& plan) {
  return {plan.rowsSql(), plan.where.parameters, plan.textAsBytes};
}

// Every row of the plan's statement as the cells of its printed columns, and the sums of its totalled ones.
qint64 fetchCells(const QString& dataSource, const ReportPlan& plan,
                  const std::function<void(const QStringList&)>& row, Totals* totals = nullptr) {
  Session session(dataSource, rowsOf(plan));
  const std::vector<BoundColumn>& columns = session.columns();
  qint64 rows = 0;
  QStringList cells;
  // The row's values by plan column, kept beside the formatted cells because a product is worked
  // out from the numbers and not from their texts.
  std::vector<double> numbers(plan.columns.size());
  if (totals) totals->columns.assign(plan.columns.size(), FigureSum());
  while (session.fetch()) {
    for (SQLULEN r = 0; r < session.fetched(); ++r) {
      cells.clear();
      std::vector<FigureSum>* unitSums = nullptr;
      if (totals && plan.totalUnitSource >= 0) {
        // The first row of a unit creates its entry, which is then given one empty sum for each
        // plan column. The pointer serves this row alone.
        unitSums = &totals->byUnit[unitAt(columns[size_t(plan.totalUnitSource)], r)];
        if (unitSums->empty()) unitSums->assign(plan.columns.size(), FigureSum());
      }
      for (size_t i = 0; i < plan.columns.size(); ++i) {
        const PlanColumn& c = plan.columns[i];
        const QString unit = c.unitSource >= 0 ? unitAt(columns[size_t(c.unitSource)], r) : QString();
        // Reset for each cell, so that a blank, null or text cell counts as 0 in a product or a
        // sum instead of keeping the value of the row before.
        numbers[i] = 0;
        if (c.kind == PlanColumn::Kind::Blank) {
          cells << QString();
          continue;
        }
        if (c.kind == PlanColumn::Kind::Product) {
          // Both factors must stand to the left of the product in the plan, since numbers is
          // filled in that order. With 3 and 2.5 and a factor of 1 this is 7.5; if either is null
          // it is 0, written as a figure and not left empty.
          numbers[i] = numbers[size_t(c.left)] * numbers[size_t(c.right)] * c.factor;
          cells << figure(plan.locale, c, numbers[i], unit);
        } else {
          const BoundColumn& col = columns[size_t(c.source)];
          // An empty cell rather than a zero: the reader can tell a missing value from a real 0.
          if (col.isNull(r)) {
            cells << QString();
          } else if (c.format == CellFormat::Text) {
            cells << (col.text ? col.textAt(r) : plan.locale.toString(col.numbers[r]));
          } else {
            // A number that arrives as text is read with a point for the decimals, whatever the
            // plan's locale, and counts as 0 when it cannot be read.
            numbers[i] = (col.text ? col.textAt(r).toDouble() : col.numbers[r]) * c.factor;
            cells << figure(plan.locale, c, numbers[i], unit);
          }
        }
        // A sum goes to the row's unit only if the plan totals by unit and this column counts in
        // one; otherwise it goes to the common sums. Blank columns have left the loop body before
        // this point.
        if (totals && c.total) {
          (unitSums && c.unitSource >= 0 ? *unitSums : totals->columns)[i].add(numbers[i]);
        }
      }
      // The same list is cleared and refilled for the next row, so the callback has to use or copy
      // it before it returns.
      row(cells);
      ++rows;
    }
  }
  if (totals) totals->rows = rows;
  return rows;
}

// The plan's count: the rows it selects, and the units they count in when the report totals in units.
struct Count {
  qint64 rows = 0;
  // Stays 0 when the count is not split by unit.
  qsizetype units = 0;
};
Count countRows(const QString& dataSource, const ReportPlan& plan) {
  Session session(dataSource, ExactSql{plan.countSql(), plan.where.parameters, plan.countTextAsBytes()});
  const std::vector<BoundColumn>& columns = session.columns();
  // The unit can be told from the counted rows only when it is the last of the count's keys, which
  // puts it just before the count itself.
  const bool byUnit = !plan.countKeys.empty() && plan.countKeys.back() == plan.totalUnitSource;
  Count count;
  QSet<QString> units;
  while (session.fetch()) {
    for (SQLULEN r = 0; r < session.fetched(); ++r) {
      const BoundColumn& n = columns.back();
      // The count is the result's last column. When the statement groups, each row has a part of
      // the rows, so the parts are added up.
      count.rows += n.text ? n.textAt(r).toLongLong() : qint64(n.numbers[r]);
      // A set, because the same unit may come in several groups, and because units that differ
      // only in padding are one after trimming.
      if (byUnit) units.insert(unitAt(columns[columns.size() - 2], r));
    }
  }
  count.units = units.size();
  return count;
}

// The rows on each page, as the runner's paginator breaks them: full pages of rows; the end (the total, and a
// line per unit when the rows count in several) takes the last two rows with it to a page of its own when it
// does not fit, and a last page with one row takes one more from the page before when there is room. The
// total goes on the last page.
std::vector<int> pagesOf(const ReportPlan& plan, const Count& count) {
  const suite::report_runner::PageMetrics& m = plan.metrics;
  const double body = m.bodyHeight(plan.frame.pageHeight);
  // One page without rows, on which the message for an empty report is drawn.
  if (count.rows == 0) return {0};
  int perPage = 1;
  // Heights are added row by row instead of divided, here and for the last page below, so that
  // both meet the same rounding. With a body of 700 and rows of 12, 58 rows fit (696). A page
  // takes at least one row, however tall.
  for (double used = m.rowHeight; used + m.rowHeight <= body; used += m.rowHeight) ++perPage;
  // With 58 rows a page, 130 rows give 58, 58 and 14, and 116 give two full pages with no
  // remainder.
  std::vector<int> pages(size_t(count.rows / perPage), perPage);
  if (count.rows % perPage) pages.push_back(int(count.rows % perPage));
  const bool total = !plan.definition.totalLabel.isEmpty();
  // The room the end needs: the total's line, and one row more for each unit when there are
  // several. Without a total label it is 0.
  const double closing =
      total ? m.totalHeight + (count.units > 1 ? double(count.units) * m.rowHeight : 0.0) : 0.0;
  double used = 0;
  for (int i = 0; i < pages.back(); ++i) used += m.rowHeight;
  if (used + closing <= body) {
    // 59 rows would leave 58 and 1; they become 57 and 2 if a second row still fits above the end.
    if (pages.size() > 1 && pages.back() == 1 && m.rowHeight <= body - used - closing) {
      --pages[pages.size() - 2];
      ++pages.back();
    }
  } else if (pages.back() > 2) {
    pages.back() -= 2;
    pages.push_back(2);
  } else if (total) {
    pages.push_back(0);  // the total alone
  }
  return pages;
}

}  // namespace

// The path is relative. Whatever is not the control sheet is taken for the valued report, here and
// in nameOf.
QString reportFileOf(ReportKind kind) {
  return kind == ReportKind::ControlSheet ? QStringLiteral("reports/MA_Inv1.rep")
                                          : QStringLiteral("reports/MA_Inv2.rep");
}

const char* nameOf(ReportKind kind) {
  return kind == ReportKind::ControlSheet ? "control" : "valued";
}

QString textBoundValue() {
  return QStringLiteral("A");
}

ExactSql exactSql(const QString& dataSource, const Request& request) {
  return rowsOf(planOf(dataSource, request));
}

// No cell is read or formatted, yet all columns are bound, so the time still includes the driver's
// conversion and copying of the values into the buffers.
qint64 fetchOnly(const QString& dataSource, const ExactSql& sql) {
  Session session(dataSource, sql);
  qint64 rows = 0;
  while (session.fetch()) rows += qint64(session.fetched());
  return rows;
}

FloorRun floorPdf(const QString& dataSource, const Request& request, const QString& pdfPath) {
  const ReportPlan plan = planOf(dataSource, request);
  // pagesOf and the drawing below know only plain rows and the closing totals, so a plan with
  // groups is refused before anything is written.
  if (!plan.groups.empty()) throw std::runtime_error("the QPdfWriter peer draws no grouped report");
  const suite::report_runner::ReportFrame& frame = plan.frame;
  const suite::report_runner::PageMetrics& m = plan.metrics;
  QElapsedTimer clock;
  // Started after the plan is made, so the times leave out the planning and take in the count.
  clock.start();

  // "de N" is on every page: the rows are counted first, as the plan counts them.
  const Count count = countRows(dataSource, plan);
  const std::vector<int> pages = pagesOf(plan, count);
  const int total = int(pages.size());

  QPdfWriter pdf(pdfPath);
  // Size and margins are set before the painter begins, as that is what opens the first page. The
  // margins are 0 because the layout adds its own to each position.
  pdf.setPageSize(QPageSize(QSizeF(frame.pageWidth, frame.pageHeight), QPageSize::Point));
  pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
  pdf.setTitle(frame.title);
  QPainter painter(&pdf);
  // From here on coordinates are in points, of 72 to the inch: at a resolution of 1200, one point
  // is 16.67 device units.
  const double scale = pdf.resolution() / 72.0;
  painter.scale(scale, scale);
  QPen pen(Qt::black, 1);
  pen.setCapStyle(Qt::SquareCap);
  painter.setPen(pen);
  using suite::report_runner::Style;
  std::vector<QFont> fonts;
  for (int s = 0; s < suite::report_runner::kStyles; ++s)
    fonts.push_back(suite::report_runner::fontOf(frame, Style(s)));
  std::vector<QFontMetricsF> metrics;
  for (const QFont& f : fonts) metrics.emplace_back(f);

  // A text in its box, vertically centred; elided to the box's whole points unless it is a figure, which is
  // drawn whole and takes the room to its left.
  Style current = Style::kStyles;
  const auto text = [&](Style style, QRectF box, int align, const QString& t, bool elide = true) {
    if (t.isEmpty()) return;
    // The font is set only when the style changes. The starting value is none of the styles drawn
    // with, so the first text sets its font too.
    if (style != current) painter.setFont(fonts[size_t(style)]);
    current = style;
    const QFontMetricsF& fm = metrics[size_t(style)];
    QString shown = t;
    const double width = fm.horizontalAdvance(t);
    // A box 40.8 wide counts as 40, so a text of 40.5 is shortened.
    if (elide && width > int(box.width())) {
      shown = fm.elidedText(t, Qt::ElideRight, int(box.width()));
    } else if (!elide && width > box.width() && (align & Qt::AlignRight)) {
      // A figure 50 wide in a right-aligned box from 100 to 140 gets a box from 90 to 140: its
      // right edge stays in line with the column. Other unshortened texts grow to the right
      // instead.
      box.setLeft(box.right() - width);
    } else if (!elide && width > box.width()) {
      box.setWidth(width);
    }
    painter.drawText(box, (align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter, shown);
  };

  const double left = m.margin, width = frame.pageWidth - 2 * m.margin;
  // The left edge of each column and, as one entry more, the right edge of the last, so that x[c +
  // 1] can be used for any column.
  std::vector<double> x{left};
  for (const auto& c : frame.columns) x.push_back(x.back() + c.widthPoints);
  const auto cells = [&](Style style, const QStringList& line, double top, double height) {
    // Stops at the shorter of the two lists. Each text keeps 2 points clear on both sides of its
    // column, and numeric columns are not shortened.
    for (size_t c = 0; c < frame.columns.size() && c < size_t(line.size()); ++c) {
      const auto& column = frame.columns[c];
      text(style, QRectF(x[c] + 2, top, column.widthPoints - 4, height), column.align, line[qsizetype(c)],
           !column.numeric);
    }
  };

  FloorRun run;
  const auto header = [&] {
    // The page number is the count of headers drawn, so this has to run exactly once for each
    // page, straight after newPage.
    ++run.pages;
    const QString number = QStringLiteral("Página %1 de %2").arg(run.pages).arg(total);
    double y = m.margin;
    text(Style::Company, QRectF(left, y, width * 0.7, 14), Qt::AlignLeft, frame.company);
    text(Style::Plain, QRectF(left + width * 0.7, y, width * 0.3, 14), Qt::AlignRight, frame.printedAt);
    y += 16;
    text(Style::Title, QRectF(left, y, width, 18), Qt::AlignHCenter, frame.title);
    y += 20;
    text(Style::Plain, QRectF(left, y, width * 0.7, 12), Qt::AlignLeft, frame.sortCaption);
    text(Style::Plain, QRectF(left + width * 0.7, y, width * 0.3, 12), Qt::AlignRight, number);
    y += 13;
    for (qsizetype i = 0; i < frame.criteriaLines.size(); ++i) {
      text(Style::Small, QRectF(left, y + double(i) * m.criteriaLineHeight, width, 11), Qt::AlignLeft,
           frame.criteriaLines[i]);
    }
    // The 13 already holds the first line of criteria; only further ones add height. Three lines
    // of 10 take 13 + 20 = 33.
    y += 13 + m.criteriaLineHeight * double(std::max<qsizetype>(0, frame.criteriaLines.size() - 1));
    painter.drawLine(QLineF(left, y, left + width, y));
    y += 2;
    for (size_t c = 0; c < frame.columns.size(); ++c) {
      text(Style::Bold, QRectF(x[c] + 2, y, frame.columns[c].widthPoints - 4, 14), frame.columns[c].align,
           frame.columns[c].caption);
    }
    // Measured from the page's top and not from the captions, so that the rule lands 2 points
    // above the first row whatever was drawn before it.
    y = m.margin + m.headerHeight - 2;
    painter.drawLine(QLineF(left, y, left + width, y));
    const double footerTop = frame.pageHeight - m.margin - m.footerHeight;
    painter.drawLine(QLineF(left, footerTop + 2, left + width, footerTop + 2));
    text(Style::Small, QRectF(left, footerTop + 3, width * 0.8, m.footerHeight - 3), Qt::AlignLeft,
         frame.footer);
    text(Style::Small, QRectF(left + width * 0.8, footerTop + 3, width * 0.2, m.footerHeight - 3),
         Qt::AlignRight, number);
  };

  const double top = m.margin + m.headerHeight;
  size_t page = 0;
  int onPage = 0;
  header();
  Totals totals;
  run.rows = fetchCells(
      dataSource, plan,
      [&](const QStringList& line) {
        // The break comes when a further row arrives and not when the page fills, so no empty page
        // follows the last row.
        while (onPage == pages[page]) {
          // The first page is complete once the second is about to begin. A report of one page
          // gets its time at the end.
          if (run.pages == 1) run.firstPageSeconds = double(clock.nsecsElapsed()) / 1e9;
          pdf.newPage();
          header();
          ++page;
          onPage = 0;
        }
        // The position uses the number of rows already on the page, which then goes up by one.
        const double y = top + m.rowHeight * onPage++;
        for (size_t c = 0; c < frame.columns.size(); ++c) {
          // A blank column gets a line to write on, 4 points in from both edges and 2 above the
          // row's bottom.
          if (frame.columns[c].blank) {
            painter.drawLine(QLineF(x[c] + 4, y + m.rowHeight - 2, x[c + 1] - 4, y + m.rowHeight - 2));
          }
        }
        cells(Style::Plain, line, y, m.rowHeight);
      },
      &totals);
  // The count and the rows come from two statements on two connections. Fewer rows than were
  // counted would leave pages numbered for rows that never came, so the run is given up.
  if (run.rows != count.rows) throw std::runtime_error("the rows read are not the rows counted");
  while (page + 1 < pages.size()) {  // the total on a page of its own
    pdf.newPage();
    header();
    ++page;
    onPage = 0;
  }

  double y = top + m.rowHeight * onPage;
  if (run.rows == 0) {
    text(Style::Bold, QRectF(left, y, width, m.messageHeight), Qt::AlignHCenter, plan.definition.emptyText);
  } else if (!plan.definition.totalLabel.isEmpty()) {
    // The total with its number of articles, and the sums of the columns that count in no unit, and of those
    // that do when the rows agree on one; when they do not, a line per unit follows.
    const auto inUnits = [](const PlanColumn& c) { return c.total && c.unitSource >= 0; };
    const auto shownUnit = [](const QString& u) { return u.isEmpty() ? QStringLiteral("sin unidad") : u; };
    const size_t units = totals.byUnit.size();
    QStringList line;
    for (size_t c = 0; c < plan.columns.size(); ++c) {
      const PlanColumn& column = plan.columns[c];
      if (!column.total) {
        line << QString();
      } else if (!inUnits(column) || units == 0) {
        line << figure(plan.locale, column, totals.columns[c], QString());
      } else if (units == 1) {
        line << figure(plan.locale, column, totals.byUnit.begin()->second[c], totals.byUnit.begin()->first);
      } else {
        // Amounts in different units cannot be added up, so the cell stays empty here and the
        // lines per unit give the figures.
        line << QString();
      }
      // The rule parts the sum from the rows above it, and is left out where the total stands
      // alone on its page.
      if (column.total && onPage > 0) {
        painter.drawLine(QLineF(x[c] + 2, y + 1, x[c + 1] - 2, y + 1));
      }
    }
    if (units == 1 && plan.unitColumn >= 0) line[plan.unitColumn] = shownUnit(totals.byUnit.begin()->first);
    const QString articles = run.rows == 1
                                 ? QStringLiteral("1 artículo")
                                 : QStringLiteral("%1 artículos").arg(plan.locale.toString(run.rows));
    // Not shortened: the label may run across the columns, from the left edge of the page.
    text(Style::Bold, QRectF(left + 2, y + 2, width, m.totalHeight - 2), Qt::AlignLeft,
         plan.definition.totalLabel + QStringLiteral(": ") + articles, false);
    cells(Style::Bold, line, y + 2, m.totalHeight - 2);
    y += m.totalHeight;
    // The conditional yields a temporary map, a copy or an empty one, which the range-for keeps
    // alive until the loop ends.
    for (const auto& [unit, sums] : units > 1 ? totals.byUnit : decltype(totals.byUnit){}) {
      line.clear();
      for (size_t c = 0; c < plan.columns.size(); ++c) {
        line << (inUnits(plan.columns[c]) ? figure(plan.locale, plan.columns[c], sums[c], unit) : QString());
      }
      // Without a column for the unit, its name is written at the left edge of the line instead.
      if (plan.unitColumn >= 0) {
        line[plan.unitColumn] = shownUnit(unit);
      } else {
        text(Style::Bold, QRectF(left + 2, y + 2, width, m.rowHeight - 2), Qt::AlignLeft, shownUnit(unit),
             false);
      }
      cells(Style::Bold, line, y + 2, m.rowHeight - 2);
      y += m.rowHeight;
    }
  }
  // Ending the painter completes the document, so the time taken below for a single page includes
  // that work.
  painter.end();
  if (run.pages == 1) run.firstPageSeconds = double(clock.nsecsElapsed()) / 1e9;
  return run;
}

// Returns the number of rows, without the caption line. The stream is declared after the file and
// so is destroyed first, which writes out its buffer while the file is still open.
qint64 writeCsv(const QString& dataSource, const Request& request, const QString& csvPath) {
  const ReportPlan plan = planOf(dataSource, request);
  QFile file(csvPath);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    throw std::runtime_error("cannot write " + csvPath.toStdString());
  }
  QTextStream out(&file);
  QStringList captions;
  for (const auto& c : plan.frame.columns) captions << c.caption;
  out << captions.join(u';') << u'\n';
  return fetchCells(dataSource, plan, [&](const QStringList& cells) {
    QStringList quoted;
    // Quotes inside a cell are doubled, so 3" tubo becomes "3"" tubo". The copy is needed because
    // replace changes the string it is called on.
    for (const QString& c : cells) quoted << u'"' + QString(c).replace(u'"', QStringLiteral("\"\"")) + u'"';
    out << quoted.join(u';') << u'\n';
  });
}

// Writes out all that drawing the report takes besides the rows: both statements with their
// parameters, the columns' formats, the frame, the fonts and the measures. Choices that the
// drawing code makes from the plan, such as 0 decimals for whole numbers, are already resolved in
// it.
void writePlanJson(const QString& dataSource, const Request& request, const QString& jsonPath) {
  using namespace Qt::StringLiterals;
  using suite::report_runner::fontOf;
  using suite::report_runner::Style;
  const ReportPlan plan = planOf(dataSource, request);
  const suite::report_runner::ReportFrame& frame = plan.frame;
  const suite::report_runner::PageMetrics& m = plan.metrics;
  const auto texts = [](const QStringList& list) { return QJsonArray::fromStringList(list); };
  const auto indexes = [](const std::vector<int>& list) {
    QJsonArray out;
    for (int i : list) out.append(i);
    return out;
  };
  const auto formatName = [](CellFormat f) {
    return QLatin1StringView(f == CellFormat::Text      ? "text"
                             : f == CellFormat::Integer ? "integer"
                                                        : "decimal");
  };
  const auto alignName = [](int align) {
    return QLatin1StringView((align & Qt::AlignRight)     ? "right"
                             : (align & Qt::AlignHCenter) ? "center"
                                                          : "left");
  };

  QJsonArray columns;
  for (const PlanColumn& c : plan.columns) {
    QJsonObject units;
    for (const auto& [unit, format] : c.unitFormats) {
      // A whole-number format is written as 0 decimals, whatever number is stored beside it, as
      // figure reads it.
      units[unit] = format.first == CellFormat::Integer ? 0 : format.second;
    }
    const QLatin1StringView kind(c.kind == PlanColumn::Kind::Field   ? "field"
                                 : c.kind == PlanColumn::Kind::Blank ? "blank"
                                                                     : "product");
    columns.append(QJsonObject{{u"kind"_s, kind},
                               {u"source"_s, c.source},
                               {u"left"_s, c.left},
                               {u"right"_s, c.right},
                               {u"factor"_s, c.factor},
                               {u"format"_s, formatName(c.format)},
                               {u"decimals"_s, c.format == CellFormat::Integer ? 0 : c.decimals},
                               {u"total"_s, c.total},
                               {u"unit_source"_s, c.unitSource},
                               {u"unit_decimals"_s, units}});
  }
  QJsonArray frameColumns;
  for (const auto& c : frame.columns) {
    frameColumns.append(QJsonObject{{u"caption"_s, c.caption},
                                    {u"width"_s, c.widthPoints},
                                    {u"align"_s, alignName(c.align)},
                                    {u"blank"_s, c.blank},
                                    {u"total"_s, c.total},
                                    {u"numeric"_s, c.numeric}});
  }
  // The runner's fonts, with the ascent and height it centres a text in its box by.
  static constexpr const char* kStyleNames[] = {"plain", "bold", "company", "title", "small"};
  QJsonObject styles;
  // The names are picked by the style's number, so a style added to the runner needs a name at the
  // same place in the list.
  for (int s = 0; s < suite::report_runner::kStyles; ++s) {
    const QFont font = fontOf(frame, Style(s));
    const QRawFont raw = QRawFont::fromFont(font);
    styles[QLatin1StringView(kStyleNames[s])] = QJsonObject{{u"size"_s, font.pixelSize()},
                                                            {u"bold"_s, font.bold()},
                                                            {u"ascent"_s, raw.ascent()},
                                                            {u"height"_s, raw.ascent() + raw.descent()}};
  }
  QJsonArray parameters;
  // Strings stay strings and numbers become JSON numbers, in the order of the statement's markers.
  for (const QVariant& v : plan.where.parameters) parameters.append(QJsonValue::fromVariant(v));

  const QJsonObject json{{u"sql"_s, plan.rowsSql()},
                         {u"count_sql"_s, plan.countSql()},
                         {u"parameters"_s, parameters},
                         {u"count_keys"_s, int(plan.countKeys.size())},
                         {u"text_as_bytes"_s, indexes(plan.textAsBytes)},
                         {u"groups"_s, int(plan.groups.size())},
                         {u"columns"_s, columns},
                         {u"total_unit_source"_s, plan.totalUnitSource},
                         {u"unit_column"_s, plan.unitColumn},
                         {u"total_label"_s, plan.definition.totalLabel},
                         {u"empty_text"_s, plan.definition.emptyText},
                         {u"group_separator"_s, plan.locale.groupSeparator()},
                         {u"decimal_point"_s, plan.locale.decimalPoint()},
                         {u"frame"_s, QJsonObject{{u"company"_s, frame.company},
                                                  {u"title"_s, frame.title},
                                                  {u"sort_caption"_s, frame.sortCaption},
                                                  {u"criteria_lines"_s, texts(frame.criteriaLines)},
                                                  {u"printed_at"_s, frame.printedAt},
                                                  {u"footer"_s, frame.footer},
                                                  {u"page_width"_s, frame.pageWidth},
                                                  {u"page_height"_s, frame.pageHeight},
                                                  {u"columns"_s, frameColumns}}},
                         {u"styles"_s, styles},
                         {u"metrics"_s, QJsonObject{{u"margin"_s, m.margin},
                                                    {u"header_height"_s, m.headerHeight},
                                                    {u"criteria_line_height"_s, m.criteriaLineHeight},
                                                    {u"footer_height"_s, m.footerHeight},
                                                    {u"row_height"_s, m.rowHeight},
                                                    {u"total_height"_s, m.totalHeight},
                                                    {u"message_height"_s, m.messageHeight}}}};
  // QSaveFile writes to a temporary file and puts it in place at commit, so a failure on the way
  // leaves an earlier file as it was.
  QSaveFile file(jsonPath);
  if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(json).toJson()) < 0 || !file.commit()) {
    throw std::runtime_error("cannot write " + jsonPath.toStdString());
  }
}

}  // namespace bench
