#include "Install.h"

#include <memory>

#include "components/Components.h"
#include "suite/platform/DesktopPlatform.h"
#include "suite/toolbar/ReportToolbar.h"
#include "suite/utility/FieldTools.h"
#include "suite/utility/GeneralTools.h"
#include "suite/utility/IniReader.h"
#include "suite/utility/QueryCatalog.h"
#include "suite/utility/WorkstationInfo.h"

namespace suite {

void InstallComponents() {
  using namespace components;
  Shared<IniReader>::SetFactory([] { return std::make_unique<suite::IniReader>(); });
  Shared<GeneralTools>::SetFactory([] { return std::make_unique<suite::GeneralTools>(); });
  Shared<WorkstationInfo>::SetFactory([] { return std::make_unique<suite::WorkstationInfo>(); });
  Shared<QueryCatalog>::SetFactory([] { return std::make_unique<suite::QueryCatalog>(); });
  Shared<FieldTools>::SetFactory([] { return std::make_unique<suite::FieldTools>(); });
  Shared<Platform>::SetFactory([] { return std::make_unique<suite::DesktopPlatform>(); });
  // TODO: Shared<DataSession> -> suite::DataSession (suite/utility/DataSession.h) once it lands.
  // TODO: Shared<ReportRunner> -> suite::ReportRunner (suite/report_runner/ReportRunner.h) once it lands.
  TBarRep::SetFactory([](QWidget* parent) -> TBarRep* { return new suite::ReportToolbar(parent); });
}

}  // namespace suite
