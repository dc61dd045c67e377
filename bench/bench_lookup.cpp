// The lookup dialog over the article view: its rows on screen, and a search keystroke to the matching rows on
// screen, against the raw query for the first page that each shows (ODBC API alone, same driver), and
// against the least that the dialog's widgets cost: the same widgets painting the same rows from memory with
// Qt's own item painting.
//
// Every connection has served a page before it is timed, as the session's connection has when the user first
// opens a lookup: the first statement on a new PostgreSQL connection costs the driver a few milliseconds of
// its own, which would weigh on whichever figure came first.

#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <stdexcept>

#include "RunnerRequest.h"
#include "suite/lookup/LookupDialog.h"
#include "suite/lookup/LookupModel.h"
#include "suite/lookup/LookupQuery.h"
#include "suite/odbc/Connection.h"
#include "suite/odbc/Statement.h"

namespace {

const QString kTable = QStringLiteral("V_MA_ARTICULOS");
const QString kKey = QStringLiteral("IdArticulo");
const QString kDescription = QStringLiteral("Descripcion");
// A search that matches many rows, so that the page is full and the count has real work.
const QString kSearch = QStringLiteral("M");

double seconds(const QElapsedTimer& clock) {
  return double(clock.nsecsElapsed()) / 1e9;
}

// The demo data sources hold their login in the odbc.ini; with it the dialog counts on a connection of its
// own, as it does when the session opens it.
suite::lookup::LookupLogin login() {
  return {bench::dataSource(), {}, {}};
}

// Tells when the view has painted rows since it was last armed.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(QTableView* view) : view_(view) { view->viewport()->installEventFilter(this); }
  void arm() { painted_ = false; }
  bool painted() const { return painted_; }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && view_->model() && view_->model()->rowCount() > 0) painted_ = true;
    return false;
  }
  void waitForPaint() {
    while (!painted_) QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::processEvents();  // the paint itself has run by the time the filter saw it; flush it
  }

 private:
  QTableView* view_;
  bool painted_ = false;
};

const QString kPage =
    QStringLiteral(" ORDER BY IdArticulo LIMIT %1").arg(suite::lookup::LookupModel::kPageRows);
const QString kFirstPage = QStringLiteral("SELECT IdArticulo, Descripcion FROM V_MA_ARTICULOS") + kPage;

// The first page of the search as the simplest SQL writes it.
QString searchPage() {
  return QStringLiteral(
             "SELECT IdArticulo, Descripcion FROM V_MA_ARTICULOS WHERE UPPER(IdArticulo) LIKE '%1%' OR "
             "UPPER(Descripcion) LIKE '%%1%'")
             .arg(kSearch) +
         kPage;
}

// The data source's connection, once it has read a page.
suite::odbc::Connection sessionConnection() {
  suite::odbc::Connection connection = suite::odbc::Connection::connect(bench::dataSource(), {}, {});
  suite::odbc::Statement statement(connection);
  statement.execute(kFirstPage);
  while (statement.fetch()) {
  }
  return connection;
}

// Rows on screen. The session keeps what the catalog said of a table after its first lookup (on
// PostgreSQL); with firstLookup, every dialog is the first lookup of the table.
void TimeOpen(benchmark::State& state, bool firstLookup) {
  suite::odbc::Connection connection = sessionConnection();
  for (auto _ : state) {
    if (firstLookup) suite::lookup::LookupQuery::clearCatalogCache();
    QElapsedTimer clock;
    clock.start();
    suite::lookup::LookupQuery query(connection, kTable, kKey, kDescription, {}, login());
    suite::lookup::LookupDialog dialog(query, {});
    PaintWatch watch(dialog.findChild<QTableView*>());
    dialog.show();
    watch.waitForPaint();
    state.SetIterationTime(seconds(clock));
    state.counters["rows"] = double(dialog.model().rowCount());  // known so far: the count follows the rows
    // The count goes on in a thread of its own; it ends outside the timing, so that it weighs on no later
    // figure.
    while (!dialog.model().counted() && !dialog.model().error())
      QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
}

void LookupOpen(benchmark::State& state) {
  TimeOpen(state, false);
}

void LookupFirstOpen(benchmark::State& state) {
  TimeOpen(state, true);
}

// A page of two columns, read straight from the database.
QList<QStringList> readPage(suite::odbc::Connection& connection, const QString& sql) {
  QList<QStringList> page;
  suite::odbc::Statement statement(connection);
  statement.execute(sql);
  while (statement.fetch()) page.append({statement.value(0).toString(), statement.value(1).toString()});
  return page;
}

QStandardItemModel* modelOf(const QList<QStringList>& page, QObject* parent) {
  auto* model = new QStandardItemModel(int(page.size()), 2, parent);
  model->setHorizontalHeaderLabels({QStringLiteral("Código"), QStringLiteral("Descripción")});
  for (int row = 0; row < page.size(); ++row) {
    for (int column = 0; column < 2; ++column)
      model->setItem(row, column, new QStandardItem(page[row][column]));
  }
  return model;
}

// The floor: a dialog with the same widgets, sized alike, showing a page of rows read beforehand, through a
// standard item model and Qt's own item painting.
class FloorDialog {
 public:
  explicit FloorDialog(const QList<QStringList>& page) {
    dialog_.resize(620, 440);
    auto* search = new QLineEdit(&dialog_);
    search->setClearButtonEnabled(true);
    view_ = new QTableView(&dialog_);
    view_->setModel(modelOf(page, &dialog_));
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setAlternatingRowColors(true);
    view_->verticalHeader()->hide();
    view_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog_);
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(new QLabel(QStringLiteral("&Buscar:"), &dialog_));
    searchRow->addWidget(search, 1);
    auto* bottomRow = new QHBoxLayout;
    bottomRow->addWidget(new QLabel(QStringLiteral("128 registros"), &dialog_), 1);
    bottomRow->addWidget(buttons);
    auto* layout = new QVBoxLayout(&dialog_);
    layout->addLayout(searchRow);
    layout->addWidget(view_, 1);
    layout->addLayout(bottomRow);
    view_->setCurrentIndex(view_->model()->index(0, 0));
    search->setFocus();
  }
  QDialog& dialog() { return dialog_; }
  QTableView* view() const { return view_; }

 private:
  QDialog dialog_;
  QTableView* view_;
};

void DialogFloor(benchmark::State& state) {
  suite::odbc::Connection connection = sessionConnection();
  const QList<QStringList> page = readPage(connection, kFirstPage);
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    FloorDialog floor(page);
    PaintWatch watch(floor.view());
    floor.dialog().show();
    watch.waitForPaint();
    state.SetIterationTime(seconds(clock));
  }
}

// The typing pause (LookupDialog::kSearchDelayMs) is part of what the user sees; the counter after_pause_s
// is the rest, the part the reference compares with.
void LookupKeystroke(benchmark::State& state) {
  suite::odbc::Connection connection = sessionConnection();
  for (auto _ : state) {
    suite::lookup::LookupQuery query(connection, kTable, kKey, kDescription, {}, login());
    suite::lookup::LookupDialog dialog(query, {});
    auto* view = dialog.findChild<QTableView*>();
    auto* search = dialog.findChild<QLineEdit*>();
    PaintWatch watch(view);
    dialog.show();
    watch.waitForPaint();
    bool reset = false;
    // Armed at the reset itself: the paint that shows the new rows may run in the same processEvents call.
    QObject::connect(&dialog.model(), &QAbstractItemModel::modelReset, [&] {
      reset = true;
      watch.arm();
    });
    watch.arm();
    QElapsedTimer clock;
    clock.start();
    QTest::keyClicks(search, kSearch);
    while (!reset) QApplication::processEvents(QEventLoop::AllEvents, 1);
    watch.waitForPaint();
    const double total = seconds(clock);
    state.SetIterationTime(total);
    state.counters["after_pause_s"] = total - suite::lookup::LookupDialog::kSearchDelayMs / 1000.0;
    state.counters["rows"] = double(dialog.model().rowCount());  // known so far: the count follows the rows
    // The count goes on in a thread of its own; it ends outside the timing, so that it weighs on no later
    // figure.
    while (!dialog.model().counted() && !dialog.model().error())
      QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
}

// The keystroke's floor: the same widgets taking the search's rows, read beforehand, in place of the first
// page's, until they are painted.
void KeystrokeFloor(benchmark::State& state) {
  suite::odbc::Connection connection = sessionConnection();
  const QList<QStringList> first = readPage(connection, kFirstPage);
  const QList<QStringList> found = readPage(connection, searchPage());
  for (auto _ : state) {
    FloorDialog floor(first);
    PaintWatch watch(floor.view());
    floor.dialog().show();
    watch.waitForPaint();
    watch.arm();
    QElapsedTimer clock;
    clock.start();
    floor.view()->setModel(modelOf(found, &floor.dialog()));
    floor.view()->setCurrentIndex(floor.view()->model()->index(0, 0));
    watch.waitForPaint();
    state.SetIterationTime(seconds(clock));
  }
}

// The raw ODBC API on a connection of its own, made once like the dialog's session.
class RawConnection {
 public:
  RawConnection() {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
    const QString dsn = bench::dataSource();
    if (!SQL_SUCCEEDED(SQLConnectW(dbc_,
                                   const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(dsn.utf16())),
                                   SQL_NTS, nullptr, 0, nullptr, 0))) {
      throw std::runtime_error("connect");
    }
  }
  ~RawConnection() {
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // One statement, its rows fetched as wide text; returns how many.
  int firstPage(const QString& sql) {
    SQLHSTMT stmt;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt);
    if (!SQL_SUCCEEDED(SQLExecDirectW(
            stmt, const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(sql.utf16())), SQL_NTS))) {
      throw std::runtime_error("execute");
    }
    SQLWCHAR key[64], description[64];
    SQLLEN keyLength, descriptionLength;
    SQLBindCol(stmt, 1, SQL_C_WCHAR, key, sizeof key, &keyLength);
    SQLBindCol(stmt, 2, SQL_C_WCHAR, description, sizeof description, &descriptionLength);
    int rows = 0;
    while (SQL_SUCCEEDED(SQLFetch(stmt))) ++rows;
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return rows;
  }

 private:
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
};

// The reference: one page of the query through the bare ODBC API, timed from execute to the last row.
void TimeRawPage(benchmark::State& state, const QString& sql) {
  RawConnection connection;
  connection.firstPage(kFirstPage);
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    const int rows = connection.firstPage(sql);
    state.SetIterationTime(seconds(clock));
    state.counters["rows"] = rows;
  }
}

void RawFirstPage(benchmark::State& state) {
  TimeRawPage(state, kFirstPage);
}

void RawSearchFirstPage(benchmark::State& state) {
  TimeRawPage(state, searchPage());
}

BENCHMARK(LookupOpen)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(LookupFirstOpen)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DialogFloor)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(RawFirstPage)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(LookupKeystroke)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(RawSearchFirstPage)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(KeystrokeFloor)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
