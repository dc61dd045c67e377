// The program put together as a user runs it: every component installed is ours and does its part, from the
// session's first read to the settings the window leaves behind. A component left out, or a stand-in left in,
// shows here as a window that never opens, a wrong reading or a run that ends otherwise.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "odbc/DataSources.h"
#include "support/Eventually.h"

using namespace Qt::StringLiterals;

namespace {

struct ProgramRun {
  int exitCode = -1;
  bool crashed = true;
  QString output;
  QString errors;
};

// One run of the program on the demo database, with a home of its own.
ProgramRun runProgram(const QTemporaryDir& home, bool tickGrouping) {
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(u"HOME"_s, home.path());
  env.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
  env.insert(u"KELVORN_INI_DIR"_s, home.path());  // no INI file: the program's defaults
  if (tickGrouping) env.insert(u"DALVEMO_TICK_GROUPING"_s, u"1"_s);
  program.setProcessEnvironment(env);
  program.start(QStringLiteral(DALVEMO_INSTALLED_PROGRAM),
                {u"@Server=localhost; @DbName=STOCK; @Usuario=demo; @Password=; @Menu=Stock;"_s});
  ProgramRun run;
  if (!program.waitForFinished(support::kHangMs)) {
    program.kill();
    program.waitForFinished();
    return run;
  }
  run.exitCode = program.exitCode();
  run.crashed = program.exitStatus() != QProcess::NormalExit;
  run.output = QString::fromUtf8(program.readAllStandardOutput());
  run.errors = QString::fromUtf8(program.readAllStandardError());
  return run;
}

TEST(InstalledProgram, OpensThroughEveryComponentEndsAtCloseAndRemembersTheUsersChoice) {
  DBTEST_SKIP_UNLESS_REGISTERED(u"STOCK"_s);
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());

  const ProgramRun first = runProgram(home, true);
  ASSERT_FALSE(first.crashed) << first.output.toStdString() << first.errors.toStdString();
  EXPECT_EQ(first.exitCode, 0) << "closing the window ends the program normally\n"
                               << first.errors.toStdString();
  EXPECT_TRUE(first.output.contains(u"frame: Artículos\n"_s)) << first.output.toStdString();
  EXPECT_TRUE(first.output.contains(u"toolbar: suite::toolbar::ReportToolbar\n"_s))
      << first.output.toStdString();
  EXPECT_TRUE(first.output.contains(u"session: DSN=STOCK;DBMS=SQLite\n"_s)) << first.output.toStdString();
  EXPECT_TRUE(first.output.contains(u"grouped by category: 0\n"_s)) << first.output.toStdString();
  EXPECT_TRUE(QFile::exists(home.filePath(u"config/Kelvorn/Dalvemo.conf"_s)))
      << "the window's settings are written when it closes";

  const ProgramRun second = runProgram(home, false);
  ASSERT_FALSE(second.crashed) << second.errors.toStdString();
  EXPECT_EQ(second.exitCode, 0) << second.errors.toStdString();
  EXPECT_TRUE(second.output.contains(u"grouped by category: 1\n"_s)) << second.output.toStdString();
}

}  // namespace
