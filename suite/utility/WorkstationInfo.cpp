#include "WorkstationInfo.h"

#include <pwd.h>
#include <unistd.h>

#include <QSysInfo>
#include <QWidget>
#include <vector>

namespace suite::utility {

QString WorkstationInfo::FirstIdentity() const {
  return QSysInfo::machineHostName();
}

QString WorkstationInfo::SecondIdentity() const {
  // The account the program runs under; the environment only where the account database does not know it
  // (a container started with a bare user id).
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name) {
    return QString::fromLocal8Bit(found->pw_name);
  }
  for (const char* name : {"LOGNAME", "USER"}) {
    const QString value = qEnvironmentVariable(name);
    if (!value.isEmpty()) return value;
  }
  return {};
}

void WorkstationInfo::DressWindow(QWidget& window) {
  window.setProperty("Workstation", FirstIdentity().toUpper() + u'|' + SecondIdentity().toUpper());
}

}  // namespace suite::utility
