// The program as the desktop's menu starts it, without arguments, driven through its login dialog with the
// keys a user presses. It is the real program (runProgram) with a watcher that acts when a dialog or the
// report window shows, and that tells on standard output what it met, one line each:
//   dialog N sources=A,B source=S user=U focus=F     the login dialog, the Nth time it asks
//   failure TEXT | INFORMATIVE                       the message of a login that failed
//   window                                           the report window
//   short client=H laid=L sliver=0|1                 the short window: its client height against the laid-out
//                                                    one, and whether any of the price frame shows
//   tall frame=X,Y,W,H area=X,Y,W,H onscreen=0|1 price=0|1
//                                                    "Valorizado" chosen with the arrow keys
//   opened tall=0|1 frame=X,Y,W,H area=X,Y,W,H [offscreen]
//                                                    the window as it opened, once it lies on the screen
// Never a password. Driven by the environment:
//   DALVEMO_DRIVE_SOURCE     the data source to choose with the arrow keys (else the one preselected)
//   DALVEMO_DRIVE_USER       the user to type over the one shown (else the one shown)
//   DALVEMO_DRIVE_PASSWORDS  one password per try, separated by line feeds; once they are used up, Esc
//   DALVEMO_DRIVE_CANCEL     1: Esc at the first dialog
//   DALVEMO_DRIVE_TALL       1: at the window, the report type's checks above
//   DALVEMO_DRIVE_OPENED     1: at the window, wait for it to lie wholly on its screen, and tell it
//   DALVEMO_DRIVE_SHOTS      a folder for screenshots of the screen (ImageMagick's import, on an X server),
//                            named with DALVEMO_DRIVE_SUFFIX
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <cstdio>

#include "app/Program.h"
#include "report_window/Dalvemo.h"
#include "report_window/Twips.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kHangMs = 3 * 60 * 1000;

void say(const QString& line) {
  std::fputs((line + u'\n').toLocal8Bit().constData(), stdout);
  std::fflush(stdout);
}

QString rectText(const QRect& r) {
  return u"%1,%2,%3,%4"_s.arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

void shoot(const QString& name) {
  const QString folder = qEnvironmentVariable("DALVEMO_DRIVE_SHOTS");
  if (folder.isEmpty()) return;
  QApplication::processEvents();
  const QString file = QDir(folder).filePath(name + qEnvironmentVariable("DALVEMO_DRIVE_SUFFIX") + u".png"_s);
  if (QProcess::execute(u"import"_s, {u"-window"_s, u"root"_s, file}) != 0) say(u"shot-failed "_s + file);
}

// Keyboard input reaches a window only once the window manager made it active.
void activate(QWidget& window) {
  (void)QTest::qWaitForWindowExposed(&window, kHangMs);
  window.activateWindow();
  (void)QTest::qWaitForWindowActive(&window, kHangMs);
  // A window manager's frame is known once it has framed the window.
  if (QGuiApplication::platformName() == u"xcb"_s) {
    (void)QTest::qWaitFor([&window] { return window.windowHandle()->frameMargins().top() > 0; }, kHangMs);
  }
}

class Driver final : public QObject {
 public:
  Driver() : passwords_(qEnvironmentVariable("DALVEMO_DRIVE_PASSWORDS").split(u'\n')) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->objectName() == u"LoginDialog"_s) {
      later([this, dialog = QPointer<QWidget>(widget)] {
        if (dialog) drive(*dialog);
      });
    } else if (widget->objectName() == u"LoginFailure"_s) {
      later([this, box = QPointer<QMessageBox>(static_cast<QMessageBox*>(widget))] {
        if (box) failure(*box);
      });
    }
    return false;
  }

  static void later(std::function<void()> step) {
    QMetaObject::invokeMethod(qApp, std::move(step), Qt::QueuedConnection);
  }

  void drive(QWidget& dialog) {
    activate(dialog);
    auto* source = dialog.findChild<QComboBox*>(u"OrigenDeDatos"_s);
    auto* user = dialog.findChild<QLineEdit*>(u"Usuario"_s);
    auto* password = dialog.findChild<QLineEdit*>(u"Contrasena"_s);
    QStringList sources;
    for (int i = 0; i < source->count(); ++i) sources << source->itemText(i);
    ++dialogs_;
    const QWidget* focus = QApplication::focusWidget();
    say(u"dialog %1 sources=%2 source=%3 user=%4 focus=%5"_s.arg(dialogs_).arg(
        sources.join(u','), source->currentText(), user->text(), focus ? focus->objectName() : u"none"_s));
    if (dialogs_ == 1) shoot(u"dalvemo-login"_s);

    if (qEnvironmentVariable("DALVEMO_DRIVE_CANCEL") == u"1"_s || tries_ >= passwords_.size()) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
      return;
    }
    const QString wanted = qEnvironmentVariable("DALVEMO_DRIVE_SOURCE");
    for (int step = 0; !wanted.isEmpty() && source->currentText() != wanted && step < source->count();
         ++step) {
      source->setFocus();
      QTest::keyClick(source, source->findText(wanted) > source->currentIndex() ? Qt::Key_Down : Qt::Key_Up);
    }
    if (qEnvironmentVariableIsSet("DALVEMO_DRIVE_USER")) {
      user->setFocus();
      QTest::keyClick(user, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(user, Qt::Key_Delete);
      QTest::keyClicks(user, qEnvironmentVariable("DALVEMO_DRIVE_USER"));
    }
    password->setFocus();
    QTest::keyClick(password, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(password, Qt::Key_Delete);
    QTest::keyClicks(password, passwords_.at(tries_++));
    QTest::keyClick(password, Qt::Key_Return);
  }

  void failure(QMessageBox& box) {
    activate(box);
    QString text = box.text() + u" | "_s + box.informativeText();
    for (const QString& password : passwords_) {
      if (!password.isEmpty() && (text + box.detailedText()).contains(password)) text = u"SHOWS-A-PASSWORD"_s;
    }
    say(u"failure "_s + text.replace(u'\n', u' '));
    // Once the box is gone, the dialog asks again.
    QObject::connect(&box, &QObject::destroyed, qApp, [this] {
      later([this] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
          if (top->objectName() == u"LoginDialog"_s && top->isVisible()) {
            drive(*top);
            return;
          }
        }
      });
    });
    QTest::keyClick(&box, Qt::Key_Return);
  }

 private:
  QStringList passwords_;
  qsizetype tries_ = 0;
  int dialogs_ = 0;
};

void reportType(Dalvemo& window) {
  const int dpiY = window.logicalDpiY();
  const auto picture = [&window] { return window.grab().toImage(); };
  const QImage shown = picture();
  window.Frame4->hide();
  const QImage hidden = picture();
  window.Frame4->show();
  say(u"short client=%1 laid=%2 sliver=%3"_s.arg(window.height())
          .arg(report_window::TwipsToPixels(4620, dpiY))
          .arg(shown == hidden ? 0 : 1));
  shoot(u"dalvemo-short"_s);

  QRadioButton& ficha = window.OptTipoReporte(0);
  QRadioButton& valorizado = window.OptTipoReporte(1);
  ficha.setFocus();
  (void)QTest::qWaitFor([&ficha] { return ficha.hasFocus(); }, kHangMs);
  QTest::keyClick(&ficha, Qt::Key_Down);
  const QRect area = window.screen()->availableGeometry();
  const auto onScreen = [&] { return area.contains(window.frameGeometry()); };
  const int grown = window.height();
  (void)QTest::qWaitFor([&] { return valorizado.isChecked() && onScreen(); }, kHangMs);
  // The X server has the window where Qt has it once the window manager's answer came back.
  (void)QTest::qWaitFor([&] { return window.windowHandle()->geometry().height() == grown && onScreen(); },
                        kHangMs);
  const bool price = window.rect().contains(window.Frame4->geometry());
  say(u"tall frame=%1 area=%2 onscreen=%3 price=%4"_s.arg(rectText(window.frameGeometry()), rectText(area))
          .arg(onScreen() ? 1 : 0)
          .arg(price ? 1 : 0));
  shoot(u"dalvemo-tall"_s);
}

// A window that does not come to lie on its screen is told as "offscreen" once the wait gives up.
void opened(Dalvemo& window) {
  const QRect area = window.screen()->availableGeometry();
  // A frame the window system reports in full: as large as the window and its margins.
  const auto on = [&] {
    const QRect frame = window.frameGeometry();
    return frame.size() == window.size().grownBy(window.windowHandle()->frameMargins()) &&
           area.contains(frame);
  };
  const bool placed = QTest::qWaitFor(on, kHangMs);
  say(u"opened tall=%1 frame=%2 area=%3%4"_s.arg(window.OptTipoReporte(1).isChecked() ? 1 : 0)
          .arg(rectText(window.frameGeometry()), rectText(area), placed ? QString() : u" offscreen"_s));
  shoot(u"dalvemo-opened"_s);
}

void installDriver() {
  auto* driver = new Driver;
  driver->setParent(qApp);
  qApp->installEventFilter(driver);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installDriver)

int main(int argc, char** argv) {
  (void)argc;
  char* alone[] = {argv[0], nullptr};
  return runProgram(1, alone, [](QWidget& created) {
    Driver::later([window = QPointer<QWidget>(&created)] {
      if (!window) return;
      say(u"window"_s);
      activate(*window);
      if (qEnvironmentVariable("DALVEMO_DRIVE_OPENED") == u"1"_s) opened(static_cast<Dalvemo&>(*window));
      if (qEnvironmentVariable("DALVEMO_DRIVE_TALL") == u"1"_s) reportType(static_cast<Dalvemo&>(*window));
      window->close();
    });
  });
}
