/*
 * Binds the component interfaces that the program calls to the suite's own classes, by handing
 * each interface a factory. Most classes need no arguments and go through one template; the report
 * runner and the report toolbar have factories of their own, because one needs a folder and the
 * other a parent widget.
 */
#include "Install.h"

#include <memory>

#include "components/Components.h"
#include "suite/data_session/DataSession.h"
#include "suite/platform/DesktopPlatform.h"
#include "suite/report_runner/ReportRunner.h"
#include "suite/toolbar/ReportToolbar.h"
#include "suite/utility/FieldTools.h"
#include "suite/utility/GeneralTools.h"
#include "suite/utility/IniReader.h"
#include "suite/utility/QueryCatalog.h"
#include "suite/utility/WorkstationInfo.h"

namespace suite {

namespace {

// Implementation must be default-constructible and derive from Interface.
template <class Interface, class Implementation>
void install() {
  components::Shared<Interface>::SetFactory([] { return std::make_unique<Implementation>(); });
}

// The runner writes a report as PDF, when the machine has no printer, to "CarpetaPDF" in section "Reportes"
// of Kelvorn.INI, or to its default folder.
std::unique_ptr<components::ReportRunner> makeReportRunner() {
  // Serves twice: as the reader's default value and as the replacement for an entry that is blank
  // after trimming.
  const QString fallback = report_runner::ReportRunner::defaultPdfFolder();
  const QString folder = components::iniReader()
                             .ReadValue(QStringLiteral("Kelvorn.INI"), QStringLiteral("Reportes"),
                                        QStringLiteral("CarpetaPDF"), fallback)
                             .trimmed();
  return std::make_unique<report_runner::ReportRunner>(folder.isEmpty() ? fallback : folder);
}

}  // namespace

void installComponents() {
  // The report runner's factory reads its folder through this component, so the INI reader has to
  // be installed before that factory runs.
  install<components::IniReader, utility::IniReader>();
  install<components::GeneralTools, utility::GeneralTools>();
  install<components::WorkstationInfo, utility::WorkstationInfo>();
  install<components::QueryCatalog, utility::QueryCatalog>();
  install<components::FieldTools, utility::FieldTools>();
  install<components::Platform, platform::DesktopPlatform>();
  install<components::DataSession, data_session::DataSession>();
  components::Shared<components::ReportRunner>::SetFactory(makeReportRunner);
  // Returns a plain pointer, unlike the factories above, and passes the parent on to the new
  // toolbar.
  components::TBarRep::SetFactory(
      [](QWidget* parent) -> components::TBarRep* { return new toolbar::ReportToolbar(parent); });
}

}  // namespace suite
