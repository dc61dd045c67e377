/*
 * Runs the report's query straight through ODBC and turns the rows into a PDF, a CSV file or a
 * bare count. Session connects, binds the column buffers and executes; each later fetch()
 * overwrites those buffers with the next block. fetchCells formats a block's rows as five texts
 * and passes them to a callback, which floorPdf, writeCsv and paintOnly supply, while fetchOnly
 * just counts. paintOnly collects its rows first and then times the painting, with one
 * GlyphPainter per font gathering a page's glyphs until draw(). Shape, floorSql and the cell
 * formatting share one column order.
 */
#include "Floor.h"

#include <sql.h>
#include <sqlext.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QTextStream>
#include <stdexcept>
#include <vector>

namespace bench {

namespace {

constexpr SQLULEN kBlockRows = 256;
constexpr SQLULEN kLimitBlockRows = 1024;
// Counted in SQLWCHAR units with the terminator, so a cell holds 63 units of text. It is also the
// stride between rows in BoundColumn::chars.
constexpr SQLLEN kTextChars = 64;  // wider than any text column of the view

// The pointer leads into the string's own buffer, so the string must stay alive and unchanged
// while ODBC uses it. The cast relies on SQLWCHAR being two bytes wide, like QString's UTF-16
// units.
const SQLWCHAR* wide(const QString& s) {
  return reinterpret_cast<const SQLWCHAR*>(s.utf16());
}

// Takes the first diagnostic record of the handle. The buffers start zeroed, so if there is no
// record the exception still carries `what` followed by an empty message.
[[noreturn]] void fail(SQLSMALLINT type, SQLHANDLE handle, const char* what) {
  SQLCHAR state[6] = {}, message[512] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLGetDiagRecA(type, handle, 1, state, &native, message, sizeof message, &length);
  throw std::runtime_error(std::string(what) + ": " + reinterpret_cast<const char*>(message));
}

// SQL_SUCCESS_WITH_INFO passes as success. SQL_NO_DATA does not, which is why Session::fetch tests
// for it before calling this.
void check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char* what) {
  if (!SQL_SUCCEEDED(rc)) fail(type, handle, what);
}

// One column bound as a row array: wide text or a double.
struct BoundColumn {
  bool text = true;
  std::vector<SQLWCHAR> chars;
  std::vector<double> numbers;
  // Per row, the byte length the driver reports, or SQL_NULL_DATA for a null.
  std::vector<SQLLEN> lengths;
};

// Must agree with the column list in floorSql: the control sheet has three texts and the stock,
// the valued report two texts, the stock and the price.
struct Shape {
  int textColumns;  // the leading columns are text, the rest numbers
  int numberColumns;
};

Shape shapeOf(ReportKind kind) {
  return kind == ReportKind::ControlSheet ? Shape{3, 1} : Shape{2, 2};
}

}  // namespace

QString reportFileOf(ReportKind kind) {
  return kind == ReportKind::ControlSheet ? QStringLiteral("reports/MA_Inv1.rep")
                                          : QStringLiteral("reports/MA_Inv2.rep");
}

const char* nameOf(ReportKind kind) {
  return kind == ReportKind::ControlSheet ? "control" : "valued";
}

// The second placeholder follows the 0 directly and its text brings its own leading space. With a
// text bound the condition reads "SUSPENDIDO = 0 AND IdArticulo >= ?"; without one, ORDER BY
// follows the 0.
QString floorSql(const Request& request) {
  const QString columns = request.kind == ReportKind::ControlSheet
                              ? QStringLiteral("IdArticulo, Descripcion, Unidad, Stock")
                              : QStringLiteral("IdArticulo, Descripcion, Stock, Precio1");
  return QStringLiteral("SELECT %1 FROM V_MA_ARTICULOS WHERE SUSPENDIDO = 0%2 ORDER BY IdArticulo")
      .arg(columns, request.textBound ? QStringLiteral(" AND IdArticulo >= ?") : QString());
}

// Shared with the runner's selection, so that both sides ask for the same articles.
QString textBoundValue() {
  return QStringLiteral("A");
}

namespace {

// One connection and one statement of the request's SQL, executed, its columns bound as row arrays of `block`
// rows: wide text for the leading ones, doubles for the rest.
class Session {
 public:
  Session(const QString& dataSource, const Request& request, SQLULEN block) : block_(block) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
    const QString empty;
    check(
        SQLConnectW(dbc_, const_cast<SQLWCHAR*>(wide(dataSource)), SQL_NTS,
                    const_cast<SQLWCHAR*>(wide(empty)), SQL_NTS, const_cast<SQLWCHAR*>(wide(empty)), SQL_NTS),
        SQL_HANDLE_DBC, dbc_, "connect");
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt_);
    // A single SQLFetch now fills up to block_ rows in every bound array, so each array below is
    // sized to block_ rows.
    SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(block_), 0);
    // The driver keeps this address and writes the row count there at each fetch, so the member
    // must stay where it is.
    SQLSetStmtAttr(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, &fetched_, 0);
    const Shape shape = shapeOf(request.kind);
    // Sized once, before binding: the driver keeps pointers into the vectors inside these
    // elements, and resizing any of them later would leave it writing to freed memory.
    columns_.resize(size_t(shape.textColumns) + size_t(shape.numberColumns));
    for (size_t c = 0; c < columns_.size(); ++c) {
      BoundColumn& col = columns_[c];
      col.text = int(c) < shape.textColumns;
      col.lengths.resize(block_);
      if (col.text) {
        col.chars.resize(block_ * size_t(kTextChars));
        // ODBC numbers columns from 1. The buffer length given is that of one cell, 64 units or
        // 128 bytes, and the driver steps by it from row to row.
        check(SQLBindCol(stmt_, SQLUSMALLINT(c + 1), SQL_C_WCHAR, col.chars.data(),
                         kTextChars * SQLLEN(sizeof(SQLWCHAR)), col.lengths.data()),
              SQL_HANDLE_STMT, stmt_, "bind");
      } else {
        col.numbers.resize(block_);
        // A double has a fixed size, so the driver knows the step between rows and the buffer
        // length can be 0.
        check(SQLBindCol(stmt_, SQLUSMALLINT(c + 1), SQL_C_DOUBLE, col.numbers.data(), 0, col.lengths.data()),
              SQL_HANDLE_STMT, stmt_, "bind");
      }
    }
    const QString sql = floorSql(request);
    check(SQLPrepareW(stmt_, const_cast<SQLWCHAR*>(wide(sql)), SQL_NTS), SQL_HANDLE_STMT, stmt_, "prepare");
    if (request.textBound) {
      // Binding stores addresses and the value is read at SQLExecute, so the text and its length
      // are members rather than locals. The length is in bytes, the column size in characters: "A"
      // gives 2 and 1.
      bound_ = textBoundValue();
      boundLength_ = SQLLEN(bound_.size() * 2);
      check(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, SQLULEN(bound_.size()), 0,
                             const_cast<ushort*>(bound_.utf16()), boundLength_, &boundLength_),
            SQL_HANDLE_STMT, stmt_, "bind parameter");
    }
    check(SQLExecute(stmt_), SQL_HANDLE_STMT, stmt_, "execute");
  }
  // Children go before parents: the statement, then the connection, which must be disconnected
  // before its handle is freed, then the environment.
  ~Session() {
    if (stmt_) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    if (dbc_) {
      SQLDisconnect(dbc_);
      SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    }
    if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }
  // A copy would share the handles and free them twice, while the driver went on writing into the
  // first object's buffers.
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The next block; false at the end.
  bool fetch() {
    // The last block may be short, so callers read fetched() rows and not the block size: 600 rows
    // in blocks of 256 arrive as 256, 256 and 88, and the fourth call returns false.
    const SQLRETURN rc = SQLFetch(stmt_);
    if (rc == SQL_NO_DATA) return false;
    check(rc, SQL_HANDLE_STMT, stmt_, "fetch");
    return true;
  }
  SQLULEN fetched() const { return fetched_; }
  // The reference stays valid for the session's life, but its contents last until the next
  // fetch().
  const std::vector<BoundColumn>& columns() const { return columns_; }

 private:
  SQLULEN block_;
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
  SQLULEN fetched_ = 0;
  std::vector<BoundColumn> columns_;
  QString bound_;
  SQLLEN boundLength_ = 0;
};

}  // namespace

// The callback gets the same list object for each row, so it must copy what it wants to keep. It
// may also throw to stop the reading; the session is then closed as the stack unwinds.
qint64 fetchCells(const QString& dataSource, const Request& request,
                  const std::function<void(const QStringList&)>& row) {
  Session session(dataSource, request, kBlockRows);
  const std::vector<BoundColumn>& columns = session.columns();
  // Fixed, so the texts don't vary with the machine's locale: 1234.5 with three decimals becomes
  // "1.234,500".
  const QLocale locale(QLocale::Spanish, QLocale::Argentina);
  qint64 rows = 0;
  QStringList cells;
  while (session.fetch()) {
    for (SQLULEN r = 0; r < session.fetched(); ++r) {
      cells.clear();
      for (const BoundColumn& col : columns) {
        if (col.text) {
          // A null (negative) or an empty text (0) gives an empty cell. Otherwise row r starts at
          // unit r * 64, and the byte count is divided by the unit size: 10 bytes are 5 units.
          const SQLLEN bytes = col.lengths[r];
          cells << (bytes <= 0 ? QString()
                               : QString::fromUtf16(
                                     reinterpret_cast<const char16_t*>(&col.chars[r * size_t(kTextChars)]),
                                     qsizetype(bytes / SQLLEN(sizeof(SQLWCHAR)))));
        }
      }
      if (request.kind == ReportKind::ControlSheet) {
        // The empty fifth cell stands for the counted quantity, so both kinds deliver five cells,
        // as many as there are column positions and captions.
        cells << locale.toString(columns[3].numbers[r], 'f', 3) << QString();
      } else {
        // The amount comes from the unrounded values: 3 units at 1.004 show a price of 1,00 and an
        // amount of 3,01.
        const double quantity = columns[2].numbers[r], price = columns[3].numbers[r];
        cells << locale.toString(quantity, 'f', 3) << locale.toString(price, 'f', 2)
              << locale.toString(quantity * price, 'f', 2);
      }
      row(cells);
      ++rows;
    }
  }
  return rows;
}

qint64 fetchOnly(const QString& dataSource, const Request& request) {
  Session session(dataSource, request, kLimitBlockRows);
  qint64 rows = 0;
  while (session.fetch()) rows += qint64(session.fetched());
  return rows;
}

// The clock starts before the PDF is created and the database connected, so the first page's time
// includes both, as well as running the query.
FloorRun floorPdf(const QString& dataSource, const Request& request, const QString& pdfPath) {
  const ReportKind kind = request.kind;
  QElapsedTimer clock;
  clock.start();
  QPdfWriter pdf(pdfPath);
  pdf.setPageSize(QPageSize(QPageSize::A4));
  pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
  QPainter painter(&pdf);
  // After scaling, one painter unit is one point whatever the writer's resolution; at 1200 dots
  // per inch the factor is about 16.67.
  const double scale = pdf.resolution() / 72.0;
  painter.scale(scale, scale);
  QFont font(QStringLiteral("DejaVu Sans"));
  // In pixels because the painter's scale applies to the font too, making this 8 points. A size in
  // points would be converted by the resolution and then scaled again.
  font.setPixelSize(8);
  painter.setFont(font);

  // The runner's body holds 57 rows of 12 points on A4; the floor breaks pages at the same row.
  constexpr int kRowsPerPage = 57;
  const std::vector<double> x = kind == ReportKind::ControlSheet
                                    ? std::vector<double>{28, 108, 312, 352, 420}
                                    : std::vector<double>{28, 102, 278, 346, 417};
  const QString title = kind == ReportKind::ControlSheet ? QStringLiteral("Planilla de control de inventario")
                                                         : QStringLiteral("Inventario valorizado");
  FloorRun run;
  int onPage = 0;
  const auto header = [&] {
    ++run.pages;
    painter.drawText(QPointF(28, 50), title);
    painter.drawText(QPointF(500, 50), QStringLiteral("Página %1").arg(run.pages));
  };
  // Drawn before any row is read, so a report without rows still has one page.
  header();
  run.rows = fetchCells(dataSource, request, [&](const QStringList& cells) {
    // The break waits for a row that needs it: 57 rows stay on one page and the 58th opens the
    // second. Page 1 is timed at that moment, before newPage().
    if (onPage == kRowsPerPage) {
      if (run.pages == 1) run.firstPageSeconds = double(clock.nsecsElapsed()) / 1e9;
      pdf.newPage();
      header();
      onPage = 0;
    }
    // Baselines run from 124 for the first row to 796 for the 57th.
    const double y = 124 + 12.0 * onPage++;
    for (int c = 0; c < cells.size(); ++c) painter.drawText(QPointF(x[size_t(c)], y), cells[c]);
  });
  painter.end();
  // A report that never broke a page is timed here, after end() has finished the document.
  if (run.pages == 1) run.firstPageSeconds = double(clock.nsecsElapsed()) / 1e9;
  return run;
}

qint64 writeCsv(const QString& dataSource, const Request& request, const QString& csvPath) {
  const ReportKind kind = request.kind;
  QFile file(csvPath);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    throw std::runtime_error("cannot write " + csvPath.toStdString());
  }
  // Declared after the file, so it is destroyed first and flushes its buffer while the file is
  // still open.
  QTextStream out(&file);
  out << (kind == ReportKind::ControlSheet ? QStringLiteral("Código;Descripción;Unidad;Stock;Contado\n")
                                           : QStringLiteral("Código;Descripción;Cantidad;Precio;Importe\n"));
  return fetchCells(dataSource, request, [&](const QStringList& cells) {
    QStringList quoted;
    // Quoting keeps semicolons inside a description from splitting the column. An inner quote is
    // doubled, so 3" pipe becomes "3"" pipe".
    for (const QString& c : cells) quoted << u'"' + QString(c).replace(u'"', QStringLiteral("\"\"")) + u'"';
    out << quoted.join(u';') << u'\n';
  });
}

namespace {

// A font as glyph runs: each text shaped once (repeated ones from a cache), kerned, and placed by arithmetic.
class GlyphPainter {
 public:
  GlyphPainter(int pixels, bool bold) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    raw_ = QRawFont::fromFont(font);
    // Callers give the top of the text, but glyphs are positioned on the baseline; adding the
    // ascent converts one to the other.
    ascent_ = raw_.ascent();
  }

  // Places the text with its left end (or right end, or centre) at x and its top at y.
  void text(const QString& text, double x, double y, int align = Qt::AlignLeft, bool cache = false) {
    // Points to the cache entry or to `fresh`, which is declared outside the branch so that it
    // outlives it. Nothing is inserted into the cache while the pointer is in use.
    const Shaped* shaped = nullptr;
    Shaped fresh;
    if (cache) {
      auto it = cache_.find(text);
      if (it == cache_.end()) it = cache_.insert(text, shape(text));
      shaped = &it.value();
    } else {
      fresh = shape(text);
      shaped = &fresh;
    }
    // With a width of 40 and x at 100, right-aligned text starts at 60 and centred text at 80.
    // Left alignment matches neither test and keeps x.
    if (align & Qt::AlignRight) x -= shaped->width;
    if (align & Qt::AlignHCenter) x -= shaped->width / 2;
    for (qsizetype i = 0; i < shaped->glyphs.size(); ++i) {
      glyphs_.append(shaped->glyphs[i]);
      positions_.append(QPointF(x, y + ascent_));
      x += shaped->advances[i];
    }
  }

  // Paints everything gathered since the last call as one glyph run, then empties the lists so the
  // next page starts afresh. The font and the cache stay for later pages.
  void draw(QPainter& painter) {
    if (glyphs_.isEmpty()) return;
    QGlyphRun run;
    run.setRawFont(raw_);
    run.setGlyphIndexes(glyphs_);
    run.setPositions(positions_);
    painter.drawGlyphRun(QPointF(0, 0), run);
    glyphs_.clear();
    positions_.clear();
  }

 private:
  struct Shaped {
    QList<quint32> glyphs;
    QList<qreal> advances;
    qreal width = 0;
  };

  // Characters map straight to glyphs, without the ligatures or reordering of a full text layout.
  // Design metrics keep the advances free of rounding to screen pixels, which suits a scaled PDF.
  Shaped shape(const QString& text) const {
    Shaped s;
    s.glyphs = raw_.glyphIndexesForString(text);
    const QList<QPointF> advances =
        raw_.advancesForGlyphIndexes(s.glyphs, QRawFont::KernedAdvances | QRawFont::UseDesignMetrics);
    for (const QPointF& a : advances) {
      s.advances.append(a.x());
      s.width += a.x();
    }
    return s;
  }

  QRawFont raw_;
  qreal ascent_ = 0;
  QHash<QString, Shaped> cache_;
  QList<quint32> glyphs_;
  QList<QPointF> positions_;
};

}  // namespace

PaintRun paintOnly(const QString& dataSource, const Request& request, const QString& pdfPath, int pages) {
  constexpr int kRowsPerPage = 57;
  std::vector<QStringList> rows;
  rows.reserve(size_t(pages) * kRowsPerPage);
  try {
    fetchCells(dataSource, request, [&](const QStringList& cells) {
      // Ends the reading early: for 2 pages, 114 rows are kept and the 115th throws. Driver errors
      // are std::runtime_error, which the handler below doesn't catch, so they still reach the
      // caller.
      if (rows.size() >= size_t(pages) * kRowsPerPage) throw std::out_of_range("enough");
      rows.push_back(cells);
    });
  } catch (const std::out_of_range&) {
  }

  // The runner's page: its margins, header, column widths in millimetres, rows of 12 points, footer.
  const bool control = request.kind == ReportKind::ControlSheet;
  // Either set adds up to 170 mm.
  const std::vector<double> widthsMm =
      control ? std::vector<double>{28, 72, 14, 24, 32} : std::vector<double>{26, 62, 24, 25, 33};
  const std::vector<int> aligns =
      control
          ? std::vector<int>{Qt::AlignLeft, Qt::AlignLeft, Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter}
          : std::vector<int>{Qt::AlignLeft, Qt::AlignLeft, Qt::AlignRight, Qt::AlignRight, Qt::AlignRight};
  const QStringList captions =
      control ? QStringList{QStringLiteral("Código"), QStringLiteral("Descripción"), QStringLiteral("Unidad"),
                            QStringLiteral("Stock"), QStringLiteral("Contado")}
              : QStringList{QStringLiteral("Código"), QStringLiteral("Descripción"),
                            QStringLiteral("Cantidad"), QStringLiteral("Precio"), QStringLiteral("Importe")};
  // Holds six edges for five columns, so column c spans x[c] to x[c + 1]. A first width of 28 mm
  // is 79.37 points and puts x[1] at 107.72.
  std::vector<double> x{28.35};
  for (double w : widthsMm) x.push_back(x.back() + w * 72 / 25.4);
  const double left = 28.35, right = 595 - 28.35;
  const QString title =
      control ? QStringLiteral("Planilla de control de inventario") : QStringLiteral("Inventario valorizado");

  QElapsedTimer clock;
  clock.start();
  QPdfWriter pdf(pdfPath);
  pdf.setPageSize(QPageSize(QPageSize::A4));
  pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
  QPainter painter(&pdf);
  const double scale = pdf.resolution() / 72.0;
  painter.scale(scale, scale);
  // Created outside the page loop so that texts cached on page 1 are reused on the later ones.
  GlyphPainter plain(8, false), bold(8, true), company(10, true), big(13, true), small(7, false);
  PaintRun run;
  // Rounds up: 57 rows give 1 page, 58 give 2 and none give 0. A report shorter than requested
  // yields fewer pages, and the result's page count shows it.
  const int total = int((rows.size() + kRowsPerPage - 1) / kRowsPerPage);
  for (int page = 0; page < total; ++page) {
    // The writer opens with its first page ready, so a new one is asked for from the second on.
    if (page > 0) pdf.newPage();
    company.text(QStringLiteral("Ferretería Los Andes S.A."), left, 28.35, Qt::AlignLeft, true);
    plain.text(QStringLiteral("18/12/2026 10:00"), right, 28.35, Qt::AlignRight, true);
    big.text(title, 297.5, 44.35, Qt::AlignHCenter, true);
    plain.text(QStringLiteral("Ordenado por: Código"), left, 64.35, Qt::AlignLeft, true);
    const QString number = QStringLiteral("Página %1 de %2").arg(page + 1).arg(total);
    // Differs on each page, so caching it would fill the cache with texts never looked up again.
    plain.text(number, right, 64.35, Qt::AlignRight);
    small.text(QStringLiteral("SUSPENDIDO = 0"), left, 77.35, Qt::AlignLeft, true);
    // Collects the page's lines, the three fixed ones and any added per row, for a single
    // drawLines call.
    QVector<QLineF> rules{QLineF(left, 90.35, right, 90.35), QLineF(left, 110.35, right, 110.35),
                          QLineF(left, 797.65, right, 797.65)};
    for (int c = 0; c < captions.size(); ++c) {
      const int a = aligns[size_t(c)];
      // The anchor must suit the alignment passed to text(): 2 points inside the right edge, the
      // middle of the column, or 2 points inside the left edge.
      const double at = a & Qt::AlignRight     ? x[size_t(c) + 1] - 2
                        : a & Qt::AlignHCenter ? (x[size_t(c)] + x[size_t(c) + 1]) / 2
                                               : x[size_t(c)] + 2;
      bold.text(captions[c], at, 94.35, a, true);
    }
    // The second condition ends a short last page: with 60 rows, page index 1 draws rows 57 to 59
    // and stops.
    for (int r = 0; r < kRowsPerPage && size_t(page) * kRowsPerPage + size_t(r) < rows.size(); ++r) {
      const QStringList& cells = rows[size_t(page) * kRowsPerPage + size_t(r)];
      const double top = 112.35 + 12.0 * r;
      for (int c = 0; c < cells.size(); ++c) {
        const int a = aligns[size_t(c)];
        // The counted column has no text, so a line to write on takes its place. It is also the
        // one centred column, which is why the anchor below handles just left and right.
        if (control && c == 4) {
          rules.append(QLineF(x[4] + 4, top + 10, x[5] - 4, top + 10));
          continue;
        }
        const double at = a & Qt::AlignRight ? x[size_t(c) + 1] - 2 : x[size_t(c)] + 2;
        // Units repeat on every page; codes, descriptions and figures are each their own.
        plain.text(cells[c], at, top + 1.35, a, control && c == 2);
      }
    }
    small.text(QStringLiteral("Contado por: ______________________   Controlado por: ______________________"),
               left, 800.35, Qt::AlignLeft, true);
    small.text(number, right, 800.35, Qt::AlignRight);
    painter.drawLines(rules);
    // Must run before the next newPage(), or this page's glyphs would land on the following one.
    for (GlyphPainter* g : {&plain, &bold, &company, &big, &small}) g->draw(painter);
    ++run.pages;
  }
  // Ending the painter completes the PDF, so that work is part of the measured seconds.
  painter.end();
  run.seconds = double(clock.nsecsElapsed()) / 1e9;
  return run;
}

}  // namespace bench
