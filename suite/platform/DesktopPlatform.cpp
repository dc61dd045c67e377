#include "DesktopPlatform.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>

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
  std::fflush(nullptr);
  std::exit(exitCode);
}

}  // namespace suite::platform
