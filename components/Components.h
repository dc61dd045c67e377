/*
 * Wraps the per-class holder Shared in free functions that return references, so calling code
 * names neither the holder nor an implementing class.
 */
#pragma once

// The program's shared instances of the outside components, one per class, created on first use.

#include "components/DataSession.h"
#include "components/FieldTools.h"
#include "components/GeneralTools.h"
#include "components/IniReader.h"
#include "components/Platform.h"
#include "components/QueryCatalog.h"
#include "components/ReportRunner.h"
#include "components/Shared.h"
#include "components/WorkstationInfo.h"

namespace components {

// These accessors are inline because several source files may include this header, and ordinary
// definitions would then clash at link time.
inline IniReader& iniReader() {
  return Shared<IniReader>::Get();
}
inline GeneralTools& generalTools() {
  return Shared<GeneralTools>::Get();
}
inline WorkstationInfo& workstationInfo() {
  return Shared<WorkstationInfo>::Get();
}
// Callers share one session, so a server or database name set through this reference stays set for
// whoever calls Connect next.
inline DataSession& dataSession() {
  return Shared<DataSession>::Get();
}
inline FieldTools& fieldTools() {
  return Shared<FieldTools>::Get();
}
inline QueryCatalog& queryCatalog() {
  return Shared<QueryCatalog>::Get();
}
inline ReportRunner& reportRunner() {
  return Shared<ReportRunner>::Get();
}
inline Platform& platform() {
  return Shared<Platform>::Get();
}

}  // namespace components
