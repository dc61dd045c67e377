/*
 * Checks the machine and account names against what Qt and the system's password database report,
 * and that dressing a window leaves its title and geometry alone.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <QSysInfo>
#include <QWidget>

#include "suite/utility/WorkstationInfo.h"

namespace {

using namespace Qt::StringLiterals;

TEST(WorkstationInfo, NamesTheMachineAndTheAccount) {
  suite::utility::WorkstationInfo info;
  EXPECT_EQ(info.FirstIdentity(), QSysInfo::machineHostName());
  const passwd* account = getpwuid(geteuid());
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(info.SecondIdentity(), QString::fromLocal8Bit(account->pw_name));
}

TEST(WorkstationInfo, DressWindowOnlyRecordsTheWorkstation) {
  suite::utility::WorkstationInfo info;
  QWidget window;
  window.setWindowTitle(u"Dalvemo"_s);
  const QRect geometry = window.geometry();
  info.DressWindow(window);
  // The names are upper-cased and joined by a bar: host "pc1" and account "ana" give "PC1|ANA".
  EXPECT_EQ(window.property("Workstation").toString(),
            info.FirstIdentity().toUpper() + u'|' + info.SecondIdentity().toUpper());
  EXPECT_EQ(window.windowTitle(), u"Dalvemo"_s);
  EXPECT_EQ(window.geometry(), geometry);
}

}  // namespace
