#include "Floor.h"

#include <sql.h>
#include <sqlext.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QTextStream>
#include <stdexcept>
#include <vector>

namespace bench {

namespace {

constexpr SQLULEN kBlockRows = 256;
constexpr SQLLEN kTextChars = 64;  // wider than any text column of the view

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

// One column bound as a row array: wide text or a double.
struct BoundColumn {
  bool text = true;
  std::vector<SQLWCHAR> chars;
  std::vector<double> numbers;
  std::vector<SQLLEN> lengths;
};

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

QString floorSql(ReportKind kind) {
  return kind == ReportKind::ControlSheet
             ? QStringLiteral(
                   "SELECT IdArticulo, Descripcion, Unidad, Stock FROM V_MA_ARTICULOS "
                   "WHERE SUSPENDIDO = 0 ORDER BY IdArticulo")
             : QStringLiteral(
                   "SELECT IdArticulo, Descripcion, Stock, Precio1 FROM V_MA_ARTICULOS "
                   "WHERE SUSPENDIDO = 0 ORDER BY IdArticulo");
}

qint64 fetchCells(const QString& dataSource, ReportKind kind,
                  const std::function<void(const QStringList&)>& row) {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  struct Release {
    SQLHENV& env;
    SQLHDBC& dbc;
    SQLHSTMT& stmt;
    ~Release() {
      if (stmt) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
      if (dbc) {
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
      }
      SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
  } release{env, dbc, stmt};

  const QString empty;
  check(SQLConnectW(dbc, const_cast<SQLWCHAR*>(wide(dataSource)), SQL_NTS, const_cast<SQLWCHAR*>(wide(empty)),
                    SQL_NTS, const_cast<SQLWCHAR*>(wide(empty)), SQL_NTS),
        SQL_HANDLE_DBC, dbc, "connect");
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  SQLULEN fetched = 0;
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kBlockRows), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);

  const Shape shape = shapeOf(kind);
  std::vector<BoundColumn> columns(size_t(shape.textColumns + shape.numberColumns));
  for (size_t c = 0; c < columns.size(); ++c) {
    BoundColumn& col = columns[c];
    col.text = int(c) < shape.textColumns;
    col.lengths.resize(kBlockRows);
    if (col.text) {
      col.chars.resize(kBlockRows * size_t(kTextChars));
      check(SQLBindCol(stmt, SQLUSMALLINT(c + 1), SQL_C_WCHAR, col.chars.data(),
                       kTextChars * SQLLEN(sizeof(SQLWCHAR)), col.lengths.data()),
            SQL_HANDLE_STMT, stmt, "bind");
    } else {
      col.numbers.resize(kBlockRows);
      check(SQLBindCol(stmt, SQLUSMALLINT(c + 1), SQL_C_DOUBLE, col.numbers.data(), 0, col.lengths.data()),
            SQL_HANDLE_STMT, stmt, "bind");
    }
  }
  check(SQLExecDirectW(stmt, const_cast<SQLWCHAR*>(wide(floorSql(kind))), SQL_NTS), SQL_HANDLE_STMT, stmt,
        "execute");

  const QLocale locale(QLocale::Spanish, QLocale::Argentina);
  qint64 rows = 0;
  QStringList cells;
  for (;;) {
    const SQLRETURN rc = SQLFetch(stmt);
    if (rc == SQL_NO_DATA) break;
    check(rc, SQL_HANDLE_STMT, stmt, "fetch");
    for (SQLULEN r = 0; r < fetched; ++r) {
      cells.clear();
      for (const BoundColumn& col : columns) {
        if (col.text) {
          const SQLLEN bytes = col.lengths[r];
          cells << (bytes <= 0 ? QString()
                               : QString::fromUtf16(
                                     reinterpret_cast<const char16_t*>(&col.chars[r * size_t(kTextChars)]),
                                     qsizetype(bytes / SQLLEN(sizeof(SQLWCHAR)))));
        }
      }
      if (kind == ReportKind::ControlSheet) {
        cells << locale.toString(columns[3].numbers[r], 'f', 3) << QString();
      } else {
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

FloorRun floorPdf(const QString& dataSource, ReportKind kind, const QString& pdfPath) {
  QElapsedTimer clock;
  clock.start();
  QPdfWriter pdf(pdfPath);
  pdf.setPageSize(QPageSize(QPageSize::A4));
  pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
  QPainter painter(&pdf);
  const double scale = pdf.resolution() / 72.0;
  painter.scale(scale, scale);
  QFont font(QStringLiteral("DejaVu Sans"));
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
  header();
  run.rows = fetchCells(dataSource, kind, [&](const QStringList& cells) {
    if (onPage == kRowsPerPage) {
      if (run.pages == 1) run.firstPageSeconds = double(clock.nsecsElapsed()) / 1e9;
      pdf.newPage();
      header();
      onPage = 0;
    }
    const double y = 124 + 12.0 * onPage++;
    for (int c = 0; c < cells.size(); ++c) painter.drawText(QPointF(x[size_t(c)], y), cells[c]);
  });
  painter.end();
  if (run.pages == 1) run.firstPageSeconds = double(clock.nsecsElapsed()) / 1e9;
  return run;
}

qint64 writeCsv(const QString& dataSource, ReportKind kind, const QString& csvPath) {
  QFile file(csvPath);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    throw std::runtime_error("cannot write " + csvPath.toStdString());
  }
  QTextStream out(&file);
  out << (kind == ReportKind::ControlSheet ? QStringLiteral("Código;Descripción;Unidad;Stock;Contado\n")
                                           : QStringLiteral("Código;Descripción;Cantidad;Precio;Importe\n"));
  return fetchCells(dataSource, kind, [&](const QStringList& cells) {
    QStringList quoted;
    for (const QString& c : cells) quoted << u'"' + QString(c).replace(u'"', QStringLiteral("\"\"")) + u'"';
    out << quoted.join(u';') << u'\n';
  });
}

}  // namespace bench
