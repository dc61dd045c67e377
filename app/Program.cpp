#include "Program.h"

#include <QApplication>

#include "report_window/Dalvemo.h"
#include "suite/Install.h"
#include "suite/icons/Icons.h"

int runProgram(int argc, char** argv, const std::function<void(QWidget& window)>& created) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Kelvorn"));
  QApplication::setApplicationName(QStringLiteral("Dalvemo"));
  QApplication::setApplicationDisplayName(QStringLiteral("Dalvemo"));

  suite::icons::initIcons();
  suite::installComponents();

  // Creating the window runs its load handler, which opens the session or ends the program. The window lives
  // until its unload handler ends the program.
  TheDalvemo = new Dalvemo;
  if (created) created(*TheDalvemo);
  TheDalvemo->show();
  return QApplication::exec();
}
