// The fault table's cases of the data session and of start-up's settings: a read whose connection the server
// took away, a database locked by another connection, settings that are no valid value, INI files that are
// not regular files, and logins whose passwords hold the characters of a connection string. Each runs on the
// real data session, INI reader and report runner; the error prompt is answered by a script, since a user
// answers it after the world has changed (a lock released, the server started again).

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <tuple>

#include "FaultsSupport.h"
#include "odbc/DataSources.h"
#include "report_window/Dalvemo.h"
#include "runtime/Resources.h"
#include "session/ModGlobal.h"
#include "suite/data_session/DataSession.h"
#include "suite/data_session/DatabaseWait.h"
#include "suite/icons/Icons.h"
#include "suite/odbc/Connection.h"
#include "suite/odbc/Statement.h"
#include "suite/toolbar/ReportToolbar.h"
#include "suite/utility/FieldTools.h"
#include "suite/utility/IniReader.h"
#include "support/Doubles.h"
#include "support/WhenModal.h"

namespace {

using namespace Qt::StringLiterals;
using namespace faults_test;
using doubles::InstalledDoubles;
namespace prompt = components::prompt;

// The error prompt as a user answers it: each prompt is recorded, then answered by the next step of the
// script, which may change the world first. Abort when the script has run out.
class ScriptedPrompt final : public components::GeneralTools {
 public:
  struct Prompt {
    int number;
    QString description;
    QString context;
  };
  std::vector<Prompt> prompts;
  std::deque<std::function<int16_t()>> script;

  QString WithBackslash(const QString& folder) override { return folder + u'/'; }
  QVariant NullToText(const QVariant& value) override {
    return value.isNull() ? QVariant(QString()) : QVariant(value.toString());
  }
  QString RemoveText(const QString& text, const QVariant& toRemove, const QVariant&,
                     const QVariant&) override {
    return QString(text).remove(toRemove.toString());
  }
  int16_t ErrorPrompt(const runtime::RuntimeError& error, const QVariant&, const QVariant& context) override {
    prompts.push_back({error.number(), error.description(), context.toString()});
    if (script.empty()) return prompt::kAbort;
    const auto step = std::move(script.front());
    script.pop_front();
    return step();
  }
  void PrepareWindow(QWidget&, QVariant&) override {}
  void ApplyWindowSettings(QWidget&) override {}
  void ReleaseWindow(QWidget&) override {}
};

// Installed over the doubles' recording tools, which are then not used.
ScriptedPrompt& InstallScriptedPrompt() {
  auto owned = std::make_unique<ScriptedPrompt>();
  ScriptedPrompt& tools = *owned;
  components::Shared<components::GeneralTools>::Install(std::move(owned));
  return tools;
}

// The first column of the first row of a query on the connection.
QString FirstValue(suite::odbc::Connection& connection, const QString& sql) {
  suite::odbc::Statement statement(connection);
  statement.execute(sql);
  return statement.fetch() ? statement.value(0).toString() : QString();
}

// What the session's reads wait for a lock, as the database itself reports it.
QString LockWaitOf(suite::odbc::Connection& connection) {
  return FirstValue(connection,
                    connection.dbmsName() == u"SQLite"_s ? u"PRAGMA busy_timeout"_s : u"SHOW lock_timeout"_s);
}

// ---- the server lost while the session reads ----

class LostServerRead : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const QString reason = dbtest::unavailableReason(kOwnServer); !reason.isEmpty()) {
      GTEST_SKIP() << reason.toStdString();
    }
    ownServer("resume");
  }
  void TearDown() override {
    if (!IsSkipped()) ownServer("resume");
  }
};

// The server stops between two reads. The next read fails on the lost connection and prompts; a retry while
// the server is still down prompts again, since it cannot reach it; started again, the retry opens the
// connection anew, with the login the session was opened with (not what was set since), its command time-out
// and its lock wait, and reads the value.
TEST_F(LostServerRead, StoppedThenStartedAgainWhileThePromptWaitsTheRetryGetsTheValue) {
  const dbtest::Login login = dbtest::login(kOwnServer);
  InstalledDoubles d;
  RealSession real;
  ScriptedPrompt& prompts = InstallScriptedPrompt();
  real.session->SetDbName(kOwnServer);
  real.session->SetUsuario(login.user);
  real.session->SetPassword(login.password);
  real.session->Connect(0, dbtest::kLoginSeconds);
  ASSERT_TRUE(real.session->IsConnected()) << dbtest::redacted(real.messages.join(u'\n'));
  real.session->Connection().SetCommandTimeout(360);
  real.session->SetPassword(u"not-the-password"_s);
  ASSERT_EQ(ModGlobal::Cfg(u"PIVA"_s), u"21"_s);

  ownServer("pause");
  prompts.script = {[] { return prompt::kRetry; },
                    [] {
                      ownServer("resume");
                      return prompt::kRetry;
                    }};
  EXPECT_EQ(ModGlobal::Cfg(u"PIVA"_s), u"21"_s);

  ASSERT_EQ(prompts.prompts.size(), 2u) << "the lost connection, then the server still down";
  for (const auto& p : prompts.prompts) {
    EXPECT_EQ(p.context, u"Cfg"_s);
    EXPECT_EQ(p.number, runtime::errors::kProviderError);
    EXPECT_FALSE(p.description.contains(login.password));
  }
  EXPECT_EQ(real.session->Connection().CommandTimeout(), 360);
  EXPECT_EQ(suite::odbc::Statement(real.session->odbcConnection()).queryTimeout(), 360);
  EXPECT_EQ(LockWaitOf(real.session->odbcConnection()), u"1500ms"_s);
  EXPECT_TRUE(real.messages.isEmpty()) << "opening the connection again is no new session to announce";
}

// ---- a database that another connection holds locked ----

// Another connection holds the configuration table locked. The session's read gives up after its own lock
// wait, which reached the database, and prompts while the lock is still held; the lock released, the retry
// reads the value. The wait (1.5 s) is what brings the prompt within 2 s, where the data source's own wait
// (20 s for the demo's SQLite files) froze the window: it is checked as a setting, not timed.
// A connection of another program's that holds the database locked: on PostgreSQL the table, in a transaction
// left open; on SQLite the whole file, in an exclusive transaction. The caller ends the transaction to
// release it.
suite::odbc::Connection holdLocked(const QString& dataSource, bool postgres, const QString& table) {
  suite::odbc::Connection holder = suite::odbc::Connection::connect(dataSource, {}, {});
  if (postgres) {
    if (!SQL_SUCCEEDED(SQLSetConnectAttr(holder.handle(), SQL_ATTR_AUTOCOMMIT,
                                         reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0))) {
      throw std::runtime_error("autocommit could not be turned off");
    }
    holder.execute(u"LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE"_s.arg(table));
  } else {
    holder.execute(u"BEGIN EXCLUSIVE"_s);
  }
  return holder;
}

class LockedOwnDatabase : public ::testing::TestWithParam<dbtest::DataSource> {};

TEST_P(LockedOwnDatabase, TheReadPromptsWhileTheLockIsHeldAndTheRetryAfterItGetsTheValue) {
  const bool postgres = GetParam().label == "PostgreSQL";
  const QString dataSource = postgres ? kOwnServer + u"_TEST"_s : u"STOCK_FAULTS"_s;
  DBTEST_SKIP_UNLESS_REGISTERED(dataSource);
  if (postgres) ownServer("resume");  // in case a case that stops it stopped short of starting it again
  InstalledDoubles d;
  RealSession real;
  ScriptedPrompt& prompts = InstallScriptedPrompt();
  real.session->SetDbName(dataSource);
  real.session->Connect(0, dbtest::kLoginSeconds);
  ASSERT_TRUE(real.session->IsConnected()) << dbtest::redacted(real.messages.join(u'\n'));
  EXPECT_EQ(LockWaitOf(real.session->odbcConnection()), postgres ? u"1500ms"_s : u"1500"_s);

  suite::odbc::Connection holder = holdLocked(dataSource, postgres, u"TA_CONFIGURACION"_s);
  bool held = true;
  const auto release = [&] {
    if (!held) return;
    held = false;
    if (postgres) {
      SQLEndTran(SQL_HANDLE_DBC, holder.handle(), SQL_ROLLBACK);
    } else {
      holder.execute(u"ROLLBACK"_s);
    }
  };
  prompts.script = {[&] {
    EXPECT_TRUE(held);
    release();
    return prompt::kRetry;
  }};

  EXPECT_EQ(ModGlobal::Cfg(u"PIVA"_s), u"21"_s);
  release();

  ASSERT_EQ(prompts.prompts.size(), 1u);
  EXPECT_EQ(prompts.prompts[0].context, u"Cfg"_s);
  EXPECT_EQ(prompts.prompts[0].number, runtime::errors::kProviderError);
  EXPECT_TRUE(prompts.prompts[0].description.contains(postgres ? u"lock timeout"_s : u"locked"_s))
      << prompts.prompts[0].description.toStdString();
}

// Start-up while another connection already holds the database locked: connecting waits no longer for the
// lock than the session's reads do (SQLite's driver reads the schema as it connects, and this data source's
// own wait is ten minutes), and the first read prompts; the lock released, the retry reads the value.
TEST_P(LockedOwnDatabase, ConnectingWhileLockedWaitsNoLongerThanAReadAndTheFirstReadPrompts) {
  const bool postgres = GetParam().label == "PostgreSQL";
  const QString dataSource = postgres ? kOwnServer + u"_TEST"_s : u"STOCK_FAULTS"_s;
  DBTEST_SKIP_UNLESS_REGISTERED(dataSource);
  if (postgres) ownServer("resume");
  suite::odbc::Connection holder = holdLocked(dataSource, postgres, u"TA_CONFIGURACION"_s);
  InstalledDoubles d;
  RealSession real;
  ScriptedPrompt& prompts = InstallScriptedPrompt();
  real.session->SetDbName(dataSource);
  real.session->Connect(0, dbtest::kLoginSeconds);
  ASSERT_TRUE(real.session->IsConnected()) << dbtest::redacted(real.messages.join(u'\n'));

  prompts.script = {[&] {
    if (postgres) {
      SQLEndTran(SQL_HANDLE_DBC, holder.handle(), SQL_ROLLBACK);
    } else {
      holder.execute(u"ROLLBACK"_s);
    }
    return prompt::kRetry;
  }};
  EXPECT_EQ(ModGlobal::Cfg(u"PIVA"_s), u"21"_s);
  ASSERT_EQ(prompts.prompts.size(), 1u);
  EXPECT_EQ(prompts.prompts[0].context, u"Cfg"_s);
  EXPECT_EQ(LockWaitOf(real.session->odbcConnection()), postgres ? u"1500ms"_s : u"1500"_s);
}

INSTANTIATE_TEST_SUITE_P(Faults, LockedOwnDatabase, ::testing::ValuesIn(dbtest::dataSources()),
                         dbtest::rowName);

// ---- settings that are no valid value, INI files that are no files ----

struct SettingFault {
  const char* tag;
  std::function<void(const QString& path)> make;  // makes Kelvorn.INI at path
};

void PrintTo(const SettingFault& f, std::ostream* os) {
  *os << f.tag;
}

void WriteIni(const QString& path, const QByteArray& bytes) {
  Write(path, bytes);
}

class SettingFaults : public ::testing::TestWithParam<std::tuple<dbtest::DataSource, SettingFault>> {
 protected:
  static void SetUpTestSuite() { suite::icons::initIcons(); }
};

// Start-up on the real INI reader and the real data session: the session opens, start-up runs to its end (the
// titles come from the configuration table), the toolbar style is the default 1 and the window gets the
// default icon, or keeps its own for a name of no icon. None of these faults stops the session from opening.
TEST_P(SettingFaults, TakeTheDefaultsAndTheSessionOpens) {
  const auto& [source, fault] = GetParam();
  DBTEST_SKIP_UNLESS_REGISTERED(source.readOnly);
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  fault.make(dir.filePath(u"Kelvorn.INI"_s));
  InstalledDoubles d;
  RealSession real;
  components::Shared<components::IniReader>::Install(
      std::make_unique<suite::utility::IniReader>(QStringList{dir.path()}));
  d.platform->commandLine = CommandLineFor(source.readOnly, dbtest::login(source.readOnly));

  ModGlobal::StartSession();

  EXPECT_TRUE(real.session->IsConnected()) << dbtest::redacted(real.messages.join(u'\n'));
  EXPECT_EQ(ModGlobal::ToolbarStyle, 1.0);
  EXPECT_EQ(ModGlobal::CustomersTitle, u"Clientes"_s) << "start-up stopped before its end";

  QWidget window;
  auto* toolbar = new suite::toolbar::ReportToolbar(&window);
  toolbar->setObjectName(u"TBarRep1"_s);
  window.setWindowIcon(runtime::LoadResPicture(u"CLIENTES"_s, runtime::kResourceIcon));
  ModGlobal::DressForm(window);
  const auto picture = [](const QIcon& icon) { return icon.pixmap(QSize(32, 32)).toImage(); };
  // A name of no icon leaves the window's icon as it was; every other fault gives the default.
  const QString expected = std::string_view(fault.tag) == "IconNameOfNoIcon" ? u"CLIENTES"_s : u"ICONZEL"_s;
  EXPECT_EQ(picture(window.windowIcon()), picture(runtime::LoadResPicture(expected, runtime::kResourceIcon)));
  EXPECT_EQ(toolbar->StyleBar().toDouble(), 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SettingFaults,
    ::testing::Combine(
        ::testing::ValuesIn(dbtest::dataSources()),
        ::testing::Values(
            SettingFault{
                "ToolbarStyleOfMoreThan32Bits",
                [](const QString& p) { WriteIni(p, "[CAJA1|ANA]\nFlatToolbars = &HFFFFFFFFFFFF\n"); }},
            SettingFault{"ToolbarStyleBeyondADouble",
                         [](const QString& p) { WriteIni(p, "[CAJA1|ANA]\nFlatToolbars = 1e999\n"); }},
            SettingFault{"IconNameOfNoIcon",
                         [](const QString& p) { WriteIni(p, "[Iconos]\nIconoDelSistema = NOEXISTE\n"); }},
            SettingFault{
                "IniIsAFifoThatNoOneWrites",
                [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); }},
            SettingFault{"IniIsALinkToADevice",
                         [](const QString& p) { ASSERT_TRUE(QFile::link(u"/dev/zero"_s, p)); }},
            SettingFault{"IniIsAFolder", [](const QString& p) { ASSERT_TRUE(QDir().mkpath(p)); }})),
    [](const auto& info) { return std::get<0>(info.param).label + "_" + std::get<1>(info.param).tag; });

// ---- logins whose passwords hold the characters of a connection string ----

// The own server's login with another password for as long as a case needs it: the login changes its own
// password, and the one of the odbc.ini is put back however the case ends.
class PasswordChange {
 public:
  PasswordChange(QString dataSource, dbtest::Login login, const QString& password)
      : dataSource_(std::move(dataSource)), login_(std::move(login)), current_(login_.password) {
    set(password);
  }
  ~PasswordChange() {
    try {
      set(login_.password);
    } catch (const std::exception&) {
      ADD_FAILURE() << "the own server's password could not be put back";
    }
  }
  PasswordChange(const PasswordChange&) = delete;
  PasswordChange& operator=(const PasswordChange&) = delete;

 private:
  void set(const QString& password) {
    suite::odbc::Connection connection = suite::odbc::Connection::connect(dataSource_, login_.user, current_);
    QString literal = password;
    literal.replace(u'\'', u"''"_s);
    connection.execute(u"ALTER ROLE "_s + connection.quoteIdentifier(login_.user) + u" PASSWORD '"_s +
                       literal + u"'"_s);
    current_ = password;
  }

  QString dataSource_;
  dbtest::Login login_;
  QString current_;
};

struct Password {
  const char* tag;
  QString text;
};

void PrintTo(const Password& p, std::ostream* os) {
  *os << p.tag;  // never the password itself
}

class OwnServerLogins : public ::testing::TestWithParam<std::tuple<dbtest::DataSource, Password>> {};

// The session opens with the password; start-up, finding it open, writes the window's connection string from
// the session's values without quoting; the runner reads it back and connects with exactly that login, so the
// report runs. On PostgreSQL the server checks the password; SQLite takes any, and the case shows that the
// runner refuses none of these characters.
TEST_P(OwnServerLogins, TheReportConnectsWithTheSessionsLoginAsItIs) {
  const auto& [source, password] = GetParam();
  const bool postgres = source.label == "PostgreSQL";
  const QString dataSource = postgres ? kOwnServer : source.readOnly;
  DBTEST_SKIP_UNLESS_REGISTERED(dataSource);
  if (postgres) ownServer("resume");  // in case a case that stops it stopped short of starting it again
  const dbtest::Login login = dbtest::login(dataSource);
  std::optional<PasswordChange> change;
  if (postgres) change.emplace(dataSource, login, password.text);
  InstalledDoubles d;
  RealSession real;
  real.session->SetDbName(dataSource);
  real.session->SetUsuario(login.user);
  real.session->SetPassword(password.text);
  real.session->Connect(0, dbtest::kLoginSeconds);
  ASSERT_TRUE(real.session->IsConnected()) << "the session did not open with the password";

  ModGlobal::StartSession();
  EXPECT_TRUE(ModGlobal::SessionSettings.ConnectionString ==
              u"DSN="_s + dataSource + u"; UID="_s + login.user + u"; PWD="_s + password.text)
      << "the window's connection string is not the session's values as they are";

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  RealRunner runner(dir);
  runner_test::Request r;
  r.connection = ModGlobal::SessionSettings.ConnectionString;
  r.criteria[1].From = u"BEB"_s;
  r.criteria[1].To = u"BEB9"_s;
  RequestReport(*runner.runner, r);
  ASSERT_TRUE(d.platform->messages.empty())
      << "the report failed with error " << d.platform->messages[0].first;
  EXPECT_TRUE(runner_test::pdfText(runner.pdf).contains(u"Planilla de control de inventario"_s));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, OwnServerLogins,
    ::testing::Combine(::testing::ValuesIn(dbtest::dataSources()),
                       ::testing::Values(Password{"BraceFirst", u"{abc"_s}, Password{"BraceLast", u"abc}"_s},
                                         Password{"BracesTheWrongWayRound", u"}x{"_s},
                                         Password{"SemicolonsAndTheWindowsOwnKeys", u"a;b; UID=x; PWD=y"_s},
                                         Password{"BlanksAtTheEnds", u" a b "_s},
                                         Password{"BeyondAscii", u"contraseña🔑€"_s},
                                         Password{"UrlEncodingSigns", u"a+b%41"_s},
                                         Password{"EqualsSigns", u"=x="_s},
                                         Password{"Apostrophe", u"it's"_s})),
    [](const auto& info) { return std::get<0>(info.param).label + "_" + std::get<1>(info.param).tag; });

}  // namespace

namespace {

// ---- the lookup over a lost server and a locked database ----

// The real window over the real data session, its lookup's retry prompt answered by a script that may change
// the world first (start the server again, release a lock); Enter on the lookup dialog picks its first row.
struct LookupWindow {
  explicit LookupWindow(const QString& dataSource) {
    const dbtest::Login login = dbtest::login(dataSource);
    real.session->SetDbName(dataSource);
    real.session->SetUsuario(login.user);
    real.session->SetPassword(login.password);
    real.session->Connect(0, dbtest::kLoginSeconds);
    EXPECT_TRUE(real.session->IsConnected()) << dbtest::redacted(real.messages.join(u'\n'));
    real.session->setAskRetry([this](const QString& text, const QString& detail) {
      prompts << text;
      EXPECT_FALSE(text.contains(u"no existe"_s)) << text.toStdString();
      details << detail;
      if (answers.empty()) return false;
      const auto answer = std::move(answers.front());
      answers.pop_front();
      return answer();
    });
    components::Shared<components::FieldTools>::Install(std::make_unique<suite::utility::FieldTools>());
    components::TBarRep::SetFactory(
        [](QWidget* parent) { return new suite::toolbar::ReportToolbar(parent); });
    window = std::make_unique<Dalvemo>();
    password = login.password;
  }
  ~LookupWindow() {
    window.reset();
    components::TBarRep::SetFactory({});
    components::Shared<components::FieldTools>::Reset();
  }
  // The article-code "from" field's lookup through the toolbar, with the criteria typed before it.
  void lookUp(bool expectDialog) {
    window->txtFields(0).setText(u"BEB"_s);
    window->txtFields(1).setText(u"BEB9"_s);
    window->txtFields(4).setText(u"Tornillo"_s);
    if (expectDialog) support::whenModal([](QWidget& dialog) { QTest::keyClick(&dialog, Qt::Key_Return); });
    window->CampoActual = 0;
    emit window->TBarRep1->ButtonClick(u"CONSULTAR"_s);
  }
  void expectCriteriaAsTyped() const {
    EXPECT_EQ(window->txtFields(0).text(), u"BEB"_s);
    EXPECT_EQ(window->txtFields(1).text(), u"BEB9"_s);
    EXPECT_EQ(window->txtFields(4).text(), u"Tornillo"_s);
  }

  InstalledDoubles d;
  RealSession real;
  std::unique_ptr<Dalvemo> window;
  QStringList prompts, details;
  std::deque<std::function<bool()>> answers;
  QString password;
};

// The server stops, then starts again. At the first lookup after it is back, the lost connection is opened
// again with the session's login before the rows are read: no prompt. Stopped, the lookup asks, in Spanish,
// saying that the link is lost; Cancelar leaves the window and its typed criteria as they were and nothing
// ends; Reintentar once the server is back brings the rows, and Enter writes the first key into the field.
TEST_F(LostServerRead, TheLookupReconnectsAndItsRetryBringsTheRowsItsCancelKeepsTheWindow) {
  LookupWindow w(kOwnServer);
  ownServer("pause");
  ownServer("resume");
  w.lookUp(true);
  EXPECT_TRUE(w.prompts.isEmpty()) << w.prompts.join(u'\n').toStdString();
  EXPECT_TRUE(w.window->txtFields(0).text().startsWith(u"A"_s)) << "the first key of the lookup";

  ownServer("pause");
  w.lookUp(false);
  ASSERT_EQ(w.prompts.size(), 1);
  EXPECT_TRUE(w.prompts[0].contains(u"Se perdió la conexión"_s)) << w.prompts[0].toStdString();
  EXPECT_TRUE(w.prompts[0].contains(kOwnServer));
  w.expectCriteriaAsTyped();
  EXPECT_EQ(w.d.platform->endedWith, std::nullopt);
  EXPECT_TRUE(w.d.platform->messages.empty());

  w.prompts.clear();
  w.answers = {[] { return true; },  // still down: asks again
               [] {
                 ownServer("resume");
                 return true;
               }};
  w.lookUp(true);
  EXPECT_EQ(w.prompts.size(), 2);
  EXPECT_TRUE(w.window->txtFields(0).text().startsWith(u"A"_s)) << "the retry brought the rows";
  EXPECT_EQ(w.d.platform->endedWith, std::nullopt);
  for (const QString& text : w.prompts + w.details) EXPECT_FALSE(text.contains(w.password));
}

// Another connection holds the database locked: the lookup asks, saying that the database is locked (never
// that the table is missing); Cancelar keeps the window and its criteria; Reintentar after the lock is
// released brings the rows.
TEST_P(LockedOwnDatabase, TheLookupSaysItIsLockedAndItsRetryAfterTheLockBringsTheRows) {
  const bool postgres = GetParam().label == "PostgreSQL";
  const QString dataSource = postgres ? kOwnServer + u"_TEST"_s : u"STOCK_FAULTS"_s;
  DBTEST_SKIP_UNLESS_REGISTERED(dataSource);
  if (postgres) ownServer("resume");
  LookupWindow w(dataSource);

  suite::odbc::Connection holder = holdLocked(dataSource, postgres, u"MA_ARTICULOS"_s);
  const auto release = [&] {
    if (postgres) {
      SQLEndTran(SQL_HANDLE_DBC, holder.handle(), SQL_ROLLBACK);
    } else {
      holder.execute(u"ROLLBACK"_s);
    }
  };

  w.lookUp(false);
  ASSERT_EQ(w.prompts.size(), 1) << (w.d.platform->messages.empty()
                                         ? std::string()
                                         : w.d.platform->messages[0].second.toStdString());
  EXPECT_TRUE(w.prompts[0].contains(u"está bloqueada"_s)) << w.prompts[0].toStdString();
  w.expectCriteriaAsTyped();
  EXPECT_EQ(w.d.platform->endedWith, std::nullopt);
  EXPECT_TRUE(w.d.platform->messages.empty());

  w.prompts.clear();
  w.answers = {[&] {
    release();
    return true;
  }};
  w.lookUp(true);
  EXPECT_EQ(w.prompts.size(), 1);
  EXPECT_TRUE(w.window->txtFields(0).text().startsWith(u"A"_s)) << "the retry brought the rows";
  EXPECT_EQ(w.d.platform->endedWith, std::nullopt);
}

}  // namespace

namespace {

// ---- waiting for the database ----

// The notice, shown at once, says what is awaited; Cancelar cancels the work's token, whose canceller is what
// ends a driver's call, and the wait returns once the work has returned, saying it was cancelled; a failure
// of the work reaches the caller.
TEST(DatabaseWait, TellsTheWaitAndItsCancelStopsTheWork) {
  using suite::data_session::DatabaseWait;
  DatabaseWait::setNoticeDelay(std::chrono::milliseconds(0));
  QStringList told;
  DatabaseWait::setOnNotice([&](QWidget& notice) {
    for (const QLabel* label : notice.findChildren<QLabel*>()) told << label->text();
    EXPECT_TRUE(notice.isModal());
    QTimer::singleShot(0, notice.findChild<QPushButton*>(u"cancelButton"_s), &QPushButton::click);
  });
  const auto reset = qScopeGuard([] {
    DatabaseWait::setNoticeDelay(DatabaseWait::kNoticeDelay);
    DatabaseWait::setOnNotice({});
  });

  std::atomic_bool stopped = false;
  const bool cancelled =
      DatabaseWait(u"Esperando la base de datos \"STOCK\"…"_s)
          .run([&](const suite::jobs::CancelToken& token) {
            std::mutex mutex;
            std::condition_variable wake;
            const auto stop = token.onCancel([&] {
              const std::lock_guard lock(mutex);
              stopped = true;
              wake.notify_all();
            });
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return stopped.load(); });  // a call that only its canceller ends
          });
  EXPECT_TRUE(cancelled);
  EXPECT_TRUE(stopped);
  EXPECT_EQ(told, QStringList{u"Esperando la base de datos \"STOCK\"…"_s});
  for (QWidget* w : QApplication::topLevelWidgets()) {
    EXPECT_FALSE(w->objectName() == u"DatabaseWait"_s && w->isVisible()) << "the notice is still shown";
  }

  DatabaseWait::setOnNotice({});
  EXPECT_THROW(
      DatabaseWait(u"x"_s).run([](const suite::jobs::CancelToken&) { throw std::runtime_error("no"); }),
      std::runtime_error);
}

// Start-up while another connection holds the database locked: the session's connect and reads say that they
// wait for the database, each in a notice of its own; Cancelar at the connect leaves the session closed and
// start-up ends the program without a message, as for no session at all.
TEST_P(LockedOwnDatabase, StartupSaysItWaitsForTheDatabaseAndItsCancelEndsTheProgramQuietly) {
  using suite::data_session::DatabaseWait;
  const bool postgres = GetParam().label == "PostgreSQL";
  const QString dataSource = postgres ? kOwnServer + u"_TEST"_s : u"STOCK_FAULTS"_s;
  DBTEST_SKIP_UNLESS_REGISTERED(dataSource);
  if (postgres) ownServer("resume");
  suite::odbc::Connection holder = holdLocked(dataSource, postgres, u"TA_CONFIGURACION"_s);
  DatabaseWait::setNoticeDelay(std::chrono::milliseconds(0));
  const auto reset = qScopeGuard([] {
    DatabaseWait::setNoticeDelay(DatabaseWait::kNoticeDelay);
    DatabaseWait::setOnNotice({});
  });
  const QString waiting = u"Esperando la base de datos \""_s + dataSource + u"\"…"_s;

  // Waited for, then asked about: a notice for the connect and one for the first read, whose lock prompts.
  {
    InstalledDoubles d;
    RealSession real;
    ScriptedPrompt& prompts = InstallScriptedPrompt();
    QStringList told;
    DatabaseWait::setOnNotice(
        [&](QWidget& notice) { told << notice.findChild<QLabel*>(u"waitLabel"_s)->text(); });
    real.session->SetDbName(dataSource);
    real.session->Connect(0, dbtest::kLoginSeconds);
    ASSERT_TRUE(real.session->IsConnected());
    EXPECT_EQ(ModGlobal::Cfg(u"PIVA"_s), QString()) << "abort gives empty text";
    ASSERT_EQ(prompts.prompts.size(), 1u);
    EXPECT_EQ(told, (QStringList{waiting, waiting}));
  }

  // Cancelar at the connect.
  InstalledDoubles d;
  RealSession real;
  d.platform->commandLine = CommandLineFor(dataSource, dbtest::login(dataSource));
  DatabaseWait::setOnNotice(
      [](QWidget& notice) { notice.findChild<QPushButton*>(u"cancelButton"_s)->click(); });
  std::optional<int> ended;
  try {
    ModGlobal::StartSession();
  } catch (const doubles::ProgramEnded& e) {
    ended = e.exitCode;
  }
  EXPECT_EQ(ended, ModGlobal::kExitNoSession);
  EXPECT_FALSE(real.session->IsConnected());
  EXPECT_TRUE(real.messages.isEmpty()) << "a cancel is no failure to announce";
  EXPECT_TRUE(d.platform->messages.empty());
  if (postgres) {
    SQLEndTran(SQL_HANDLE_DBC, holder.handle(), SQL_ROLLBACK);
  } else {
    holder.execute(u"ROLLBACK"_s);
  }
}

}  // namespace
