#include "Floor.h"

#include <sql.h>
#include <sqlext.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QSaveFile>
#include <QTextStream>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "RunnerRequest.h"
#include "suite/report_runner/pages/PageLayout.h"
#include "suite/report_runner/rows/ReportPlan.h"

namespace bench {

namespace {

using suite::report_runner::CellFormat;
using suite::report_runner::PlanColumn;
using suite::report_runner::ReportPlan;

constexpr SQLULEN kBlockRows = 1024;
constexpr SQLULEN kMaxTextChars = 4096;

const SQLWCHAR* wide(const QString& s) {
  return reinterpret_cast<const SQLWCHAR*>(s.utf16());
}

[[noreturn]] void fail(SQLSMALLINT type, SQLHANDLE handle, const char* what) {
  SQLCHAR state[6] = {}, message[512] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLGetDiagRecA(type, handle, 1, state, &native, message, sizeof message, &length);
  throw std::runtime_error(std::string(what) + ": " + reinterpret_cast<const char*>(message));
}

void check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char* what) {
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
  bool text = true;
  bool utf8 = false;
  SQLLEN chars = 0;  // per row, with the terminator; bytes per row for utf8
  std::vector<SQLWCHAR> wide;
  std::vector<char> raw;
  std::vector<double> numbers;
  std::vector<SQLLEN> lengths;

  QString textAt(SQLULEN row) const {
    const SQLLEN bytes = lengths[row];
    if (bytes <= 0) return {};
    if (utf8) return QString::fromUtf8(&raw[row * size_t(chars)], qsizetype(std::min(bytes, chars)));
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
    bindParameters(exact.parameters);
    check(SQLExecute(stmt_), SQL_HANDLE_STMT, stmt_, "execute");
    bindColumns();
  }
  ~Session() {
    if (stmt_) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    if (dbc_) {
      SQLDisconnect(dbc_);
      SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    }
    if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The next block; false at the end.
  bool fetch() {
    const SQLRETURN rc = SQLFetch(stmt_);
    if (rc == SQL_NO_DATA) return false;
    check(rc, SQL_HANDLE_STMT, stmt_, "fetch");
    return true;
  }
  SQLULEN fetched() const { return fetched_; }
  const std::vector<BoundColumn>& columns() const { return columns_; }

 private:
  void bindParameters(const QVariantList& parameters) {
    texts_.resize(size_t(parameters.size()));
    numbers_.resize(size_t(parameters.size()));
    lengths_.resize(size_t(parameters.size()));
    for (int i = 0; i < parameters.size(); ++i) {
      const QVariant& v = parameters[i];
      const auto n = SQLUSMALLINT(i + 1);
      if (v.typeId() == QMetaType::QString) {
        texts_[size_t(i)] = v.toString();
        const QString& t = texts_[size_t(i)];
        lengths_[size_t(i)] = SQLLEN(t.size() * 2);
        check(SQLBindParameter(stmt_, n, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                               SQLULEN(std::max<qsizetype>(t.size(), 1)), 0, const_cast<ushort*>(t.utf16()),
                               lengths_[size_t(i)], &lengths_[size_t(i)]),
              SQL_HANDLE_STMT, stmt_, "bind parameter");
      } else {
        numbers_[size_t(i)] = v.toDouble();
        lengths_[size_t(i)] = 0;
        check(SQLBindParameter(stmt_, n, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0,
                               &numbers_[size_t(i)], 0, &lengths_[size_t(i)]),
              SQL_HANDLE_STMT, stmt_, "bind parameter");
      }
    }
  }

  void bindColumns() {
    SQLSMALLINT count = 0;
    check(SQLNumResultCols(stmt_, &count), SQL_HANDLE_STMT, stmt_, "columns");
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
      col.text = isText(type) || isBinary(type);
      col.lengths.resize(kBlockRows);
      if (isBinary(type)) {
        col.utf8 = true;
        col.chars = SQLLEN(kMaxTextChars * 4);
        col.raw.resize(kBlockRows * size_t(col.chars));
        check(SQLBindCol(stmt_, c, SQL_C_BINARY, col.raw.data(), col.chars, col.lengths.data()),
              SQL_HANDLE_STMT, stmt_, "bind");
      } else if (col.text) {
        col.chars = SQLLEN(std::clamp<SQLULEN>(size, 1, kMaxTextChars) + 1);
        col.wide.resize(kBlockRows * size_t(col.chars));
        check(SQLBindCol(stmt_, c, SQL_C_WCHAR, col.wide.data(), col.chars * SQLLEN(sizeof(SQLWCHAR)),
                         col.lengths.data()),
              SQL_HANDLE_STMT, stmt_, "bind");
      } else {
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

// A figure as the column's own format writes it.
QString figure(const QLocale& locale, const PlanColumn& c, double value) {
  return c.format == CellFormat::Integer ? locale.toString(qRound64(value))
                                         : locale.toString(value, 'f', c.decimals);
}

// Every row of the plan's statement as the cells of its printed columns, and the sums of its totalled ones.
qint64 fetchCells(const QString& dataSource, const ReportPlan& plan,
                  const std::function<void(const QStringList&)>& row, std::vector<double>* sums = nullptr) {
  Session session(dataSource, ExactSql{plan.rowsSql(), plan.where.parameters});
  const std::vector<BoundColumn>& columns = session.columns();
  qint64 rows = 0;
  QStringList cells;
  std::vector<double> numbers(plan.columns.size());
  if (sums) sums->assign(plan.columns.size(), 0.0);
  while (session.fetch()) {
    for (SQLULEN r = 0; r < session.fetched(); ++r) {
      cells.clear();
      for (size_t i = 0; i < plan.columns.size(); ++i) {
        const PlanColumn& c = plan.columns[i];
        numbers[i] = 0;
        if (c.kind == PlanColumn::Kind::Blank) {
          cells << QString();
          continue;
        }
        if (c.kind == PlanColumn::Kind::Product) {
          numbers[i] = numbers[size_t(c.left)] * numbers[size_t(c.right)] * c.factor;
          cells << figure(plan.locale, c, numbers[i]);
        } else {
          const BoundColumn& col = columns[size_t(c.source)];
          if (col.isNull(r)) {
            cells << QString();
          } else if (c.format == CellFormat::Text) {
            cells << (col.text ? col.textAt(r) : plan.locale.toString(col.numbers[r]));
          } else {
            numbers[i] = (col.text ? col.textAt(r).toDouble() : col.numbers[r]) * c.factor;
            cells << figure(plan.locale, c, numbers[i]);
          }
        }
        if (sums && c.total) (*sums)[i] += numbers[i];
      }
      row(cells);
      ++rows;
    }
  }
  return rows;
}

// The plan's count: the rows it selects.
qint64 countRows(const QString& dataSource, const ReportPlan& plan) {
  Session session(dataSource, ExactSql{plan.countSql(), plan.where.parameters});
  qint64 rows = 0;
  const BoundColumn& counts = session.columns().back();
  while (session.fetch()) {
    for (SQLULEN r = 0; r < session.fetched(); ++r) {
      rows += counts.text ? counts.textAt(r).toLongLong() : qint64(counts.numbers[r]);
    }
  }
  return rows;
}

}  // namespace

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
  const ReportPlan plan = planOf(dataSource, request);
  return {plan.rowsSql(), plan.where.parameters};
}

qint64 fetchOnly(const QString& dataSource, const ExactSql& sql) {
  Session session(dataSource, sql);
  qint64 rows = 0;
  while (session.fetch()) rows += qint64(session.fetched());
  return rows;
}

FloorRun floorPdf(const QString& dataSource, const Request& request, const QString& pdfPath) {
  const ReportPlan plan = planOf(dataSource, request);
  const suite::report_runner::ReportFrame& frame = plan.frame;
  const suite::report_runner::PageMetrics& m = plan.metrics;
  QElapsedTimer clock;
  clock.start();

  // "de N" is on every page: the rows are counted first, as the plan counts them.
  const qint64 selected = countRows(dataSource, plan);
  const double body = m.bodyHeight(frame.pageHeight);
  const int rowsPerPage = std::max(1, int(body / m.rowHeight));
  int total = std::max<int>(1, int((selected + rowsPerPage - 1) / rowsPerPage));
  if (!plan.definition.totalLabel.isEmpty() && selected > 0) {
    const qint64 onLast = selected - qint64(total - 1) * rowsPerPage;
    if (double(onLast) * m.rowHeight + m.totalHeight > body) ++total;
  }

  QPdfWriter pdf(pdfPath);
  pdf.setPageSize(QPageSize(QSizeF(frame.pageWidth, frame.pageHeight), QPageSize::Point));
  pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
  pdf.setTitle(frame.title);
  QPainter painter(&pdf);
  const double scale = pdf.resolution() / 72.0;
  painter.scale(scale, scale);
  QFont plain(QStringLiteral("DejaVu Sans")), bold(plain), company(plain), big(plain), small(plain);
  plain.setPixelSize(frame.fontPixels);
  bold.setPixelSize(frame.fontPixels);
  bold.setBold(true);
  company.setPixelSize(10);
  company.setBold(true);
  big.setPixelSize(13);
  big.setBold(true);
  small.setPixelSize(7);

  const double left = m.margin, right = frame.pageWidth - m.margin;
  std::vector<double> x{left};
  for (const auto& c : frame.columns) x.push_back(x.back() + c.widthPoints);
  const auto cellRect = [&](size_t c, double top, double height) {
    return QRectF(x[c] + 2, top, x[c + 1] - x[c] - 4, height);
  };

  FloorRun run;
  int onPage = 0;
  const auto header = [&] {
    ++run.pages;
    const QString number = QStringLiteral("Página %1 de %2").arg(run.pages).arg(total);
    painter.setFont(company);
    painter.drawText(QRectF(left, m.margin, right - left, 14), Qt::AlignLeft, frame.company);
    painter.setFont(plain);
    painter.drawText(QRectF(left, m.margin, right - left, 14), Qt::AlignRight, frame.printedAt);
    painter.setFont(big);
    painter.drawText(QRectF(left, m.margin + 16, right - left, 18), Qt::AlignHCenter, frame.title);
    painter.setFont(plain);
    painter.drawText(QRectF(left, m.margin + 36, right - left, 12), Qt::AlignLeft, frame.sortCaption);
    painter.drawText(QRectF(left, m.margin + 36, right - left, 12), Qt::AlignRight, number);
    painter.setFont(small);
    double y = m.margin + 49;
    for (const QString& line : frame.criteriaLines) {
      painter.drawText(QRectF(left, y, right - left, 10), Qt::AlignLeft, line);
      y += m.criteriaLineHeight;
    }
    const double captionTop = m.margin + m.headerHeight - 18;
    painter.drawLine(QLineF(left, captionTop - 4, right, captionTop - 4));
    painter.setFont(bold);
    for (size_t c = 0; c < frame.columns.size(); ++c) {
      painter.drawText(cellRect(c, captionTop, 14), frame.columns[c].align | Qt::AlignVCenter,
                       frame.columns[c].caption);
    }
    painter.drawLine(QLineF(left, captionTop + 16, right, captionTop + 16));
    const double footerTop = frame.pageHeight - m.margin - m.footerHeight;
    painter.drawLine(QLineF(left, footerTop, right, footerTop));
    painter.setFont(small);
    painter.drawText(QRectF(left, footerTop + 3, right - left, 10), Qt::AlignLeft, frame.footer);
    painter.drawText(QRectF(left, footerTop + 3, right - left, 10), Qt::AlignRight, number);
    painter.setFont(plain);
  };
  const double top = m.margin + m.headerHeight;
  header();
  std::vector<double> sums;
  run.rows = fetchCells(
      dataSource, plan,
      [&](const QStringList& cells) {
        if (onPage == rowsPerPage) {
          if (run.pages == 1) run.firstPageSeconds = double(clock.nsecsElapsed()) / 1e9;
          pdf.newPage();
          header();
          onPage = 0;
        }
        const double y = top + m.rowHeight * onPage++;
        for (size_t c = 0; c < frame.columns.size(); ++c) {
          if (frame.columns[c].blank) {
            painter.drawLine(QLineF(x[c] + 4, y + 10, x[c + 1] - 4, y + 10));
          } else {
            painter.drawText(cellRect(c, y, m.rowHeight), frame.columns[c].align | Qt::AlignVCenter,
                             cells[qsizetype(c)]);
          }
        }
      },
      &sums);
  if (!plan.definition.totalLabel.isEmpty() && run.rows > 0) {
    if (onPage * m.rowHeight + m.totalHeight > body) {
      pdf.newPage();
      header();
      onPage = 0;
    }
    const double y = top + m.rowHeight * onPage;
    painter.setFont(bold);
    painter.drawLine(QLineF(left, y + 1, right, y + 1));
    painter.drawText(
        QRectF(left + 2, y + 2, right - left, 14), Qt::AlignLeft | Qt::AlignVCenter,
        QStringLiteral("%1: %2 artículos").arg(plan.definition.totalLabel, plan.locale.toString(run.rows)));
    for (size_t c = 0; c < plan.columns.size(); ++c) {
      if (plan.columns[c].total) {
        painter.drawText(cellRect(c, y + 2, 14), Qt::AlignRight | Qt::AlignVCenter,
                         figure(plan.locale, plan.columns[c], sums[c]));
      }
    }
  }
  painter.end();
  if (run.pages == 1) run.firstPageSeconds = double(clock.nsecsElapsed()) / 1e9;
  return run;
}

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
    for (const QString& c : cells) quoted << u'"' + QString(c).replace(u'"', QStringLiteral("\"\"")) + u'"';
    out << quoted.join(u';') << u'\n';
  });
}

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
  for (int s = 0; s < suite::report_runner::kStyles; ++s) {
    const QFont font = fontOf(frame, Style(s));
    const QRawFont raw = QRawFont::fromFont(font);
    styles[QLatin1StringView(kStyleNames[s])] = QJsonObject{{u"size"_s, font.pixelSize()},
                                                            {u"bold"_s, font.bold()},
                                                            {u"ascent"_s, raw.ascent()},
                                                            {u"height"_s, raw.ascent() + raw.descent()}};
  }
  QJsonArray parameters;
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
  QSaveFile file(jsonPath);
  if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(json).toJson()) < 0 || !file.commit()) {
    throw std::runtime_error("cannot write " + jsonPath.toStdString());
  }
}

}  // namespace bench
