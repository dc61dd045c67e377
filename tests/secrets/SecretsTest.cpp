// The password never appears in anything the program prints, logs, shows or writes, whatever fails. The
// failing paths run with the real components (only the end of the program is recorded instead of ending the
// test), a recognisable password is given on the command line, and afterwards every message box, every line
// printed or logged, and every file written is searched for it. The PostgreSQL driver is registered with its
// logs on for every case (tests/secrets/secrets_env.sh), as Debian registers it, and a data source turns them
// on as well; no message tells a password, not even by masking it, since no message differs from the one
// that another password of the same length gives.

#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "components/Components.h"
#include "odbc/DataSources.h"
#include "report_window/Dalvemo.h"
#include "report_window/HandlerGuard.h"
#include "session/ModGlobal.h"
#include "suite/Install.h"
#include "suite/data_session/DataSession.h"
#include "suite/icons/Icons.h"
#include "suite/lookup/LookupDialog.h"
#include "suite/lookup/LookupModel.h"
#include "suite/odbc/Connection.h"
#include "suite/odbc/Environment.h"
#include "suite/odbc/Error.h"
#include "suite/report_runner/ReportRunner.h"
#include "support/Doubles.h"
#include "support/Eventually.h"

namespace {

// How long a login may take before the driver gives up: what only a hang outlasts, so that a login the server
// is slow to answer on a loaded machine fails as it would on an idle one, never by a time-out of its own.
constexpr int kLoginWait = 180;

using runtime::RuntimeError;

// Everything that reaches the screen or an output channel while the test runs. What the test itself printed
// meanwhile (a failed check's message among it) is passed on once the witness stops, when the test has
// failed, with the password masked: the test's own output never holds it either.
class Witness {
 public:
  explicit Witness(const QString& password) : password_(password) {
    // Modal dialogs (the data session's message, the error prompt, the runner's notice) are read and closed
    // as they appear, the way a user would answer them.
    dialogs_.setInterval(20);
    QObject::connect(&dialogs_, &QTimer::timeout, [this] { readOpenDialogs(); });
    dialogs_.start();
    previous_ = qInstallMessageHandler(&Witness::onQtMessage);
    instance_ = this;
    std::fflush(stdout);
    std::fflush(stderr);
    savedOut_ = dup(STDOUT_FILENO);
    savedErr_ = dup(STDERR_FILENO);
    const QByteArray path = QFile::encodeName(output_.filePath(QStringLiteral("output.txt")));
    FILE* file = std::fopen(path.constData(), "w");
    dup2(fileno(file), STDOUT_FILENO);
    dup2(fileno(file), STDERR_FILENO);
    std::fclose(file);
  }

  ~Witness() { restoreOutput(); }

  // Stops watching; what was printed is then in printed().
  void finish() {
    readOpenDialogs();
    dialogs_.stop();
    restoreOutput();
    QFile file(output_.filePath(QStringLiteral("output.txt")));
    if (file.open(QIODevice::ReadOnly)) printed_ = QString::fromUtf8(file.readAll());
  }

  const QStringList& shown() const { return shown_; }
  const QStringList& logged() const { return logged_; }
  const QString& printed() const { return printed_; }

 private:
  void readOpenDialogs() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QDialog*>(widget);
      if (!dialog || !dialog->isVisible()) continue;
      // The lookup is left open until it has counted its rows, on a connection of its own.
      if (const auto* lookup = qobject_cast<suite::lookup::LookupDialog*>(dialog);
          lookup && !lookup->model().counted()) {
        continue;
      }
      QStringList texts{dialog->windowTitle()};
      for (const QLabel* label : dialog->findChildren<QLabel*>()) texts << label->text();
      for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) texts << button->text();
      shown_ << texts.join(u'\n');
      dialog->reject();
    }
  }

  void restoreOutput() {
    if (savedOut_ < 0) return;
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut_, STDOUT_FILENO);
    dup2(savedErr_, STDERR_FILENO);
    close(savedOut_);
    close(savedErr_);
    savedOut_ = savedErr_ = -1;
    qInstallMessageHandler(previous_);
    instance_ = nullptr;
    if (::testing::Test::HasFailure()) passOnMasked();
  }

  void passOnMasked() const {
    QFile file(output_.filePath(QStringLiteral("output.txt")));
    if (!file.open(QIODevice::ReadOnly)) return;
    QByteArray text = file.readAll();
    if (!password_.isEmpty()) {
      // In each encoding that FileContains looks for.
      for (const QByteArray& form :
           {password_.toUtf8(), password_.toLatin1(),
            QByteArray(reinterpret_cast<const char*>(password_.utf16()), password_.size() * 2)}) {
        text.replace(form, "<password>");
      }
    }
    std::fprintf(stderr, "What the test printed while it was watched:\n%s\n", text.constData());
  }

  static void onQtMessage(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (instance_) instance_->logged_ << message;
  }

  static inline Witness* instance_ = nullptr;
  const QString& password_;  // the fixture's, as it stands when the output is passed on
  QTemporaryDir output_;
  QTimer dialogs_;
  QtMessageHandler previous_ = nullptr;
  int savedOut_ = -1;
  int savedErr_ = -1;
  QStringList shown_;
  QStringList logged_;
  QString printed_;
};

// The places a file may be written to: the test's own home, configuration and documents folders, and the
// temporary folder, where drivers put their logs.
QSet<QString> FilesWrittenSince(const QDateTime& start, const QStringList& folders) {
  QSet<QString> files;  // the folders may nest
  for (const QString& folder : folders) {
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      if (it.fileInfo().lastModified() >= start) files.insert(it.fileInfo().canonicalFilePath());
    }
  }
  return files;
}

bool FileContains(const QString& path, const QString& secret) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024 * 1024) return false;
  const QByteArray bytes = file.readAll();
  return bytes.contains(secret.toUtf8()) || bytes.contains(secret.toLatin1()) ||
         bytes.contains(QByteArray(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2));
}

class Secrets : public ::testing::Test {
 protected:
  void SetUp() override {
    // A password that no other text of the run can hold by chance, made anew for every run.
    password_ = QStringLiteral("Clave-%1-ñ").arg(QRandomGenerator::global()->generate64(), 0, 36);
    qputenv("KELVORN_INI_DIR", QFile::encodeName(home_.path()));
    QFile ini(home_.filePath(QStringLiteral("Kelvorn.INI")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Reportes]\nCarpetaPDF=" + QFile::encodeName(home_.filePath(QStringLiteral("pdf"))) + "\n");
    ini.close();

    suite::icons::initIcons();
    suite::installComponents();
    auto platform = std::make_unique<doubles::RecordingPlatform>(platformLog_);
    platform_ = platform.get();
    platform_->executableFolder = QStringLiteral(DALVEMO_SOURCE_DIR);  // where reports/ is
    components::Shared<components::Platform>::Install(std::move(platform));
    doubles::ResetSessionState();
    start_ = QDateTime::currentDateTime().addSecs(-1);
  }

  void TearDown() override {
    window_.reset();
    components::Shared<components::IniReader>::Reset();
    components::Shared<components::GeneralTools>::Reset();
    components::Shared<components::WorkstationInfo>::Reset();
    components::Shared<components::QueryCatalog>::Reset();
    components::Shared<components::FieldTools>::Reset();
    components::Shared<components::DataSession>::Reset();
    components::Shared<components::ReportRunner>::Reset();
    components::Shared<components::Platform>::Reset();
    doubles::ResetSessionState();
    qunsetenv("KELVORN_INI_DIR");
  }

  QString commandLine(const QString& dataSource, const QString& user) const {
    return QStringLiteral("@Server=localhost; @DbName=%1; @Usuario=%2; @Password=%3;")
        .arg(dataSource, user, password_);
  }

  // Every place the password could have gone, named for the failure message; the password itself is never
  // printed.
  void expectNowhere(const Witness& witness) const {
    for (const QString& text : witness.shown()) {
      EXPECT_FALSE(text.contains(password_)) << "a dialog showed the password";
    }
    for (const auto& [number, description] : platform_->messages) {
      EXPECT_FALSE(description.contains(password_))
          << "the message of error " << number << " holds the password";
    }
    for (const QString& line : witness.logged()) {
      EXPECT_FALSE(line.contains(password_)) << "a logged line holds the password";
    }
    EXPECT_FALSE(witness.printed().contains(password_)) << "the program printed the password";
    const QStringList folders{home_.path(), QDir::tempPath(), qEnvironmentVariable("DALVEMO_DRIVER_LOGS"),
                              QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                              QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)};
    const QSet<QString> written = FilesWrittenSince(start_, folders);
    // The test servers' data sources hold their login by design, and their fixtures rewrite the file (and a
    // copy of it beside it) whenever a server comes or goes, which other tests' fixtures may do meanwhile.
    const QFileInfo dataSources(qEnvironmentVariable("ODBCINI"));
    const QString fixturesFile = dataSources.absoluteDir().canonicalPath() + u'/' + dataSources.fileName();
    for (const QString& path : written) {
      if (path.endsWith(QStringLiteral("/output.txt"))) continue;  // the witness's own copy of the output
      if (!dataSources.fileName().isEmpty() && path.startsWith(fixturesFile)) continue;
      EXPECT_FALSE(FileContains(path, password_))
          << "the written file " << path.toStdString() << " holds the password";
    }
  }

  QTemporaryDir home_;
  std::unique_ptr<Dalvemo> window_;
  QString password_;
  doubles::CallLog platformLog_;
  doubles::RecordingPlatform* platform_ = nullptr;
  QDateTime start_;
};

TEST_F(Secrets, StartUpThatCannotConnectShowsNoPassword) {
  Witness witness(password_);
  platform_->commandLine = commandLine(QStringLiteral("NO_SUCH_DATA_SOURCE"), QStringLiteral("ana"));
  EXPECT_THROW(ModGlobal::StartSession(), doubles::ProgramEnded);
  witness.finish();
  EXPECT_FALSE(witness.shown().isEmpty()) << "the data session said nothing about the failed connection";
  expectNowhere(witness);
}

TEST_F(Secrets, RefusedServerLoginShowsNoPassword) {
  DBTEST_SKIP_UNLESS_REGISTERED(QStringLiteral("STOCK_PG"));
  Witness witness(password_);
  platform_->commandLine =
      commandLine(QStringLiteral("STOCK_PG"), dbtest::login(QStringLiteral("STOCK_PG")).user);
  EXPECT_THROW(ModGlobal::StartSession(), doubles::ProgramEnded);
  witness.finish();
  EXPECT_FALSE(witness.shown().isEmpty()) << "the refused login was not shown";
  expectNowhere(witness);
}

TEST_F(Secrets, FailingReportsAndTheWindowsFailureRuleShowNoPassword) {
  Witness witness(password_);
  // SQLite takes any password, so the session opens and the connection string carries the password.
  platform_->commandLine = commandLine(QStringLiteral("STOCK"), QStringLiteral("ana"));
  window_ = std::make_unique<Dalvemo>();
  ASSERT_FALSE(platform_->endedWith.has_value()) << "the window did not load";
  ASSERT_TRUE(ModGlobal::SessionSettings.ConnectionString.contains(password_));

  components::ReportRunner& runner = components::reportRunner();
  const QString selection;
  const QStringList sort{QStringLiteral("+{V_MA_ARTICULOS.idArticulo}")};
  // The runner's own failures: a data source that does not exist, a refused server login, a report file
  // that is not there, and a formula it cannot read. Each is an error with a description.
  QStringList connections{QStringLiteral("DSN=NO_SUCH_DATA_SOURCE; UID=ana; PWD=") + password_};
  if (dbtest::unavailableReason(QStringLiteral("STOCK_PG")).isEmpty()) {
    connections << QStringLiteral("DSN=STOCK_PG; UID=%1; PWD=%2")
                       .arg(dbtest::login(QStringLiteral("STOCK_PG")).user, password_);
  }
  for (const QString& connection : connections) {
    try {
      runner.PrintReport(QStringLiteral("MA_Inv1"), sort, selection, connection);
      ADD_FAILURE() << "a report over a failing connection was reported as done";
    } catch (const RuntimeError& error) {
      EXPECT_FALSE(error.description().contains(password_))
          << "error " << error.number() << " holds the password";
    }
  }
  try {
    runner.PrintReport(QStringLiteral("MA_Inv1"), sort, QStringLiteral("{V_MA_ARTICULOS.IdArticulo} >"),
                       ModGlobal::SessionSettings.ConnectionString);
    ADD_FAILURE() << "a formula that does not parse was accepted";
  } catch (const RuntimeError& error) {
    EXPECT_FALSE(error.description().contains(password_));
  }

  // A report that works, to the printer: this machine's PDF folder receives it.
  runner.SetDestination(runner.PrinterDestination());
  runner.PrintReport(QStringLiteral("MA_Inv1"), sort, selection, ModGlobal::SessionSettings.ConnectionString);

  // The window's failure rule: the report files are not where the runner looks, so the screen command fails
  // and the error reaches the message box.
  const QTemporaryDir nowhere;
  runner.SetAppFolder(nowhere.path() + QLatin1Char('/'));
  window_->show();
  QString key = QStringLiteral("PANTALLA");
  report_window::RunHandler([&] { window_->TBarRep1_ButtonClick(key); });

  // Closing the window saves its settings.
  int16_t cancel = 0;
  report_window::RunHandler([&] { window_->Form_Unload(cancel); });
  witness.finish();
  EXPECT_FALSE(platform_->messages.empty()) << "the failing report reached no message box";
  expectNowhere(witness);
}

// A connection made the way the program made them before: SQLConnect, so that the data source's logs are in
// force. It fails, for its password is made up, but not before the driver has logged the login it was given.
void ConnectTheOldWay(const QString& dataSource, const QString& user, const QString& password) {
  SQLHENV environment = SQL_NULL_HENV;
  SQLHDBC connection = SQL_NULL_HDBC;
  ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment)));
  SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, environment, &connection)));
  QByteArray name = dataSource.toUtf8();
  QByteArray uid = user.toUtf8();
  QByteArray pwd = password.toUtf8();
  const auto text = [](QByteArray& bytes) { return reinterpret_cast<SQLCHAR*>(bytes.data()); };
  const SQLRETURN rc = SQLConnect(connection, text(name), SQL_NTS, text(uid), SQL_NTS, text(pwd), SQL_NTS);
  if (SQL_SUCCEEDED(rc)) SQLDisconnect(connection);
  SQLFreeHandle(SQL_HANDLE_DBC, connection);
  SQLFreeHandle(SQL_HANDLE_ENV, environment);
}

bool AnyFileHolds(const QString& folder, const QString& text) {
  QDirIterator it(folder, QDir::Files | QDir::Hidden);
  while (it.hasNext()) {
    if (FileContains(it.next(), text)) return true;
  }
  return false;
}

// Every connection the program makes turns the driver's logs off, whatever its registration and the data
// source say: the session at start-up, a report, and the lookup's count. Afterwards a connection made the old
// way writes its (made-up) password into the same logs, which proves that they were on all along.
TEST_F(Secrets, TheDriversLogsGetNoPasswordWhateverItsRegistrationSays) {
  DBTEST_SKIP_UNLESS_REGISTERED(QStringLiteral("STOCK_PG_LOGGED"));
  const QString logs = qEnvironmentVariable("DALVEMO_DRIVER_LOGS");
  ASSERT_FALSE(logs.isEmpty()) << "the driver's log folder is not named";
  const dbtest::Login login = dbtest::login(QStringLiteral("STOCK_PG"));
  ASSERT_FALSE(login.password.isEmpty());
  password_ = login.password;
  Witness witness(password_);
  platform_->commandLine = commandLine(QStringLiteral("STOCK_PG_LOGGED"), login.user);

  window_ = std::make_unique<Dalvemo>();
  ASSERT_FALSE(platform_->endedWith.has_value()) << "the session did not open";
  components::ReportRunner& runner = components::reportRunner();
  runner.SetDestination(runner.PrinterDestination());
  runner.PrintReport(QStringLiteral("MA_Inv1"), {QStringLiteral("+{V_MA_ARTICULOS.idArticulo}")}, QString(),
                     ModGlobal::SessionSettings.ConnectionString);
  QString table = QStringLiteral("V_TA_RUBROS");
  QString key = QStringLiteral("IDRUBRO");
  components::dataSession().LookupDialog(table, 0, key, QString(), QStringLiteral("DESCRIPCION"));
  window_.reset();
  components::Shared<components::DataSession>::Reset();  // the session's connection closes
  witness.finish();

  EXPECT_TRUE(platform_->messages.empty()) << "a step failed: error " << platform_->messages[0].first;
  EXPECT_FALSE(AnyFileHolds(logs, password_)) << "a log of the driver holds the password";
  expectNowhere(witness);

  const QString madeUp = QStringLiteral("Inventada-%1").arg(QRandomGenerator::global()->generate64(), 0, 36);
  ConnectTheOldWay(QStringLiteral("STOCK_PG_LOGGED"), login.user, madeUp);
  EXPECT_TRUE(AnyFileHolds(logs, madeUp)) << "the driver's logs were not on: this test proves nothing";
}

// A registration that turns the driver's debug log on has it write the first login it is given before it
// reads the connection's Debug=0, so no connection to that driver is made: the session, a report and a
// connection string that names the driver itself are refused, saying where to turn the log off, and the
// driver's logs get no password. A connection made the old way afterwards proves that the log was on.
TEST_F(Secrets, ARegistrationWithTheDebugLogOnGetsNoLogin) {
  DBTEST_SKIP_UNLESS_REGISTERED(QStringLiteral("STOCK_PG_LOGGED"));
  const QString logs = qEnvironmentVariable("DALVEMO_DRIVER_LOGS");
  ASSERT_TRUE(logs.endsWith(QStringLiteral("logs_debug"))) << "the test runs under the other registration";
  const dbtest::Login login = dbtest::login(QStringLiteral("STOCK_PG"));
  password_ = login.password;  // the right one, with which the connections would open
  Witness witness(password_);

  QStringList told;  // what the session's message and the runner's error say
  suite::data_session::DataSession session(
      [&](const QString& title, const QString& text) { told << title + QLatin1Char('\n') + text; });
  session.SetServer(QStringLiteral("127.0.0.1"));
  session.SetDbName(QStringLiteral("STOCK_PG_LOGGED"));
  session.SetUsuario(login.user);
  session.SetPassword(password_);
  session.Connect(0, kLoginWait);
  const bool sessionOpened = session.IsConnected();
  components::ReportRunner& runner = components::reportRunner();
  runner.SetAppFolder(QStringLiteral(DALVEMO_SOURCE_DIR "/"));
  try {
    runner.PrintReport(QStringLiteral("MA_Inv1"), {QStringLiteral("+{V_MA_ARTICULOS.idArticulo}")}, QString(),
                       QStringLiteral("DSN=STOCK_PG_LOGGED; UID=%1; PWD=%2").arg(login.user, password_));
    told << QStringLiteral("report done");
  } catch (const RuntimeError& error) {
    told << error.description();
  }
  QStringList states;  // of the connection strings that reach the driver by its data source and by its name
  for (const QString& connection :
       {QStringLiteral("DSN=STOCK_PG_LOGGED;UID=%1;PWD={%2};UseDeclareFetch=1"),
        QStringLiteral("DRIVER={PostgreSQL Unicode};Servername=127.0.0.1;Port=1;UID=%1;PWD={%2}")}) {
    try {
      suite::odbc::Connection::connectWithString(connection.arg(login.user, password_), kLoginWait);
      states << QStringLiteral("connected");
    } catch (const suite::odbc::Error& error) {
      states << error.sqlState();
    }
  }
  witness.finish();

  EXPECT_FALSE(sessionOpened);
  ASSERT_EQ(told.size(), 2);
  for (const QString& text : told) {
    EXPECT_TRUE(text.contains(QStringLiteral("Debug=0")))
        << "the refusal does not say where to turn the log off: "
        << (text.contains(password_) ? std::string("(a text with the password)") : text.toStdString());
  }
  EXPECT_EQ(states, QStringList({QStringLiteral("HY000"), QStringLiteral("HY000")}));
  EXPECT_FALSE(AnyFileHolds(logs, password_)) << "a log of the driver holds the password";
  expectNowhere(witness);

  const QString madeUp = QStringLiteral("Inventada-%1").arg(QRandomGenerator::global()->generate64(), 0, 36);
  ConnectTheOldWay(QStringLiteral("STOCK_PG_LOGGED"), login.user, madeUp);
  EXPECT_TRUE(AnyFileHolds(logs, madeUp)) << "the driver's debug log was not on: this test proves nothing";
}

// What the user is told when a connection fails with that password: the data session's message and the
// runner's error for each data source that fails differently (no such data source, a login the server
// refuses, through SQLConnect and through the registration with its logs on, and no server at all).
QStringList MessagesWith(const QString& password) {
  QStringList messages;
  const QString user = dbtest::login(QStringLiteral("STOCK_PG")).user;
  components::ReportRunner& runner = components::reportRunner();
  runner.SetAppFolder(QStringLiteral(DALVEMO_SOURCE_DIR "/"));
  for (const char* name : {"NO_SUCH_DATA_SOURCE", "STOCK_PG", "STOCK_PG_LOGGED", "STOCK_PG_CLOSED"}) {
    const QString dataSource = QString::fromLatin1(name);
    if (dataSource != QStringLiteral("NO_SUCH_DATA_SOURCE") &&
        !dbtest::unavailableReason(dataSource).isEmpty())
      continue;
    suite::data_session::DataSession session(
        [&](const QString& title, const QString& text) { messages << title + QLatin1Char('\n') + text; });
    session.SetServer(QStringLiteral("127.0.0.1"));
    session.SetDbName(dataSource);
    session.SetUsuario(user);
    session.SetPassword(password);
    session.Connect(0, kLoginWait);
    if (session.IsConnected()) messages << dataSource + QStringLiteral(" connected");
    try {
      runner.PrintReport(QStringLiteral("MA_Inv1"), {QStringLiteral("+{V_MA_ARTICULOS.idArticulo}")},
                         QString(), QStringLiteral("DSN=%1; UID=%2; PWD=%3").arg(dataSource, user, password));
      messages << dataSource + QStringLiteral(" report done");
    } catch (const RuntimeError& error) {
      messages << QString::number(error.number()) + QLatin1Char(' ') + error.description();
    }
  }
  return messages;
}

// Passwords that are also words, digits of the address or letters of the texts around them, as a mask would
// give them away ("password **** failed", "****.0.0.1", "[uni****ODBC]"), and the braces of a connection
// string: every message is the one that a password of the same length made of none of them gives.
TEST_F(Secrets, NoMessageTellsThePasswordNotEvenByMasking) {
  const QString passwords[] = {QStringLiteral("authentication"),
                               QStringLiteral("127"),
                               QStringLiteral("x"),
                               QStringLiteral("ODBC"),
                               QStringLiteral("a"),
                               QStringLiteral("{"),
                               QStringLiteral("}"),
                               QStringLiteral("PWD"),
                               QStringLiteral("Driver Manager")};
  for (const QString& password : passwords) {
    const QStringList with = MessagesWith(password);
    const QStringList withAnother = MessagesWith(QString(password.size(), QChar(u'\u00a7')));
    EXPECT_FALSE(with.isEmpty());
    // The texts are not printed: they are the ones in question.
    EXPECT_TRUE(with == withAnother) << "a password of " << password.size()
                                     << " characters changes what the user is told";
  }
}

// ---- the driver's log at the last disconnect ----

using namespace Qt::StringLiterals;

// The files of the driver's communication log that a run of the program left in the folder, by pid: the
// driver names them psqlodbc_<program>_<user><pid>.log, cut with the whole path at 79 bytes.
QStringList driverLogsOf(const QString& folder, const QString& program, qint64 pid) {
  const passwd* user = ::getpwuid(::getuid());
  const QString full =
      u"psqlodbc_%1_%2%3.log"_s.arg(program, QFile::decodeName(user ? user->pw_name : "")).arg(pid);
  QStringList found;
  for (const QString& name : QDir(folder).entryList({u"psqlodbc_*"_s}, QDir::Files | QDir::Hidden)) {
    if (full.startsWith(name)) found << name;
  }
  return found;
}

// Registered as Debian registers it (CommLog=1), the PostgreSQL driver writes its log when the last
// connection goes, whatever the connection said: a connection of the raw ODBC API with CommLog=0, as ours
// are made, leaves its file. Ours leave none: when the environment goes, after every connection, the file
// goes too.
TEST(DriverLogs, TheLogTheDriverWritesAtTheLastDisconnectGoesWithTheEnvironment) {
  DBTEST_SKIP_UNLESS_REGISTERED(u"STOCK_PG_LOGGED"_s);
  const QString logs = qEnvironmentVariable("DALVEMO_DRIVER_LOGS");
  ASSERT_FALSE(logs.isEmpty());
  const dbtest::Login login = dbtest::login(u"STOCK_PG"_s);
  const qint64 pid = QCoreApplication::applicationPid();
  {
    SQLHENV environment = SQL_NULL_HENV;
    SQLHDBC connection = SQL_NULL_HDBC;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment)));
    SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, environment, &connection)));
    QByteArray text =
        u"DSN=STOCK_PG_LOGGED;UID=%1;PWD={%2};CommLog=0;Debug=0;"_s.arg(login.user, login.password).toUtf8();
    const SQLRETURN rc = SQLDriverConnect(connection, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                          SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    ASSERT_TRUE(SQL_SUCCEEDED(rc));
    SQLDisconnect(connection);
    SQLFreeHandle(SQL_HANDLE_DBC, connection);
    SQLFreeHandle(SQL_HANDLE_ENV, environment);
  }
  const QStringList raw = driverLogsOf(logs, u"secrets_test"_s, pid);
  ASSERT_EQ(raw.size(), 1) << "the driver wrote no log at the last disconnect: this test proves nothing ("
                           << QDir(logs).entryList(QDir::Files).join(u' ').toStdString() << ")";
  QFile::remove(QDir(logs).filePath(raw[0]));
  { auto connection = suite::odbc::Connection::connect(u"STOCK_PG_LOGGED"_s, login.user, login.password); }
  EXPECT_EQ(driverLogsOf(logs, u"secrets_test"_s, pid), QStringList());
}

// Ten runs of a process of the program's parts, each showing a report read through that registration and
// ended by SIGTERM in order: none leaves a log of the driver's behind, so nothing accumulates run after run,
// and nothing the driver made in the temporary folder is readable by other users.
TEST(DriverLogs, TenRunsLeaveNoLogOfTheDriverAndNothingReadableByOthers) {
  DBTEST_SKIP_UNLESS_REGISTERED(u"STOCK_PG_LOGGED"_s);
  const QString logs = qEnvironmentVariable("DALVEMO_DRIVER_LOGS");
  ASSERT_FALSE(logs.isEmpty());
  const dbtest::Login login = dbtest::login(u"STOCK_PG"_s);
  for (int run = 1; run <= 10; ++run) {
    QTemporaryDir tmp;
    QProcess subject;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"TMPDIR"_s, tmp.path());
    env.insert(u"XDG_RUNTIME_DIR"_s, tmp.path());
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"DALVEMO_SUBJECT_CONNECTION"_s,
               u"DSN=STOCK_PG_LOGGED; UID=%1; PWD=%2"_s.arg(login.user, login.password));
    subject.setProcessEnvironment(env);
    subject.start(QStringLiteral(DALVEMO_SIGNAL_SUBJECT), {u"preview"_s});
    ASSERT_TRUE(subject.waitForStarted());
    QString said;
    while (said.isEmpty() && subject.waitForReadyRead(support::kHangMs)) {
      while (subject.canReadLine()) {
        const QString line = QString::fromUtf8(subject.readLine()).trimmed();
        if (line == u"vista"_s || line.startsWith(u"fallo"_s)) said = line;
      }
    }
    ASSERT_EQ(said, u"vista"_s) << "run " << run;
    const qint64 pid = subject.processId();
    ::kill(pid_t(pid), SIGTERM);
    ASSERT_TRUE(subject.waitForFinished(support::kHangMs));
    EXPECT_EQ(subject.exitCode(), 128 + SIGTERM) << "run " << run;
    EXPECT_EQ(driverLogsOf(logs, u"signal_subject"_s, pid), QStringList()) << "run " << run;
    QDirIterator made(tmp.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (made.hasNext()) {
      const QFileInfo file(made.next());
      struct stat st {};
      ASSERT_EQ(::lstat(QFile::encodeName(file.filePath()).constData(), &st), 0);
      EXPECT_EQ(st.st_mode & 0077, 0u) << file.filePath().toStdString() << " is readable by others";
    }
  }
}

}  // namespace
