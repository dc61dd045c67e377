#pragma once

// What the cases of the fault table share: the fault tests' own PostgreSQL server, and the real data session
// and report runner installed as the program's.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "components/Components.h"
#include "odbc/DataSources.h"
#include "report_window/HandlerGuard.h"
#include "runner/RunnerTestSupport.h"
#include "suite/data_session/DataSession.h"
#include "suite/report_runner/ReportRunner.h"

namespace faults_test {

using namespace Qt::StringLiterals;

// The fault tests' own PostgreSQL server, which the LostServer cases stop and start again.
inline const QString kOwnServer = u"STOCK_PG_FAULTS"_s;

// Stops (pause) or starts again (resume) the fault tests' own server. The script bounds each of its waits for
// the server; this bound is beyond theirs and only ends a hung script.
inline void ownServer(const char* command) {
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedChannels);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(u"DATA_SOURCE"_s, kOwnServer);
  p.setProcessEnvironment(env);
  p.start(u"bash"_s, {QStringLiteral(DALVEMO_SOURCE_DIR "/tests/fixtures/postgres_test_server.sh"),
                      QString::fromLatin1(command),
                      QDir(qEnvironmentVariable("DALVEMO_TESTDATA")).filePath(u"postgres_faults"_s)});
  ASSERT_TRUE(p.waitForFinished(15 * 60 * 1000)) << command << " did not finish";
  ASSERT_EQ(p.exitCode(), 0) << command << " failed";
}

// The real data session, installed as the program's, its messages recorded instead of shown.
struct RealSession {
  explicit RealSession() {
    auto owned = std::make_unique<suite::data_session::DataSession>(
        [this](const QString&, const QString& text) { messages << text; });
    session = owned.get();
    components::Shared<components::DataSession>::Install(std::move(owned));
  }
  suite::data_session::DataSession* session;
  QStringList messages;
};

// The real report runner, installed as the program's, writing into a PDF file instead of the screen.
struct RealRunner {
  explicit RealRunner(const QTemporaryDir& dir) : pdf(dir.filePath(u"report.pdf"_s)) {
    auto owned = std::make_unique<suite::report_runner::ReportRunner>();
    runner = owned.get();
    runner->SetAppFolder(QStringLiteral(DALVEMO_SOURCE_DIR "/"));
    runner->setPdfOutput(pdf);
    components::Shared<components::ReportRunner>::Install(std::move(owned));
  }
  suite::report_runner::ReportRunner* runner;
  QString pdf;
};

inline void Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// A report request run as the toolbar's handler runs it: under the window's failure rule.
inline void RequestReport(suite::report_runner::ReportRunner& runner, const runner_test::Request& r) {
  report_window::RunHandler([&] { runner_test::run(runner, r); });
}

inline QString CommandLineFor(const QString& dataSource, const dbtest::Login& login) {
  return u"@Server=127.0.0.1; @DbName="_s + dataSource + u"; @Usuario="_s + login.user + u"; @Password="_s +
         login.password + u";"_s;
}

}  // namespace faults_test
