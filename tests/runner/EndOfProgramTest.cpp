// The end of the program while background work runs: a preview that is still making its pages and a lookup
// dialog whose count is still at the database, on every registered data source. The end cancels them, waits
// for them, and ends the process with its static destructors, which no job of ours outlives.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cstdio>
#include <cstdlib>

#include "RunnerTestSupport.h"
#include "odbc/DataSources.h"
#include "suite/jobs/CancelToken.h"
#include "suite/lookup/LookupDialog.h"
#include "suite/lookup/LookupModel.h"
#include "suite/lookup/LookupQuery.h"
#include "suite/platform/DesktopPlatform.h"
#include "suite/report_runner/preview/PreviewWindow.h"

using namespace runner_test;
using namespace Qt::StringLiterals;

namespace {

// A lookup source whose first page comes in a moment but whose count takes far longer than any test: every
// row passes a filter that costs the database some work (SQLite) or a sleep (PostgreSQL).
class SlowLookupSource {
 public:
  explicit SlowLookupSource(const dbtest::DataSource& source) : postgres_(source.label == "PostgreSQL") {
    if (postgres_) {
      writable_ = source.writable;
      suite::odbc::Connection db = suite::odbc::Connection::connect(writable_, {}, {}, 30);
      // The sleep names a column of the row, so that it is slept for every row, not once for the query.
      db.execute(
          u"CREATE OR REPLACE VIEW slow_lookup_end AS SELECT idarticulo, descripcion FROM ma_articulos a "
          u"WHERE (SELECT true FROM pg_sleep(0.005 + 0 * length(a.descripcion)))"_s);
    } else {
      const QString path = dir_.filePath(u"slow.db"_s);
      connectionString_ = u"DRIVER=%1;Database=%2"_s.arg(QStringLiteral(DALVEMO_SQLITE_ODBC_DRIVER), path);
      suite::odbc::Connection db = suite::odbc::Connection::connectWithString(connectionString_);
      db.execute(u"CREATE TABLE T (ID VARCHAR(10) PRIMARY KEY, NAME VARCHAR(40))"_s);
      db.execute(
          u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
          u"INSERT INTO T SELECT printf('%05d', i), 'row ' || i FROM n"_s);
      db.execute(
          u"CREATE VIEW SLOW_LOOKUP_END AS SELECT ID, NAME FROM T "
          u"WHERE (SELECT COUNT(*) FROM T AS O WHERE O.NAME <> T.NAME) >= 0"_s);
    }
  }
  ~SlowLookupSource() {
    if (postgres_) {
      suite::odbc::Connection::connect(writable_, {}, {}, 30)
          .execute(u"DROP VIEW IF EXISTS slow_lookup_end"_s);
    }
  }

  suite::odbc::Connection connect() const {
    return postgres_ ? suite::odbc::Connection::connect(writable_, {}, {}, 30)
                     : suite::odbc::Connection::connectWithString(connectionString_);
  }
  QString key() const { return postgres_ ? u"idarticulo"_s : u"ID"_s; }
  QString description() const { return postgres_ ? u"descripcion"_s : u"NAME"_s; }

 private:
  bool postgres_;
  QTemporaryDir dir_;
  QString writable_;
  QString connectionString_;
};

class EndOfProgram : public testing::TestWithParam<dbtest::DataSource> {
 protected:
  void SetUp() override {
    DBTEST_SKIP_UNLESS_REGISTERED(GetParam().readOnly);
    DBTEST_SKIP_UNLESS_REGISTERED(GetParam().writable);
    slow.emplace(GetParam());
  }
  std::optional<SlowLookupSource> slow;
};

TEST_P(EndOfProgram, WithAPreviewAndALookupCountRunningCancelsThemAndEndsWithTheStaticDestructors) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // Runs only when the process ends through exit(), after every job has returned.
        std::atexit([] { std::fputs("the static destructors ran\n", stderr); });

        // A preview held after page 2 until its job is cancelled.
        suite::report_runner::ReportRunner runner;
        runner.SetAppFolder(QStringLiteral(DALVEMO_SOURCE_DIR "/"));
        runner.SetDestination(runner.ScreenDestination());
        runner.setPageHook([](int page, const suite::jobs::CancelToken& token) {
          while (page >= 2 && !token.isCancelled()) QThread::msleep(2);
        });
        Request request;
        request.connection = dbtest::windowConnectionString(GetParam().readOnly);
        run(runner, request);

        // A lookup whose count is at the database.
        suite::odbc::Connection connection = slow->connect();
        suite::lookup::LookupQuery query(connection, u"slow_lookup_end"_s, slow->key(), slow->description(),
                                         {});
        suite::lookup::LookupDialog dialog(query, {});
        dialog.show();
        if (!dialog.model().isCounting()) std::fputs("no count was running\n", stderr);
        bool previewRunning = false;
        for (QWidget* w : QApplication::topLevelWidgets()) {
          if (auto* p = qobject_cast<suite::report_runner::PreviewWindow*>(w)) {
            previewRunning = p->pageCount() >= 1 && !p->isFinished();
          }
        }
        if (!previewRunning) std::fputs("no preview was running\n", stderr);

        suite::platform::DesktopPlatform().EndProgram(0);
      },
      testing::ExitedWithCode(0),
      testing::AllOf(testing::HasSubstr("the static destructors ran"),
                     testing::Not(testing::HasSubstr("no count was running")),
                     testing::Not(testing::HasSubstr("no preview was running"))));
}

INSTANTIATE_TEST_SUITE_P(, EndOfProgram, testing::ValuesIn(dbtest::dataSources()), dbtest::rowName);

}  // namespace
