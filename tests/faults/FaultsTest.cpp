// The fault table: each fault produced for real in the component whose fault it is (the data session, the
// ODBC driver manager and drivers, the PostgreSQL server, the report runner, the INI reader), ending the way
// the program's rules say, with a message that names the problem and never the password. The recording
// doubles stand in only where a prompt must be answered or the program's end must be seen without the test
// ending.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <memory>

#include "FaultsSupport.h"
#include "app/Startup.h"
#include "odbc/DataSources.h"
#include "report_window/Dalvemo.h"
#include "report_window/HandlerGuard.h"
#include "runner/RunnerTestSupport.h"
#include "runtime/Resources.h"
#include "session/ModGlobal.h"
#include "suite/data_session/DataSession.h"
#include "suite/icons/Icons.h"
#include "suite/odbc/Connection.h"
#include "suite/report_runner/ReportRunner.h"
#include "suite/toolbar/ReportToolbar.h"
#include "suite/utility/FieldTools.h"
#include "suite/utility/IniReader.h"
#include "support/Doubles.h"

namespace {

using namespace Qt::StringLiterals;
using doubles::InstalledDoubles;
using doubles::ProgramEnded;
namespace prompt = components::prompt;
using namespace faults_test;

// ---- the server lost: at start, between two reports ----

class LostServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const QString reason = dbtest::unavailableReason(kOwnServer); !reason.isEmpty()) {
      GTEST_SKIP() << reason.toStdString();
    }
    ASSERT_TRUE(dir.isValid());
    ownServer("resume");  // in case an earlier case stopped short of starting it again
  }
  void TearDown() override {
    if (!IsSkipped()) ownServer("resume");
  }

  QTemporaryDir dir;
  InstalledDoubles d;
};

// Start-up on a data source whose server cannot be reached: the program ends with the data session's message,
// which names the data source, the user and the server and never the password; start-up adds none of its own.
void ExpectEndsWithTheDataSessionsMessage(InstalledDoubles& d, RealSession& real, const QString& dataSource,
                                          const dbtest::Login& login) {
  std::optional<int> ended;
  try {
    ModGlobal::StartSession();
  } catch (const ProgramEnded& e) {
    ended = e.exitCode;
  }

  EXPECT_EQ(ended, ModGlobal::kExitNoSession);
  EXPECT_FALSE(real.session->IsConnected());
  EXPECT_TRUE(d.platform->messages.empty()) << "start-up shows no message of its own";
  ASSERT_EQ(real.messages.size(), 1);
  const QString message = real.messages[0];
  EXPECT_TRUE(message.contains(dataSource)) << dbtest::redacted(message);
  EXPECT_TRUE(message.contains(login.user)) << dbtest::redacted(message);
  EXPECT_TRUE(message.contains(u"127.0.0.1"_s)) << dbtest::redacted(message);
  EXPECT_FALSE(message.contains(login.password));
  EXPECT_TRUE(ModGlobal::SessionSettings.ConnectionString.isEmpty());
}

TEST_F(LostServer, StoppedAtStartEndsTheProgramWithTheDataSessionsMessageOnly) {
  const dbtest::Login login = dbtest::login(kOwnServer);
  ASSERT_FALSE(login.password.isEmpty());
  RealSession real;
  d.platform->commandLine = CommandLineFor(kOwnServer, login);
  ownServer("pause");
  ExpectEndsWithTheDataSessionsMessage(d, real, kOwnServer, login);
}

TEST(ServerDownAtStart, AWrongPortEndsTheProgramWithTheDataSessionsMessageOnly) {
  const QString dataSource = u"STOCK_PG_NOWHERE"_s;
  DBTEST_SKIP_UNLESS_REGISTERED(dataSource);
  InstalledDoubles d;
  RealSession real;
  const dbtest::Login login{u"ana"_s, u"Secreto-Ñandú-42"_s};
  d.platform->commandLine = CommandLineFor(dataSource, login);
  ExpectEndsWithTheDataSessionsMessage(d, real, dataSource, login);
}

TEST_F(LostServer, StoppedBetweenTwoReportsTheSecondEndsTheProgramWithTheRunnersMessage) {
  const dbtest::Login login = dbtest::login(kOwnServer);
  RealRunner real(dir);
  runner_test::Request r;
  r.connection = dbtest::windowConnectionString(kOwnServer);
  r.criteria[1].From = u"BEB"_s;
  r.criteria[1].To = u"BEB9"_s;

  RequestReport(*real.runner, r);
  ASSERT_TRUE(d.platform->messages.empty()) << dbtest::redacted(d.platform->messages[0].second);
  EXPECT_TRUE(runner_test::pdfText(real.pdf).contains(u"Planilla de control de inventario"_s));

  ownServer("pause");
  RequestReport(*real.runner, r);

  ASSERT_EQ(d.platform->messages.size(), 1);
  const auto& [number, description] = d.platform->messages[0];
  EXPECT_EQ(number, suite::report_runner::ReportRunner::kConnectionFailed);
  EXPECT_TRUE(description.contains(u"No se pudo conectar"_s)) << dbtest::redacted(description);
  EXPECT_FALSE(description.contains(login.password));
  EXPECT_EQ(d.platform->endedWith, 1);
}

// The same through the real window: the toolbar's screen button twice, the server stopped in between. The
// second request's reads on the data session fail first, each prompting (abort: empty text), so the runner is
// handed no report file; its error reaches the window's message box and the program ends. The box names the
// missing report file; the lost server shows in the prompts before it.
TEST_F(LostServer, StoppedBetweenTwoToolbarRequestsTheWindowPromptsThenEnds) {
  const dbtest::Login login = dbtest::login(kOwnServer);
  RealSession session;
  session.session->SetDbName(kOwnServer);
  session.session->SetUsuario(login.user);
  session.session->SetPassword(login.password);
  session.session->Connect(0, dbtest::kLoginSeconds);
  ASSERT_TRUE(session.session->IsConnected());
  RealRunner real(dir);
  components::Shared<components::FieldTools>::Install(std::make_unique<suite::utility::FieldTools>());
  components::TBarRep::SetFactory([](QWidget* parent) { return new suite::toolbar::ReportToolbar(parent); });
  d.platform->executableFolder = QStringLiteral(DALVEMO_SOURCE_DIR);  // start-up gives it to the runner
  auto window = std::make_unique<Dalvemo>();
  ASSERT_EQ(window->frmCodigo->title(), u"Artículos"_s);

  emit window->TBarRep1->ButtonClick(u"PANTALLA"_s);
  ASSERT_TRUE(d.platform->messages.empty()) << dbtest::redacted(d.platform->messages[0].second);
  EXPECT_TRUE(runner_test::pdfText(real.pdf).contains(u"Planilla de control de inventario"_s));

  ownServer("pause");
  emit window->TBarRep1->ButtonClick(u"PANTALLA"_s);

  std::vector<QString> contexts;
  for (const auto& p : d.tools->prompts) {
    contexts.push_back(p.context);
    EXPECT_EQ(p.number, runtime::errors::kProviderError);
    EXPECT_FALSE(p.description.contains(login.password));
  }
  EXPECT_EQ(contexts, (std::vector<QString>{u"Cfg"_s, u"NombreReporte$"_s}));
  ASSERT_EQ(d.platform->messages.size(), 1);
  EXPECT_EQ(d.platform->messages[0].first, suite::report_runner::ReportRunner::kReportNotFound);
  EXPECT_FALSE(d.platform->messages[0].second.contains(login.password));
  EXPECT_EQ(d.platform->endedWith, 1);

  window.reset();
  components::TBarRep::SetFactory({});
  components::Shared<components::FieldTools>::Reset();
}

// The runner connects afresh for every report, so a server that is back serves the next one. The data
// session's connection died with the server: its next read fails and prompts once, and the retry opens the
// connection again with the session's login and gets the value.
TEST_F(LostServer, RestartedBetweenTwoReportsTheRunnerGoesOnAndTheSessionsRetryGetsTheValue) {
  const dbtest::Login login = dbtest::login(kOwnServer);
  RealSession session;
  session.session->SetDbName(kOwnServer);
  session.session->Connect(0, dbtest::kLoginSeconds);
  ASSERT_TRUE(session.session->IsConnected());
  ASSERT_EQ(ModGlobal::Cfg(u"PIVA"_s), u"21"_s);
  RealRunner real(dir);
  runner_test::Request r;
  r.connection = dbtest::windowConnectionString(kOwnServer);
  r.criteria[1].From = u"BEB"_s;
  r.criteria[1].To = u"BEB9"_s;
  RequestReport(*real.runner, r);

  ownServer("pause");
  ownServer("resume");

  RequestReport(*real.runner, r);
  EXPECT_TRUE(d.platform->messages.empty()) << dbtest::redacted(d.platform->messages[0].second);
  EXPECT_TRUE(runner_test::pdfText(real.pdf).contains(u"Planilla de control de inventario"_s));

  d.tools->promptAnswers = {prompt::kRetry, prompt::kAbort};
  EXPECT_EQ(ModGlobal::Cfg(u"PIVA"_s), u"21"_s);
  ASSERT_EQ(d.tools->prompts.size(), 1u) << "the retry read the value";
  EXPECT_EQ(d.tools->prompts[0].context, u"Cfg"_s);
  EXPECT_EQ(d.tools->prompts[0].number, runtime::errors::kProviderError);
  EXPECT_FALSE(d.tools->prompts[0].description.contains(login.password));
  EXPECT_EQ(ModGlobal::Cfg(u"NOMBRE"_s), u"Ferretería Los Andes S.A."_s) << "the session goes on";
}

// ---- database faults on every data source ----

// What every database case works with: the real data session on the row's data source, a folder for the
// runner's PDF, and the doubles that answer prompts and see the program end.
struct DatabaseCase {
  explicit DatabaseCase(const dbtest::DataSource& row) : source(row), postgres(row.label == "PostgreSQL") {}
  suite::data_session::DataSession& connect(const QString& dataSource) {
    real.emplace();
    real->session->SetDbName(dataSource);
    real->session->Connect(0, dbtest::kLoginSeconds);
    EXPECT_TRUE(real->session->IsConnected()) << dbtest::redacted(real->messages.join(u'\n'));
    return *real->session;
  }
  suite::odbc::Connection& db() { return real->session->odbcConnection(); }

  dbtest::DataSource source;
  bool postgres;
  QTemporaryDir dir;
  InstalledDoubles d;
  std::optional<RealSession> real;
};

class DatabaseFaults : public ::testing::TestWithParam<dbtest::DataSource> {};

// SQLite: a database without tables; PostgreSQL: a search path that finds none of the demo tables.
TEST_P(DatabaseFaults, MissingConfigurationTablePromptsWithCfgAndAbortGivesEmptyText) {
  DatabaseCase c(GetParam());
  const QString dataSource = c.postgres ? c.source.writable : u"STOCK_EMPTY"_s;
  DBTEST_SKIP_UNLESS_REGISTERED(dataSource);
  c.connect(dataSource);
  if (c.postgres) c.db().execute(u"SET search_path TO no_such_schema"_s);

  c.d.tools->promptAnswers = {prompt::kRetry, prompt::kAbort};
  EXPECT_EQ(ModGlobal::Cfg(u"NOMBRE"_s), QString());
  ASSERT_EQ(c.d.tools->prompts.size(), 2u) << "retry runs the query again, abort ends the read";
  for (const auto& p : c.d.tools->prompts) {
    EXPECT_EQ(p.context, u"Cfg"_s);
    EXPECT_EQ(p.number, runtime::errors::kProviderError);
    EXPECT_TRUE(p.description.contains(u"TA_CONFIGURACION"_s, Qt::CaseInsensitive))
        << p.description.toStdString();
  }

  // Ignoring every prompt goes through the remaining steps, each failing on the record set that never opened,
  // and still gives empty text: the no-row blank is not taken.
  c.d.tools->prompts.clear();
  c.d.tools->promptAnswers = {prompt::kIgnore, prompt::kIgnore, prompt::kIgnore, prompt::kIgnore};
  EXPECT_EQ(ModGlobal::Cfg(u"NOMBRE"_s), QString());
  EXPECT_GE(c.d.tools->prompts.size(), 1u);
  for (const auto& p : c.d.tools->prompts) EXPECT_EQ(p.context, u"Cfg"_s);
}

// The same fault as the window meets it at load: every configuration read prompts with "Cfg", abort gives
// empty text, and the window still opens, its article-code frame titled "Código"; nothing ends the program.
TEST_P(DatabaseFaults, MissingConfigurationTableTheWindowStillOpens) {
  DatabaseCase c(GetParam());
  const QString dataSource = c.postgres ? c.source.writable : u"STOCK_EMPTY"_s;
  DBTEST_SKIP_UNLESS_REGISTERED(dataSource);
  c.connect(dataSource);  // already open: start-up uses the session as it is
  if (c.postgres) c.db().execute(u"SET search_path TO no_such_schema"_s);
  components::TBarRep::SetFactory([](QWidget* parent) { return new suite::toolbar::ReportToolbar(parent); });

  auto window = std::make_unique<Dalvemo>();

  EXPECT_EQ(window->frmCodigo->title(), u"Código"_s);
  EXPECT_EQ(c.d.platform->endedWith, std::nullopt);
  EXPECT_TRUE(c.d.platform->messages.empty());
  ASSERT_EQ(c.d.tools->prompts.size(), 4u) << "three reads of start-up, one of the load handler";
  for (const auto& p : c.d.tools->prompts) EXPECT_EQ(p.context, u"Cfg"_s);
  window.reset();
  components::TBarRep::SetFactory({});
}

// Text beyond ASCII (accents, ñ, signs, characters outside the basic plane) in every input and in the data,
// through the real ODBC path: the configuration and report-file reads, the runner's criteria and its PDF.
// The article goes into databases of the fault tests' own, since other tests count the shared ones' articles.
TEST_P(DatabaseFaults, NonAsciiTextGoesThroughUnchangedOwnDatabase) {
  DatabaseCase c(GetParam());
  c.source.writable = c.postgres ? kOwnServer + u"_TEST"_s : u"STOCK_FAULTS"_s;
  DBTEST_SKIP_UNLESS_REGISTERED(c.source.writable);
  if (c.postgres) ownServer("resume");  // in case a case that stops it stopped short of starting it again
  c.connect(c.source.writable);
  const QString key = dbtest::uniqueKey(u"Ñ"_s);  // 14 characters: fits every key column
  const QString value = u"Ferretería «Ñandú» – café ☕ 📦"_s;
  const QString file = u"reports/Informe ñandú 📦.rep"_s;
  const QString code = u"Ñ📦"_s + key.right(12);
  const QString description = u"Pinturería Ñandú – acción"_s;
  c.db().execute(u"INSERT INTO TA_CONFIGURACION (CLAVE, Valor) VALUES (?, ?)"_s, {key, value});
  c.db().execute(u"INSERT INTO TA_REPORTES (NOMBRE, Archivo) VALUES (?, ?)"_s, {key, file});
  c.db().execute(u"INSERT INTO MA_ARTICULOS (IdArticulo, Descripcion) VALUES (?, ?)"_s, {code, description});

  EXPECT_EQ(ModGlobal::Cfg(key), value);
  EXPECT_EQ(ModGlobal::NombreReporte(key, QString()), file);
  EXPECT_TRUE(c.d.tools->prompts.empty());

  RealRunner real(c.dir);
  runner_test::Request r;
  r.connection = dbtest::windowConnectionString(c.source.writable);
  r.criteria[1].From = code;
  r.criteria[1].To = code;
  r.company = u"NombreEmpresa = '"_s + value + u"'"_s;
  RequestReport(*real.runner, r);
  ASSERT_TRUE(c.d.platform->messages.empty()) << dbtest::redacted(c.d.platform->messages[0].second);
  const QString text = runner_test::pdfText(real.pdf);
  EXPECT_TRUE(text.contains(description)) << text.toStdString();
  EXPECT_TRUE(text.contains(u"Ferretería «Ñandú» – café"_s)) << text.toStdString();
  EXPECT_TRUE(text.contains(u"Total de la planilla: 1 artículo"_s)) << text.toStdString();

  c.db().execute(u"DELETE FROM TA_CONFIGURACION WHERE CLAVE = ?"_s, {key});
  c.db().execute(u"DELETE FROM TA_REPORTES WHERE NOMBRE = ?"_s, {key});
  c.db().execute(u"DELETE FROM MA_ARTICULOS WHERE IdArticulo = ?"_s, {code});
}

// A user name and a password beyond ASCII on the command line reach the data session as typed. SQLite has no
// login and connects; PostgreSQL knows no such user, and the program ends with the data session's message,
// which names the user and not the password.
TEST_P(DatabaseFaults, NonAsciiLoginOnTheCommandLine) {
  DatabaseCase c(GetParam());
  DBTEST_SKIP_UNLESS_REGISTERED(c.source.readOnly);
  RealSession real;
  const dbtest::Login login{u"ñandú_ümlaut"_s, u"contraseña🔑€"_s};
  c.d.platform->commandLine = CommandLineFor(c.source.readOnly, login);

  std::optional<int> ended;
  try {
    ModGlobal::StartSession();
  } catch (const ProgramEnded& e) {
    ended = e.exitCode;
  }

  EXPECT_EQ(real.session->Usuario(), login.user);
  EXPECT_TRUE(real.session->Password() == login.password) << "the password reached the session changed";
  if (c.postgres) {
    EXPECT_EQ(ended, ModGlobal::kExitNoSession);
    ASSERT_EQ(real.messages.size(), 1);
    EXPECT_TRUE(real.messages[0].contains(login.user)) << dbtest::redacted(real.messages[0]);
    EXPECT_FALSE(real.messages[0].contains(login.password));
  } else {
    EXPECT_EQ(ended, std::nullopt);
    EXPECT_TRUE(real.messages.isEmpty());
    EXPECT_TRUE(ModGlobal::SessionSettings.ConnectionString ==
                u"DSN="_s + c.source.readOnly + u"; UID="_s + login.user + u"; PWD="_s + login.password)
        << "the connection string is not the session's values as typed";
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, DatabaseFaults, ::testing::ValuesIn(dbtest::dataSources()), dbtest::rowName);

// What the window does with a report-file fault: NombreReporte's answer goes to the runner, whose error
// reaches the window's message box, and the program ends.
struct ReportFileFault {
  const char* tag;
  QVariant archivo;  // the catalogue's file for the report name
  std::deque<int16_t> answers;
  std::vector<std::pair<int, QString>> prompts;  // error number and context, in order
  bool resolvesToName;                           // NombreReporte gives the file, else empty text
};

void PrintTo(const ReportFileFault& f, std::ostream* os) {
  *os << f.tag;
}

class ReportFileFaults : public ::testing::TestWithParam<std::tuple<dbtest::DataSource, ReportFileFault>> {};

TEST_P(ReportFileFaults, EndInTheRunnersMessage) {
  const auto& [source, f] = GetParam();
  DatabaseCase c(source);
  DBTEST_SKIP_UNLESS_REGISTERED(source.writable);
  c.connect(source.writable);
  const QString name = dbtest::uniqueKey(u"R"_s);
  c.db().execute(u"INSERT INTO TA_REPORTES (NOMBRE, Archivo) VALUES (?, ?)"_s, {name, f.archivo});
  c.d.tools->promptAnswers = f.answers;

  const QString file = ModGlobal::NombreReporte(name, QString());
  EXPECT_EQ(file, f.resolvesToName ? f.archivo.toString() : QString());
  std::vector<std::pair<int, QString>> prompted;
  for (const auto& p : c.d.tools->prompts) prompted.emplace_back(p.number, p.context);
  EXPECT_EQ(prompted, f.prompts);

  RealRunner real(c.dir);
  runner_test::Request r;
  r.reportFile = file;
  r.connection = dbtest::windowConnectionString(source.writable);
  RequestReport(*real.runner, r);
  ASSERT_EQ(c.d.platform->messages.size(), 1);
  EXPECT_EQ(c.d.platform->messages[0].first, suite::report_runner::ReportRunner::kReportNotFound);
  EXPECT_TRUE(c.d.platform->messages[0].second.contains(u"No se encuentra el archivo del informe «"_s + file +
                                                        u"»"_s))
      << c.d.platform->messages[0].second.toStdString();
  EXPECT_EQ(c.d.platform->endedWith, 1);
  c.db().execute(u"DELETE FROM TA_REPORTES WHERE NOMBRE = ?"_s, {name});
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ReportFileFaults,
    ::testing::Combine(
        ::testing::ValuesIn(dbtest::dataSources()),
        ::testing::Values(ReportFileFault{"NullFileIgnoredGivesEmptyText",
                                          QVariant(QMetaType::fromType<QString>()),
                                          {prompt::kIgnore},
                                          {{runtime::errors::kInvalidUseOfNull, u"NombreReporte$"_s}},
                                          false},
                          ReportFileFault{"NullFileAbortedGivesEmptyText",
                                          QVariant(QMetaType::fromType<QString>()),
                                          {prompt::kAbort},
                                          {{runtime::errors::kInvalidUseOfNull, u"NombreReporte$"_s}},
                                          false},
                          ReportFileFault{"MissingFile", u"reports/NoExiste.rep"_s, {}, {}, true})),
    [](const auto& info) { return std::get<0>(info.param).label + "_" + std::get<1>(info.param).tag; });

// ---- the report's output cannot be written ----

struct OutputFault {
  const char* tag;
  std::function<QString(const QTemporaryDir&)> path;  // where the PDF is to go
};

void PrintTo(const OutputFault& f, std::ostream* os) {
  *os << f.tag;
}

// The device that takes no byte, standing for a full disk; empty where the machine has none.
QString FullDevice() {
  struct stat st {};
  return ::stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode) ? u"/dev/full"_s : QString();
}

class OutputFaults : public ::testing::TestWithParam<OutputFault> {};

// A PDF that cannot be written is the runner's error in the window's message box, never a report said to be
// done: the folder cannot be made, or the disk takes no more bytes.
TEST_P(OutputFaults, EndInTheRunnersMessage) {
  DBTEST_SKIP_UNLESS_REGISTERED(u"STOCK"_s);
  InstalledDoubles d;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = GetParam().path(dir);
  if (path.isEmpty()) GTEST_SKIP() << "this machine has no full device: /dev/full is no character device";
  RealRunner real(dir);
  real.runner->setPdfOutput(path);
  runner_test::Request r;
  r.criteria[1].From = u"BEB"_s;
  r.criteria[1].To = u"BEB9"_s;

  RequestReport(*real.runner, r);

  ASSERT_EQ(d.platform->messages.size(), 1) << "the report was said to be written";
  EXPECT_EQ(d.platform->messages[0].first, suite::report_runner::ReportRunner::kOutputFailed);
  EXPECT_TRUE(d.platform->messages[0].second.contains(u"No se puede escribir el informe"_s))
      << d.platform->messages[0].second.toStdString();
  EXPECT_EQ(d.platform->endedWith, 1);
}

INSTANTIATE_TEST_SUITE_P(Faults, OutputFaults,
                         ::testing::Values(OutputFault{"FolderIsAFile",
                                                       [](const QTemporaryDir& dir) {
                                                         Write(dir.filePath(u"file"_s), "x");
                                                         return dir.filePath(u"file/report.pdf"_s);
                                                       }},
                                           OutputFault{"DiskFull",
                                                       [](const QTemporaryDir&) { return FullDevice(); }}),
                         [](const auto& info) { return std::string(info.param.tag); });

// ---- a command line longer than 32,767 characters ----

QString Filler(qsizetype n) {
  return QString(n, u'x');
}

// Keys within the first 32,767 characters are read in a line of any length; the session opens.
TEST(LongCommandLine, KeysBeforeTheLimitOpenTheSession) {
  DBTEST_SKIP_UNLESS_REGISTERED(u"STOCK"_s);
  InstalledDoubles d;
  RealSession real;
  d.platform->commandLine = u"@Server=127.0.0.1; @DbName=STOCK; @Usuario=ana; @Menu=7; "_s + Filler(40000);

  ModGlobal::StartSession();

  EXPECT_TRUE(real.session->IsConnected()) << real.messages.join(u'\n').toStdString();
  EXPECT_EQ(ModGlobal::SessionSettings.ConnectionString, u"DSN=STOCK; UID=ana; PWD="_s);
  EXPECT_EQ(ModGlobal::Cfg(u"PIVA"_s), u"21"_s);
}

// A key beyond position 32,767 overflows the 16-bit position: start-up stops silently before the data session
// gets any value, and the load handler goes on. The window's first read then tells the user that there is no
// session, through the configuration read's prompt; abort gives empty text. Nothing crashes, nothing ends.
TEST(LongCommandLine, KeysBeyondTheLimitStopStartupAndTheFirstReadPrompts) {
  InstalledDoubles d;
  RealSession real;
  d.platform->commandLine = Filler(32767) + u" @DbName=STOCK; @Usuario=ana; @Password=pw;"_s;

  ModGlobal::StartSession();

  EXPECT_FALSE(real.session->IsConnected());
  EXPECT_TRUE(real.session->DbName().isEmpty());
  EXPECT_TRUE(real.messages.isEmpty());
  EXPECT_EQ(d.platform->endedWith, std::nullopt);
  EXPECT_TRUE(ModGlobal::SessionSettings.ConnectionString.isEmpty());

  EXPECT_EQ(ModGlobal::Cfg(u"NombreArticulos"_s), QString());
  ASSERT_EQ(d.tools->prompts.size(), 1u);
  EXPECT_EQ(d.tools->prompts[0].context, u"Cfg"_s);
  EXPECT_EQ(d.tools->prompts[0].number, runtime::errors::kObjectNotSet);
  EXPECT_TRUE(d.tools->prompts[0].description.contains(u"No hay sesión con la base de datos"_s))
      << d.tools->prompts[0].description.toStdString();
}

// What start-up says, in Spanish and before the window, of a line whose keys it cannot reach: the key that
// begins past the 32,767th character or whose value is longer, and the line's length; nothing of a line whose
// keys are all within reach, however long it is after them.
TEST(LongCommandLine, KeysStartUpCannotReachAreToldInSpanishBeforeTheWindow) {
  const struct {
    QString line;
    const char* told;  // empty: nothing to tell
  } cases[] = {
      {u"@Server=127.0.0.1; @DbName=STOCK; @Usuario=ana; @Menu=7; "_s + Filler(40000), ""},
      {Filler(32766) + u"@DbName=STOCK;"_s, ""},  // begins at character 32,767: read
      {Filler(32767) + u" @DbName=STOCK; @Usuario=ana; @Password=pw;"_s,
       "«@DbName» empieza en el carácter 32.769"},
      {u"@DbName=STOCK; @Password="_s + Filler(32768) + u";"_s,
       "el valor de «@Password» tiene 32.769 caracteres"},
      {u"@DbName=STOCK; "_s + Filler(50000), ""},
  };
  for (const auto& c : cases) {
    const QString told = app::commandLineBeyondLimit(c.line);
    if (*c.told == '\0') {
      EXPECT_EQ(told, QString()) << told.toStdString();
      continue;
    }
    EXPECT_TRUE(told.startsWith(u"No se puede iniciar la sesión: la línea de órdenes tiene "_s))
        << told.toStdString();
    EXPECT_TRUE(told.contains(QString::fromUtf8(c.told))) << told.toStdString();
    EXPECT_TRUE(told.contains(QLocale(QLocale::Spanish).toString(c.line.size()))) << told.toStdString();
    EXPECT_FALSE(told.contains(u"pw"_s) || told.contains(Filler(10))) << "no value is repeated";
  }
}

// ---- the INI file: corrupt, unreadable, naming an icon the program lacks ----

struct IniFault {
  const char* tag;
  std::function<void(const QString& path)> make;  // makes Kelvorn.INI at path
};

void PrintTo(const IniFault& f, std::ostream* os) {
  *os << f.tag;
}

class IniFaults : public ::testing::TestWithParam<IniFault> {
 protected:
  static void SetUpTestSuite() { suite::icons::initIcons(); }
};

// The real INI reader on the faulty file, then the window dressing with it: a reader that cannot read the
// file, or finds no INI file under the name, gives the defaults (icon ICONZEL, toolbar style "1"), and a name
// of no icon (what is left of a damaged entry) leaves the icon the window had. The toolbar gets the style in
// every case.
TEST_P(IniFaults, GiveTheDefaultsAndTheWindowIsStillDressed) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  GetParam().make(dir.filePath(u"Kelvorn.INI"_s));
  InstalledDoubles d;
  components::Shared<components::IniReader>::Install(
      std::make_unique<suite::utility::IniReader>(QStringList{dir.path()}));

  EXPECT_EQ(components::iniReader().ReadValue(u"Kelvorn.INI"_s, u"CAJA1|ANA"_s, u"FlatToolbars"_s, u"1"_s),
            u"1"_s);

  QWidget window;
  auto* toolbar = new suite::toolbar::ReportToolbar(&window);
  toolbar->setObjectName(u"TBarRep1"_s);
  const QIcon before = runtime::LoadResPicture(u"CLIENTES"_s, runtime::kResourceIcon);
  window.setWindowIcon(before);
  ModGlobal::ToolbarStyle = 2;

  ModGlobal::DressForm(window);

  const QString name =
      components::iniReader().ReadValue(u"Kelvorn.INI"_s, u"Iconos"_s, u"IconoDelSistema"_s, u"ICONZEL"_s);
  const auto picture = [](const QIcon& icon) { return icon.pixmap(QSize(32, 32)).toImage(); };
  QIcon expected = before;
  try {
    expected = runtime::LoadResPicture(name, runtime::kResourceIcon);
  } catch (const runtime::RuntimeError&) {
  }
  EXPECT_EQ(picture(window.windowIcon()), picture(expected)) << "icon name read: " << name.toStdString();
  EXPECT_EQ(toolbar->StyleBar().toDouble(), 2.0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, IniFaults,
    ::testing::Values(
        IniFault{"BinaryGarbage",
                 [](const QString& p) {
                   QByteArray bytes;
                   for (int i = 0; i < 4096; ++i) bytes.append(char((i * 7919) % 256));
                   Write(p, bytes);
                 }},
        IniFault{"NulBytesInsideTheEntries",
                 [](const QString& p) {
                   Write(p, QByteArray(
                                "[Iconos]\nIconoDelSistema=CLI\0ENTES\n[CAJA1|ANA]\nFlat\0Toolbars=0\n", 60));
                 }},
        IniFault{"EntriesOutsideAnySectionAndUnclosedHeaders",
                 [](const QString& p) {
                   Write(p, "IconoDelSistema=CLIENTES\n[Iconos\nFlatToolbars=0\n[]\n=x\n");
                 }},
        IniFault{"LargerThanAnyIniFile",
                 [](const QString& p) {
                   Write(p, "[Iconos]\nIconoDelSistema=CLIENTES\n" +
                                QByteArray(suite::utility::kMaxIniFileSize, ';'));
                 }},
        IniFault{"UnreadableBecauseItIsAFolder", [](const QString& p) { QDir().mkpath(p); }},
        IniFault{"AFifoThatNoOneWritesNeverBlocks",
                 [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); }},
        IniFault{"ALinkToADeviceNeverFeedsIt",
                 [](const QString& p) { ASSERT_TRUE(QFile::link(u"/dev/zero"_s, p)); }},
        IniFault{"IconNameTheProgramLacks",
                 [](const QString& p) { Write(p, "[Iconos]\nIconoDelSistema=NOEXISTE\n"); }},
        IniFault{"IconNameBeyondAscii",
                 [](const QString& p) { Write(p, u"[Iconos]\nIconoDelSistema=ÑANDÚ📦\n"_s.toUtf8()); }},
        IniFault{"EmptyIconName", [](const QString& p) { Write(p, "[Iconos]\nIconoDelSistema=\n"); }}),
    [](const auto& info) { return std::string(info.param.tag); });

}  // namespace
