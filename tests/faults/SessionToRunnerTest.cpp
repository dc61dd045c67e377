// The connection string that session start-up builds from the suite's command line ("DSN=...; UID=...;
// PWD=...") reaches the database through the report runner, on every data source: for PostgreSQL with the
// login's user and password, which the runner must hand to the driver as they are.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "odbc/DataSources.h"
#include "runner/RunnerTestSupport.h"
#include "session/ModGlobal.h"
#include "suite/data_session/DataSession.h"
#include "suite/odbc/Connection.h"
#include "suite/report_runner/ReportRunner.h"
#include "support/Doubles.h"

namespace {

using namespace Qt::StringLiterals;

class SessionToRunner : public ::testing::TestWithParam<dbtest::DataSource> {};

TEST_P(SessionToRunner, TheStartupConnectionStringRunsAReport) {
  const QString dataSource = GetParam().readOnly;
  DBTEST_SKIP_UNLESS_REGISTERED(dataSource);
  doubles::InstalledDoubles d;
  QStringList messages;
  components::Shared<components::DataSession>::Install(std::make_unique<suite::data_session::DataSession>(
      [&](const QString&, const QString& text) { messages << text; }));
  const dbtest::Login login = dbtest::login(dataSource);
  d.platform->commandLine = u"@Server=127.0.0.1; @DbName="_s + dataSource + u"; @Usuario="_s + login.user +
                            u"; @Password="_s + login.password + u"; @Menu=Stock;"_s;
  // Start-up logs in with the program's own time-out of a few seconds: the server has answered a login of the
  // test's own first, so that a loaded machine's slow first login is not taken for a fault of start-up.
  suite::odbc::Connection::connect(dataSource, {}, {}, dbtest::kLoginSeconds);

  ModGlobal::StartSession();

  ASSERT_TRUE(components::dataSession().IsConnected()) << dbtest::redacted(messages.join(u'\n'));
  EXPECT_TRUE(ModGlobal::SessionSettings.ConnectionString == dbtest::windowConnectionString(dataSource))
      << dbtest::redacted(ModGlobal::SessionSettings.ConnectionString);

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  suite::report_runner::ReportRunner runner;
  runner.SetAppFolder(QStringLiteral(DALVEMO_SOURCE_DIR "/"));
  runner.setPdfOutput(dir.filePath(u"report.pdf"_s));
  runner_test::Request r;
  r.connection = ModGlobal::SessionSettings.ConnectionString;
  r.criteria[1].From = u"BEB"_s;
  r.criteria[1].To = u"BEB9"_s;
  try {
    runner_test::run(runner, r);
  } catch (const runtime::RuntimeError& e) {
    FAIL() << e.number() << ": " << dbtest::redacted(e.description());
  }

  const QStringList expected = runner_test::firstColumn(runner_test::query(
      dataSource,
      u"SELECT IdArticulo FROM V_MA_ARTICULOS WHERE IdArticulo >= 'BEB' AND IdArticulo <= 'BEB9' "
      u"AND SUSPENDIDO = 0 ORDER BY IdArticulo"_s));
  ASSERT_FALSE(expected.isEmpty());
  EXPECT_EQ(runner_test::codesIn(runner_test::pdfText(dir.filePath(u"report.pdf"_s))), expected);

  // The data source holds the login too; a wrong password in the string must still be refused, or the runner
  // would not be handing the string's password to the server at all.
  if (login.password.isEmpty()) return;
  r.connection = u"DSN="_s + dataSource + u"; UID="_s + login.user + u"; PWD=not-the-password"_s;
  try {
    runner_test::run(runner, r);
    ADD_FAILURE() << "a wrong password connected";
  } catch (const runtime::RuntimeError& e) {
    EXPECT_EQ(e.number(), suite::report_runner::ReportRunner::kConnectionFailed);
    EXPECT_FALSE(e.description().contains(u"not-the-password"_s));
  }
}

INSTANTIATE_TEST_SUITE_P(EveryDataSource, SessionToRunner, ::testing::ValuesIn(dbtest::dataSources()),
                         dbtest::rowName);

}  // namespace
