#include <QApplication>
#include <cstdio>

#include "report_window/Dalvemo.h"
#include "suite/Install.h"
#include "suite/icons/Icons.h"

namespace {

// For the start-up benchmark (DALVEMO_QUIT_WHEN_SHOWN set): once the window has painted, say how many widgets
// it has, so that the reference window can have as many, and end the program.
class QuitWhenShown : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !done_) {
      done_ = true;
      const auto widgets = static_cast<QWidget*>(watched)->findChildren<QWidget*>().size() + 1;
      std::fprintf(stderr, "shown: %lld widgets\n", static_cast<long long>(widgets));
      QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Kelvorn"));
  QApplication::setApplicationName(QStringLiteral("Dalvemo"));
  QApplication::setApplicationDisplayName(QStringLiteral("Dalvemo"));

  suite::InitIcons();
  suite::InstallComponents();

  // The window is the program's start-up object: creating it runs its load handler, which opens the session
  // or ends the program. The window lives until the unload handler ends the program.
  TheDalvemo = new Dalvemo;
  QuitWhenShown quitWhenShown;
  if (!qEnvironmentVariableIsEmpty("DALVEMO_QUIT_WHEN_SHOWN")) TheDalvemo->installEventFilter(&quitWhenShown);
  TheDalvemo->show();
  return QApplication::exec();
}
