/*
 * Installs the program's components once and checks, by dynamic cast, that the shared accessors
 * hand out the suite's own classes. The accessors return references to shared objects, so a guard
 * for each interface resets its holder when the test ends. The toolbar is checked apart, because a
 * factory makes it for a given window instead of sharing it.
 */
#include <gtest/gtest.h>

#include <QWidget>
#include <memory>

#include "components/Components.h"
#include "components/TBarRep.h"
#include "suite/Install.h"
#include "suite/data_session/DataSession.h"
#include "suite/platform/DesktopPlatform.h"
#include "suite/report_runner/ReportRunner.h"
#include "suite/toolbar/ReportToolbar.h"
#include "suite/utility/FieldTools.h"
#include "suite/utility/GeneralTools.h"
#include "suite/utility/IniReader.h"
#include "suite/utility/QueryCatalog.h"
#include "suite/utility/WorkstationInfo.h"

namespace {

// Resets the holder on scope exit, so the installed component does not stay behind for the next
// test in the process, even when an exception ends this one early.
template <class Interface>
struct ResetAfter {
  ~ResetAfter() { components::Shared<Interface>::Reset(); }
};

// Each component the program uses is ours once the program has installed them.
TEST(InstallComponents, EveryComponentIsOurImplementation) {
  suite::installComponents();
  // Guards run in reverse order of declaration, the data session's first and the INI reader's
  // last. The window below is declared later still, so it and its toolbar are gone before the
  // first reset.
  ResetAfter<components::IniReader> r1;
  ResetAfter<components::GeneralTools> r2;
  ResetAfter<components::WorkstationInfo> r3;
  ResetAfter<components::QueryCatalog> r4;
  ResetAfter<components::FieldTools> r5;
  ResetAfter<components::Platform> r6;
  ResetAfter<components::ReportRunner> r7;
  ResetAfter<components::DataSession> r8;

  // Casting the address, not the reference, makes a wrong class yield a null pointer and a failed
  // expectation; a reference cast would throw and hide the checks that follow.
  EXPECT_NE(dynamic_cast<suite::utility::IniReader*>(&components::iniReader()), nullptr);
  EXPECT_NE(dynamic_cast<suite::utility::GeneralTools*>(&components::generalTools()), nullptr);
  EXPECT_NE(dynamic_cast<suite::utility::WorkstationInfo*>(&components::workstationInfo()), nullptr);
  EXPECT_NE(dynamic_cast<suite::utility::QueryCatalog*>(&components::queryCatalog()), nullptr);
  EXPECT_NE(dynamic_cast<suite::utility::FieldTools*>(&components::fieldTools()), nullptr);
  EXPECT_NE(dynamic_cast<suite::platform::DesktopPlatform*>(&components::platform()), nullptr);
  EXPECT_NE(dynamic_cast<suite::report_runner::ReportRunner*>(&components::reportRunner()), nullptr);
  EXPECT_NE(dynamic_cast<suite::data_session::DataSession*>(&components::dataSession()), nullptr);
  // One shared instance: the second use gets the first one's object.
  EXPECT_EQ(&components::generalTools(), &components::generalTools());

  QWidget window;
  // The window, as Qt parent, deletes the toolbar, so the test must not.
  components::TBarRep* toolbar = components::TBarRep::Create(&window);
  EXPECT_NE(dynamic_cast<suite::toolbar::ReportToolbar*>(toolbar), nullptr);
  EXPECT_EQ(toolbar->parent(), &window);
}

}  // namespace
