#include <QApplication>

#include "report_window/Dalvemo.h"
#include "suite/Install.h"
#include "suite/icons/Icons.h"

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
  TheDalvemo->show();
  return QApplication::exec();
}
