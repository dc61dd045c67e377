// A whole report with the keys alone, on the real program (runProgram) started as the suite's menu starts it
// on the demo database: a range typed, a lookup opened with F3 and a row picked, the preview run with F5, a
// text found, a PDF exported with Ctrl+E and an XLSX through the Archivo menu, the preview closed with Ctrl+W
// and the program with Esc. Every key goes to the widget that has the focus, as a keyboard's do. It tells on
// standard output what it did, one line each, and "FAIL <why>" (exit status 1) where a step did not come
// about. Usage: keyboard_report_driver FOLDER (where the exports go)
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>

#include "app/Program.h"
#include "report_window/Dalvemo.h"
#include "suite/report_runner/preview/PreviewWindow.h"

using namespace Qt::StringLiterals;
using suite::report_runner::PreviewWindow;

namespace {

constexpr int kHangMs = 3 * 60 * 1000;

void say(const QString& line) {
  std::fputs((line + u'\n').toLocal8Bit().constData(), stdout);
  std::fflush(stdout);
}

[[noreturn]] void fail(const QString& why) {
  say(u"FAIL "_s + why);
  std::_Exit(1);
}

void expect(bool ok, const QString& why) {
  if (!ok) fail(why);
}

bool waitFor(const std::function<bool()>& done) {
  return QTest::qWaitFor(done, kHangMs);
}

QString nameOf(const QWidget* w) {
  return w ? QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName() : u"nothing"_s;
}

// A key as the keyboard gives it: to the widget with the focus.
void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* target =
      QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::focusWidget();
  expect(target != nullptr, u"no widget has the focus for a key"_s);
  QTest::keyClick(target, k, modifiers);
}

void type(const QString& text) {
  QWidget* target = QApplication::focusWidget();
  expect(target != nullptr, u"no widget has the focus for typing"_s);
  QTest::keyClicks(target, text);
}

// Keys reach a window once the window manager has made it active, as it does a window that opens.
void active(QWidget& window) {
  expect(QTest::qWaitForWindowExposed(&window, kHangMs), nameOf(&window) + u" never showed"_s);
  expect(QTest::qWaitForWindowActive(&window, kHangMs), nameOf(&window) + u" never became active"_s);
}

// `step` runs once a modal dialog of that class shows, inside the modal loop that showing it began.
void whenModal(const char* className, std::function<void(QWidget&)> step) {
  QTimer::singleShot(0, qApp, [className, step = std::move(step)] {
    QPointer<QWidget> modal;
    expect(waitFor([&] {
             modal = QApplication::activeModalWidget();
             return modal && modal->inherits(className) && modal->isVisible();
           }),
           u"no "_s + QString::fromLatin1(className) + u" came up"_s);
    active(*modal);
    step(*modal);
  });
}

// A file dialog opens with the focus in its name box: the whole path typed over the name it offers.
void saveAs(QWidget& dialog, const QString& path) {
  auto* name = dialog.findChild<QLineEdit*>(u"fileNameEdit"_s);
  expect(name && waitFor([&] { return name->hasFocus(); }),
         u"the file dialog's name box has not the focus"_s);
  say(u"file dialog offers "_s + name->text());
  key(Qt::Key_A, Qt::ControlModifier);
  type(path);
  key(Qt::Key_Return);
}

PreviewWindow* openPreview() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* p = qobject_cast<PreviewWindow*>(w); p && p->isVisible()) return p;
  }
  return nullptr;
}

QString status(PreviewWindow& preview) {
  return preview.findChild<QLabel*>(u"status"_s)->text();
}

void exported(PreviewWindow& preview, const QString& path) {
  expect(waitFor([&] {
           return !preview.isWritingOutput() && status(preview).contains(QFileInfo(path).fileName());
         }),
         u"the export did not say it was saved: "_s + status(preview));
  expect(QFileInfo(path).size() > 0, path + u" was not written"_s);
  say(u"saved "_s + path);
}

void drive(Dalvemo& window, const QDir& folder) {
  active(window);
  QLineEdit& from = window.txtFields(0);
  QLineEdit& to = window.txtFields(1);
  expect(waitFor([&] { return from.hasFocus(); }),
         u"the window opened with the focus on "_s + nameOf(QApplication::focusWidget()));
  type(u"BEB"_s);
  key(Qt::Key_Tab);
  expect(to.hasFocus(), u"Tab went to "_s + nameOf(QApplication::focusWidget()));
  say(u"range typed "_s + from.text() + u" to"_s);

  QString picked;
  whenModal("suite::lookup::LookupDialog", [&picked](QWidget& dialog) {
    auto* rows = dialog.findChild<QTableView*>(u"rowsView"_s);
    // The search typed into the lookup's box, which has the focus: the rows that begin with it.
    type(u"BEB00000"_s);
    const auto first = [rows] { return rows->model()->index(0, 0).data().toString(); };
    expect(waitFor([&] {
             return rows->model()->rowCount() >= 3 && rows->currentIndex().isValid() &&
                    first().startsWith(u"BEB00000"_s);
           }),
           u"the lookup found no rows of BEB00000"_s);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    picked = rows->currentIndex().siblingAtColumn(0).data().toString().trimmed();
    say(u"lookup opened with "_s + QString::number(rows->model()->rowCount()) + u" rows, picks "_s + picked);
    key(Qt::Key_Return);
  });
  key(Qt::Key_F3);  // back once the lookup has closed
  expect(!picked.isEmpty() && to.text() == picked,
         u"the field holds "_s + to.text() + u", not the row picked "_s + picked);

  key(Qt::Key_F5);
  PreviewWindow* preview = nullptr;
  expect(waitFor([&] { return (preview = openPreview()) != nullptr; }), u"F5 opened no preview"_s);
  active(*preview);
  expect(waitFor([&] { return preview->isFinished(); }), u"the report did not finish"_s);
  say(u"preview "_s + status(*preview) + u" pages "_s + QString::number(preview->pageCount()));

  key(Qt::Key_F, Qt::ControlModifier);
  type(picked.toLower());
  expect(waitFor([&] {
           return preview->findCount().startsWith(u"1 de "_s) && !preview->findCount().contains(u'…');
         }),
         u"find counted "_s + preview->findCount());
  say(u"found "_s + preview->findCount());
  key(Qt::Key_Escape);
  expect(preview->findChild<QWidget*>(u"findBar"_s)->isHidden(), u"Esc left the find bar open"_s);

  const QString pdf = folder.filePath(u"informe.pdf"_s);
  whenModal("QFileDialog", [pdf](QWidget& dialog) { saveAs(dialog, pdf); });
  key(Qt::Key_E, Qt::ControlModifier);
  exported(*preview, pdf);

  const QString xlsx = folder.filePath(u"informe.xlsx"_s);
  key(Qt::Key_A, Qt::AltModifier);
  auto* file = preview->findChild<QMenu*>(u"fileMenu"_s);
  expect(waitFor([&] { return file->isVisible(); }), u"Alt+A opened no menu"_s);
  say(u"menu Archivo open"_s);
  whenModal("QFileDialog", [xlsx](QWidget& dialog) { saveAs(dialog, xlsx); });
  key(Qt::Key_E);  // Exportar a &Excel…
  exported(*preview, xlsx);

  key(Qt::Key_W, Qt::ControlModifier);
  expect(waitFor([] { return openPreview() == nullptr; }), u"Ctrl+W left the preview open"_s);
  say(u"preview closed"_s);
  active(window);
  say(u"closing the program"_s);
  key(Qt::Key_Escape);  // the program ends here
  fail(u"Esc did not end the program"_s);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: keyboard_report_driver FOLDER\n", stderr);
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  std::string line = "@Server=localhost; @DbName=STOCK; @Usuario=demo; @Password=; @Menu=Stock;";
  char* program[] = {argv[0], line.data(), nullptr};
  return runProgram(2, program, [folder](QWidget& created) {
    QMetaObject::invokeMethod(
        qApp,
        [window = QPointer<QWidget>(&created), folder] {
          if (window) drive(static_cast<Dalvemo&>(*window), folder);
        },
        Qt::QueuedConnection);
  });
}
