#include "Install.h"

#include <memory>

#include "components/Components.h"
#include "suite/platform/DesktopPlatform.h"
#include "suite/report_runner/ReportRunner.h"
#include "suite/toolbar/ReportToolbar.h"
#include "suite/utility/DataSession.h"
#include "suite/utility/FieldTools.h"
#include "suite/utility/GeneralTools.h"
#include "suite/utility/IniReader.h"
#include "suite/utility/QueryCatalog.h"
#include "suite/utility/WorkstationInfo.h"

namespace suite {

namespace {

// The interfaces are named like our classes, so the interface is always spelt with its namespace.
template <class Interface, class Implementation>
void install() {
  components::Shared<Interface>::SetFactory([] { return std::make_unique<Implementation>(); });
}

}  // namespace

void InstallComponents() {
  install<components::IniReader, IniReader>();
  install<components::GeneralTools, GeneralTools>();
  install<components::WorkstationInfo, WorkstationInfo>();
  install<components::QueryCatalog, QueryCatalog>();
  install<components::FieldTools, FieldTools>();
  install<components::Platform, DesktopPlatform>();
  install<components::DataSession, DataSession>();
  install<components::ReportRunner, ReportRunner>();
  components::TBarRep::SetFactory(
      [](QWidget* parent) -> components::TBarRep* { return new ReportToolbar(parent); });
}

}  // namespace suite
