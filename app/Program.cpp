#include "Program.h"

#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <QLocale>
#include <cstdio>
#include <thread>

#include "Startup.h"
#include "report_window/Dalvemo.h"
#include "suite/Install.h"
#include "suite/icons/Icons.h"

int runProgram(int argc, char** argv, const std::function<void(QWidget& window)>& created) {
  // Before the application object: printing needs no display, and no session is opened.
  switch (app::requestOf(argc, argv)) {
    case app::Request::Help:
      std::fputs(app::helpText().toLocal8Bit().constData(), stdout);
      return 0;
    case app::Request::Version:
      std::fputs(app::versionText().toLocal8Bit().constData(), stdout);
      return 0;
    case app::Request::Run:
      break;
  }

  // Fontconfig reads its configuration and scans the font folders the first time any text is measured, about
  // a fifth of the work before the window shows. It runs on a thread of its own while the application
  // connects to the display, and the window waits for it before it measures its first caption.
  std::thread fonts([] { FcInit(); });
  QApplication application(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Kelvorn"));
  QApplication::setApplicationName(QStringLiteral("Dalvemo"));
  QApplication::setApplicationDisplayName(QStringLiteral("Dalvemo"));
  QApplication::setApplicationVersion(QStringLiteral(DALVEMO_VERSION));
  app::installQtTranslations(application, QLocale::system());

  suite::icons::initIcons();
  suite::installComponents();

  fonts.join();
  // Creating the window runs its load handler, which opens the session or ends the program. The window lives
  // until its unload handler ends the program.
  TheDalvemo = new Dalvemo;
  if (created) created(*TheDalvemo);
  TheDalvemo->show();
  return QApplication::exec();
}
