// The real program, driven as a clerk drives it, for what only the whole process shows: its time from the
// process's start and its peak memory (/usr/bin/time -v around it), for the report to PDF and for the
// preview.
//
//   bench_program pdf|preview|phases control|valued COMMAND-LINE
//
// It starts as dalvemo does (the same runProgram). Once the window has painted it picks the report kind and
// presses the printer button (on a machine without a printer the report goes as PDF to the reports folder in
// the user's documents, and a message box says where) or the screen button. It ends the process as soon as
// the PDF is in its folder (at that message box), or when the preview's last page is in, and prints the
// PDF's path and size or the preview's pages. Run it with HOME pointing at an empty folder.
//
// phases walks through what a clerk's first minute costs and marks the end of each step on standard error
// ("mark NAME SECONDS", the monotonic clock): "start" at the process's start, "session" when the window
// exists (the session is open), "window" at its first paint (its load handler has run), "lookup" when the
// lookup dialog over the article code has its rows, "keystroke" when the search of one typed character has
// its rows (after the dialog's typing pause, marked "typed" when the key goes in), "report" as the screen
// button is pressed, "page1" when page 1 of the report is on screen. With BENCH_LOOKUP_PAUSE_MS, the lookup
// is opened that long after the first paint, marked "asked".

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/Program.h"
#include "suite/lookup/LookupDialog.h"
#include "suite/lookup/LookupModel.h"
#include "suite/report_runner/preview/PreviewWindow.h"

namespace {

bool toPdf = true;
bool valued = false;
bool phases = false;

void mark(const char* name) {
  const double now =
      std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  std::fprintf(stderr, "mark %s %.6f\n", name, now);
}

// The lookup dialog's steps: its rows, then one typed character's search.
void driveLookup(suite::lookup::LookupDialog* dialog) {
  auto* model = &dialog->model();
  auto stage = std::make_shared<int>(0);
  // The search's rows come as a reset of the model; the first rows, after the dialog opened, may come in
  // batches, which are let settle before the key goes in.
  const auto rowsCame = [dialog, model, stage](bool reset) {
    if (model->rowCount() == 0) return;
    if (*stage == 0) {
      *stage = 1;
      mark("lookup");
      QTimer::singleShot(1000, dialog, [dialog, stage] {
        auto* box = dialog->findChild<QLineEdit*>(QStringLiteral("searchBox"));
        *stage = 2;
        mark("typed");
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("A"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("A"));
        QCoreApplication::sendEvent(box, &press);
        QCoreApplication::sendEvent(box, &release);
      });
    } else if (*stage == 2 && reset) {
      *stage = 3;
      mark("keystroke");
      QTimer::singleShot(0, dialog, &QDialog::reject);
    }
  };
  QObject::connect(model, &QAbstractItemModel::modelReset, dialog, [rowsCame] { rowsCame(true); });
  QObject::connect(model, &QAbstractItemModel::rowsInserted, dialog, [rowsCame] { rowsCame(false); });
  rowsCame(false);
}

[[noreturn]] void end(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

// Watches every widget that shows: the runner's message box (the PDF is in place), the preview window.
class Watcher : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show) return false;
    if (auto* dialog = qobject_cast<suite::lookup::LookupDialog*>(watched); dialog && phases) {
      driveLookup(dialog);
      return false;
    }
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
    if (auto* preview = qobject_cast<suite::report_runner::PreviewWindow*>(watched);
        preview && !watching_ && !phases) {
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
    if (phases) {
      mark("window");
      // A clerk's pause before the first lookup, when BENCH_LOOKUP_PAUSE_MS asks for one: what the program
      // does beside the window meanwhile (the report's login, the lookup's catalog) is then done.
      if (const int pause = qEnvironmentVariableIntValue("BENCH_LOOKUP_PAUSE_MS"); pause > 0) {
        QTimer::singleShot(pause, &window, [&window] {
          mark("asked");
          lookupThenReport(window);
        });
        return;
      }
      lookupThenReport(window);
    }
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

  // The lookup over the article code ("desde"), then the report on screen.
  static void lookupThenReport(QWidget& window) {
    auto* frame = window.findChild<QWidget*>(QStringLiteral("frmCodigo"));
    QLineEdit* code = nullptr;
    for (QLineEdit* e : frame->findChildren<QLineEdit*>()) {
      if (!code || e->x() < code->x()) code = e;
    }
    code->setFocus();
    window.findChild<QToolButton*>(QStringLiteral("CONSULTAR"))->click();
    mark("report");
    window.findChild<QToolButton*>(QStringLiteral("PANTALLA"))->click();
    mark("page1");
    end(0);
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
  phases = std::strcmp(argv[1], "phases") == 0;
  if (phases) mark("start");
  valued = std::strcmp(argv[2], "valued") == 0;
  // The program reads its own command line: the mode and kind are ours.
  argv[2] = argv[0];
  Watcher watcher;
  Driver driver;
  return runProgram(argc - 2, argv + 2, [&](QWidget& window) {
    if (phases) mark("session");
    qApp->installEventFilter(&watcher);
    window.installEventFilter(&driver);
  });
}
