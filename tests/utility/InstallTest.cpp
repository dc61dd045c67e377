#include <gtest/gtest.h>

#include <QWidget>
#include <memory>

#include "components/Components.h"
#include "components/TBarRep.h"
#include "suite/Install.h"
#include "suite/platform/DesktopPlatform.h"
#include "suite/report_runner/ReportRunner.h"
#include "suite/toolbar/ReportToolbar.h"
#include "suite/utility/DataSession.h"
#include "suite/utility/FieldTools.h"
#include "suite/utility/GeneralTools.h"
#include "suite/utility/IniReader.h"
#include "suite/utility/QueryCatalog.h"
#include "suite/utility/WorkstationInfo.h"

namespace {

template <class Interface>
struct ResetAfter {
  ~ResetAfter() { components::Shared<Interface>::Reset(); }
};

// Each component the program uses is ours once the program has installed them.
TEST(InstallComponents, EveryComponentIsOurImplementation) {
  suite::InstallComponents();
  ResetAfter<components::IniReader> r1;
  ResetAfter<components::GeneralTools> r2;
  ResetAfter<components::WorkstationInfo> r3;
  ResetAfter<components::QueryCatalog> r4;
  ResetAfter<components::FieldTools> r5;
  ResetAfter<components::Platform> r6;
  ResetAfter<components::ReportRunner> r7;
  ResetAfter<components::DataSession> r8;

  EXPECT_NE(dynamic_cast<suite::IniReader*>(&components::iniReader()), nullptr);
  EXPECT_NE(dynamic_cast<suite::GeneralTools*>(&components::generalTools()), nullptr);
  EXPECT_NE(dynamic_cast<suite::WorkstationInfo*>(&components::workstationInfo()), nullptr);
  EXPECT_NE(dynamic_cast<suite::QueryCatalog*>(&components::queryCatalog()), nullptr);
  EXPECT_NE(dynamic_cast<suite::FieldTools*>(&components::fieldTools()), nullptr);
  EXPECT_NE(dynamic_cast<suite::DesktopPlatform*>(&components::platform()), nullptr);
  EXPECT_NE(dynamic_cast<suite::ReportRunner*>(&components::reportRunner()), nullptr);
  EXPECT_NE(dynamic_cast<suite::DataSession*>(&components::dataSession()), nullptr);
  // One shared instance: the second use gets the first one's object.
  EXPECT_EQ(&components::generalTools(), &components::generalTools());

  QWidget window;
  components::TBarRep* toolbar = components::TBarRep::Create(&window);
  EXPECT_NE(dynamic_cast<suite::ReportToolbar*>(toolbar), nullptr);
  EXPECT_EQ(toolbar->parent(), &window);
}

}  // namespace
