// A process of the program's own parts for the signal tests: it prepares itself as the program does (its
// signals, its file mode, what killed runs left), shows the demo's control sheet in a preview, and then,
// by its first argument:
//   start            ends at once, in order (what a start removes is then gone);
//   preview          says "vista" once page 1 is on screen and waits, or with the preview's failure says
//                    "fallo: <why>" and ends;
//   pdf|csv|xlsx F   exports to F: says "exportando" at the first page and holds there until the program's
//                    end cancels the export; with DALVEMO_SUBJECT_LIMIT set (bytes), sets that file-size
//                    limit (ulimit -f) before the export and says "fin: <0|1> <what the status bar says>"
//                    when it ends.
// The connection string is in DALVEMO_SUBJECT_CONNECTION, never on the command line.
#include <sys/resource.h>

#include <QApplication>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "components/Components.h"
#include "runner/RunnerTestSupport.h"
#include "suite/Install.h"
#include "suite/jobs/Pool.h"
#include "suite/platform/ProcessSignals.h"
#include "suite/report_runner/preview/PreviewWindow.h"
#include "suite/report_runner/production/PageProduction.h"

using suite::report_runner::PreviewWindow;

namespace {

void say(const QString& text) {
  std::fputs((text + u'\n').toUtf8().constData(), stdout);
  std::fflush(stdout);
}

[[noreturn]] void end(int code) {
  components::platform().EndProgram(code);
  std::_Exit(code);  // never reached: the end does not return
}

}  // namespace

int main(int argc, char** argv) {
  suite::platform::prepareProcess();
  QApplication application(argc, argv);
  suite::installComponents();
  suite::platform::endOnSignals([](int signal) { end(128 + signal); });
  const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  if (mode == QStringLiteral("start")) end(0);

  suite::report_runner::ReportRunner runner(QDir::tempPath());
  runner.SetAppFolder(QStringLiteral(DALVEMO_SOURCE_DIR "/"));
  runner.SetDestination(runner.ScreenDestination());
  runner.setNotifier([](const QString& text) {
    say(QStringLiteral("fallo: ") + text);
    end(0);
  });
  runner_test::Request request;
  request.connection = qEnvironmentVariable("DALVEMO_SUBJECT_CONNECTION");
  runner_test::run(runner, request);
  PreviewWindow* preview = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* p = qobject_cast<PreviewWindow*>(w); p && p->isVisible()) preview = p;
  }
  if (!preview) {
    say(QStringLiteral("fallo: no se abrió la vista previa"));
    end(1);
  }
  QObject::connect(preview, &PreviewWindow::failed, [](const QString& why) {
    say(QStringLiteral("fallo: ") + why);
    end(0);
  });
  // The run shows the preview through the event loop, which may already have brought the read's failure.
  if (!preview->error().isEmpty()) {
    say(QStringLiteral("fallo: ") + preview->error());
    end(0);
  }
  if (mode == QStringLiteral("preview")) {
    say(QStringLiteral("vista"));
    return QApplication::exec();
  }

  support::waitFor([&] { return !preview->production().isRunning(); });
  if (!preview->isFinished()) {
    say(QStringLiteral("fallo: ") + preview->error());
    end(1);
  }
  const QByteArray limit = qgetenv("DALVEMO_SUBJECT_LIMIT");
  if (!limit.isEmpty()) {
    rlimit small{};
    getrlimit(RLIMIT_FSIZE, &small);
    small.rlim_cur = limit.toULongLong();
    setrlimit(RLIMIT_FSIZE, &small);
    QObject::connect(preview, &PreviewWindow::outputEnded, [](bool written, const QString& message) {
      say(QStringLiteral("fin: %1 %2").arg(int(written)).arg(message));
      end(0);
    });
  } else {
    preview->setOutputHook([](int page) {
      if (page != 1) return;
      say(QStringLiteral("exportando"));
      // Held until the end of the program cancels the export (a kill never lets it go).
      while (!suite::jobs::Pool::shared().isShutDown())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  }
  const auto format = mode == QStringLiteral("pdf")   ? PreviewWindow::Format::Pdf
                      : mode == QStringLiteral("csv") ? PreviewWindow::Format::Csv
                                                      : PreviewWindow::Format::Xlsx;
  preview->startExport(format, QString::fromLocal8Bit(argv[2]));
  return QApplication::exec();
}
