// The real program, driven as a clerk drives it, for what only the whole process shows: its time from the
// process's start and its peak memory (/usr/bin/time -v around it), for the report to PDF and for the
// preview.
//
//   bench_program pdf|preview control|valued COMMAND-LINE
//
// It starts as dalvemo does (the same runProgram). Once the window has painted it picks the report kind and
// presses the printer button (on a machine without a printer the report goes as PDF to the reports folder in
// the user's documents, and a message box says where) or the screen button. It ends the process as soon as
// the PDF is in its folder (at that message box), or when the preview's last page is in, and prints the
// PDF's path and size or the preview's pages. Run it with HOME pointing at an empty folder.

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QRadioButton>
#include <QStandardPaths>
#include <QToolButton>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/Program.h"
#include "suite/report_runner/PreviewWindow.h"

namespace {

bool toPdf = true;
bool valued = false;

[[noreturn]] void end(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

// Watches every widget that shows: the runner's message box (the PDF is in place), the preview window.
class Watcher : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show) return false;
    if (auto* box = qobject_cast<QMessageBox*>(watched)) {
      const QDir folder(QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                            .filePath(QStringLiteral("Informes")));
      const QFileInfoList pdfs = folder.entryInfoList({QStringLiteral("*.pdf")}, QDir::Files);
      if (!toPdf || pdfs.isEmpty()) {
        std::fprintf(stderr, "message: %s\n", qPrintable(box->text()));
        end(1);
      }
      std::printf("%s %lld bytes\n", qPrintable(pdfs.first().fileName()),
                  static_cast<long long>(pdfs.first().size()));
      end(0);
    }
    if (auto* preview = qobject_cast<suite::report_runner::PreviewWindow*>(watched); preview && !watching_) {
      watching_ = true;
      const auto done = [preview] {
        std::printf("%d pages\n", preview->pageCount());
        end(0);
      };
      if (preview->isFinished()) done();
      QObject::connect(preview, &suite::report_runner::PreviewWindow::finished, preview, done);
    }
    return false;
  }

 private:
  bool watching_ = false;
};

// Presses the buttons once the window has painted.
class Driver : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !started_) {
      started_ = true;
      auto* window = static_cast<QWidget*>(watched);
      QMetaObject::invokeMethod(
          qApp, [window] { press(*window); }, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  static void press(QWidget& window) {
    const QString kind = valued ? QStringLiteral("Valorizado") : QStringLiteral("&Ficha de Control");
    for (QRadioButton* option : window.findChildren<QRadioButton*>()) {
      if (option->text() == kind) option->click();
    }
    auto* button =
        window.findChild<QToolButton*>(toPdf ? QStringLiteral("IMPRESORA") : QStringLiteral("PANTALLA"));
    if (!button) {
      std::fprintf(stderr, "no button\n");
      end(1);
    }
    button->click();
  }

  bool started_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_program pdf|preview control|valued COMMAND-LINE\n");
    return 2;
  }
  toPdf = std::strcmp(argv[1], "pdf") == 0;
  valued = std::strcmp(argv[2], "valued") == 0;
  // The program reads its own command line: the mode and kind are ours.
  argv[2] = argv[0];
  Watcher watcher;
  Driver driver;
  return runProgram(argc - 2, argv + 2, [&](QWidget& window) {
    qApp->installEventFilter(&watcher);
    window.installEventFilter(&driver);
  });
}
