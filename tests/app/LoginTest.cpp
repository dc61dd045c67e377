// The program started without arguments, as the desktop's menu starts it, against data sources of the test's
// own: through the login dialog to the report window, the login remembered without its password, a wrong
// password answered with the dialog again, and Cancel. The program runs as a process of its own
// (tests/app/LoginDriver.cpp), driven with the keys.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "odbc/DataSources.h"
#include "support/Eventually.h"

using namespace Qt::StringLiterals;

namespace {

// A section of the tests' odbc.ini under a name of this test's own, without the login it may hold: the
// program must get its login from the dialog.
QByteArray sectionAs(const QString& section, const QString& name) {
  QFile file(qEnvironmentVariable("ODBCINI"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  // The header is written before the search, so a section the file lacks still gives a data source
  // of the new name, with no settings.
  QByteArray out = "[" + name.toUtf8() + "]\n";
  bool inside = false;
  // The key must open the line and be followed by "=": "UID = ana" is dropped, while a longer key
  // that merely begins with "uid" stays.
  static const QRegularExpression login(u"^\\s*(username|uid|password|pwd)\\s*="_s,
                                        QRegularExpression::CaseInsensitiveOption);
  for (const QByteArray& raw : file.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.startsWith(u'[')) {
      // Comparing with the brackets on keeps "[STOCK_PG]" from passing for "STOCK". Any other
      // header ends the copying.
      inside = line.compare(u'[' + section + u']', Qt::CaseInsensitive) == 0;
      continue;
    }
    if (inside && !login.match(line).hasMatch()) out += raw + '\n';
  }
  return out + '\n';
}

struct ProgramRun {
  int status = -1;
  QStringList lines;
  QString all;
};

class LoginFromTheDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    QDir(home.path()).mkpath(u".config"_s);
  }

  void registerSources(const QByteArray& sections) {
    QFile ini(home.filePath(u"odbc.ini"_s));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // The QFile is closed when this method returns, so the sections are on disk before run starts
    // the program.
    ASSERT_EQ(ini.write(sections), sections.size());
  }

  ProgramRun run(const QStringList& drive) {
    QProcess program;
    // The program inherits the test's environment, then home, settings and data sources are
    // pointed at the temporary folders, so the user's own are neither read nor changed. The
    // entries of drive go in last.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"ODBCINI"_s, home.filePath(u"odbc.ini"_s));
    environment.insert(u"HOME"_s, home.path());
    environment.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u".config"_s));
    environment.insert(u"KELVORN_INI_DIR"_s, home.path());
    environment.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
    for (const QString& setting : drive) {
      // Splits at the first "=" only: "DALVEMO_DRIVE_PASSWORDS=a=b" sets the value "a=b", so a
      // password may hold the sign.
      environment.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    }
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(DALVEMO_LOGIN_DRIVER), {});
    EXPECT_TRUE(program.waitForFinished(support::kHangMs));
    ProgramRun result;
    // The exit code means nothing after a crash; -1 keeps a crash from passing as status 0.
    result.status = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
    // Only standard output makes up the numbered lines. Standard error goes into the full text
    // alone, so a library's warning cannot shift the positions the tests check.
    result.lines = out.split(u'\n', Qt::SkipEmptyParts);
    result.all = out + QString::fromLocal8Bit(program.readAllStandardError());
    return result;
  }

  // Every file the program left in the home, as one text.
  QByteArray filesWritten() {
    QByteArray bytes;
    QDirIterator it(home.filePath(u".config"_s), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile file(it.next());
      if (file.open(QIODevice::ReadOnly)) bytes += file.readAll();
    }
    return bytes;
  }

  // Both folders last as long as one test: two runs within it share what the program remembered,
  // and the next test starts with nothing.
  QTemporaryDir home;
  QTemporaryDir runtime;
};

bool has(const ProgramRun& run, const QString& start) {
  return std::any_of(run.lines.begin(), run.lines.end(),
                     [&](const QString& l) { return l.startsWith(start); });
}

struct Source {
  const char* label;
  const char* section;  // of the tests' odbc.ini
};
// GoogleTest finds this by its signature and prints the label in place of the structure's raw
// bytes.
void PrintTo(const Source& source, std::ostream* os) {
  *os << source.label;
}
// The base is already a Test, so only the parameter interface is added; TestWithParam would bring
// in Test a second time.
class LoginThroughTheDialog : public LoginFromTheDesktop, public ::testing::WithParamInterface<Source> {};

TEST_P(LoginThroughTheDialog, ReachesTheWindowAndRemembersTheLoginButNotThePassword) {
  const QString section = QString::fromLatin1(GetParam().section);
  DBTEST_SKIP_UNLESS_REGISTERED(section);
  const dbtest::Login login = dbtest::login(section);
  // SQLite's section may name no user. Some name is still needed, since the search for it in the
  // written files would succeed with an empty one.
  const QString user = login.user.isEmpty() ? u"ana"_s : login.user;
  // OTRA comes first and is the one preselected, so the driver has to move to PRUEBA. When the
  // second run opens on PRUEBA, that can only come from what the first one saved.
  registerSources(sectionAs(u"STOCK"_s, u"OTRA"_s) + sectionAs(section, u"PRUEBA"_s));

  const ProgramRun first = run({u"DALVEMO_DRIVE_SOURCE=PRUEBA"_s, u"DALVEMO_DRIVE_USER="_s + user,
                                u"DALVEMO_DRIVE_PASSWORDS="_s + login.password});
  EXPECT_EQ(first.status, 0) << dbtest::redacted(first.all);
  EXPECT_TRUE(first.lines.value(0).startsWith(u"dialog 1 sources=OTRA,PRUEBA source=OTRA"_s))
      << dbtest::redacted(first.all);
  EXPECT_TRUE(has(first, u"window"_s)) << dbtest::redacted(first.all);
  EXPECT_FALSE(has(first, u"failure"_s)) << dbtest::redacted(first.all);

  const QByteArray written = filesWritten();
  EXPECT_TRUE(written.contains("PRUEBA") && written.contains(user.toUtf8())) << written.toStdString();
  // Every text contains the empty one, so without a password this check would fail for no reason.
  if (!login.password.isEmpty()) {
    EXPECT_FALSE(written.contains(login.password.toUtf8())) << "a file the program wrote holds the password";
  }

  // The next start offers the same data source and user, and waits for the password.
  const ProgramRun second = run({u"DALVEMO_DRIVE_CANCEL=1"_s});
  EXPECT_EQ(second.status, 0) << dbtest::redacted(second.all);
  EXPECT_EQ(second.lines.value(0).toStdString(),
            u"dialog 1 sources=OTRA,PRUEBA source=PRUEBA user=%1 focus=Contrasena"_s.arg(user).toStdString())
      << dbtest::redacted(second.all);
  EXPECT_FALSE(has(second, u"window"_s)) << "Cancel ends the program before its window";
}

// The label ends the test's name, as in "/SQLite" or "/PostgreSQL", so one database can be picked
// with a filter.
INSTANTIATE_TEST_SUITE_P(, LoginThroughTheDialog,
                         ::testing::Values(Source{"SQLite", "STOCK"}, Source{"PostgreSQL", "STOCK_PG"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(LoginFromTheDesktop, AWrongPasswordSaysWhatToCheckAndAsksAgain) {
  DBTEST_SKIP_UNLESS_REGISTERED(u"STOCK_PG"_s);
  const dbtest::Login login = dbtest::login(u"STOCK_PG"_s);
  registerSources(sectionAs(u"STOCK_PG"_s, u"PRUEBA_PG"_s));
  // The unique part keeps the search for this password in the output from matching some other text
  // by chance.
  const QString wrong = u"no-es-la-clave-"_s + dbtest::uniqueKey(u"x"_s);

  // The driver types one password per try, so the expected order is dialog 1, failure, dialog 2,
  // window. With a single source registered, none needs choosing.
  const ProgramRun result = run({u"DALVEMO_DRIVE_USER="_s + login.user,
                                 u"DALVEMO_DRIVE_PASSWORDS="_s + wrong + u'\n' + login.password});
  EXPECT_EQ(result.status, 0) << dbtest::redacted(result.all);
  // Stops the test here when lines are lacking, as at() below must not go past the end of the
  // list.
  ASSERT_GE(result.lines.size(), 4) << dbtest::redacted(result.all);
  EXPECT_TRUE(result.lines.at(0).startsWith(u"dialog 1 "_s));
  EXPECT_TRUE(
      result.lines.at(1).startsWith(u"failure No se pudo conectar con el origen de datos «PRUEBA_PG»"_s))
      << dbtest::redacted(result.lines.at(1));
  EXPECT_TRUE(result.lines.at(1).contains(u"Revise que el usuario y la contraseña"_s));
  EXPECT_TRUE(result.lines.at(2).startsWith(u"dialog 2 "_s) &&
              result.lines.at(2).endsWith(u"focus=Contrasena"_s))
      << dbtest::redacted(result.lines.at(2));
  EXPECT_EQ(result.lines.at(3).toStdString(), "window");
  // The driver replaces a failure message that holds a password with "SHOWS-A-PASSWORD", which the
  // checks above would catch; this one covers the other lines and standard error.
  EXPECT_FALSE(result.all.contains(wrong)) << "the wrong password was shown";
}

// With nothing remembered, the demo's data source is offered with the demo's user; Cancel ends with 0.
TEST_F(LoginFromTheDesktop, OffersTheDemoFirstAndCancelEndsWithStatusZero) {
  // STOCK is registered second, so offering it shows a preference for that name and not just the
  // first entry.
  registerSources(sectionAs(u"STOCK"_s, u"OTRA"_s) + sectionAs(u"STOCK"_s, u"STOCK"_s));

  const ProgramRun result = run({u"DALVEMO_DRIVE_CANCEL=1"_s});
  EXPECT_EQ(result.status, 0) << result.all.toStdString();
  // Comparing the whole list also rules out a window, a failure or a second dialog after Esc.
  EXPECT_EQ(result.lines,
            QStringList{u"dialog 1 sources=OTRA,STOCK source=STOCK user=demo focus=Contrasena"_s})
      << result.all.toStdString();
}

}  // namespace
