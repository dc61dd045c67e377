#include "DesktopPlatform.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>

#include "TempFiles.h"
#include "suite/jobs/Pool.h"

namespace suite::platform {

DesktopPlatform::DesktopPlatform() : DesktopPlatform(QCoreApplication::arguments()) {}

DesktopPlatform::DesktopPlatform(QStringList arguments) : arguments_(std::move(arguments)) {}

QString DesktopPlatform::CommandLine() const {
  return arguments_.mid(1).join(u' ');
}

QString DesktopPlatform::ExecutableFolder() const {
  return QCoreApplication::applicationDirPath();
}

void DesktopPlatform::ShowErrorMessage(int number, const QString& description) {
  QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(),
                  QStringLiteral("Error %1\n\n%2").arg(number).arg(description), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.setObjectName(QStringLiteral("ErrorMessage"));
  // Descriptions come from drivers and servers: shown as they are, never interpreted as markup.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void DesktopPlatform::EndProgram(int exitCode) {
  // The user sees the end at once: every window goes before the jobs are waited for.
  for (QWidget* window : QApplication::topLevelWidgets()) window->hide();
  const bool jobsEnded = jobs::Pool::shared().shutdown(kJobsWait);
  // The jobs that returned removed their temporary files as they unwound; what a job still running holds
  // goes with the folder.
  removePrivateTempFolder();
  std::fflush(nullptr);
  if (jobsEnded) std::exit(exitCode);
  // A job still in the driver (a server that does not answer its cancel) would meet the static destructors
  // of what it uses, the ODBC environment and Qt's among them: the process ends without them.
  std::_Exit(exitCode);
}

}  // namespace suite::platform
