/*
 * Lets callers reach a component without naming Shared or its factory. Each accessor forwards to
 * Shared<T>::Get(), which asserts that a factory is installed and runs it when no instance exists,
 * so factories or ready instances must be in place first. A reference kept across Install or Reset
 * dangles.
 */
#pragma once

// The program's shared instances of the outside components, one per class, created on first use.

#include "DataSession.h"
#include "FieldTools.h"
#include "GeneralTools.h"
#include "IniReader.h"
#include "Platform.h"
#include "QueryCatalog.h"
#include "ReportRunner.h"
#include "Shared.h"
#include "WorkstationInfo.h"

namespace components {

inline IniReader& iniReader() { return Shared<IniReader>::Get(); }
inline GeneralTools& generalTools() { return Shared<GeneralTools>::Get(); }
inline WorkstationInfo& workstationInfo() { return Shared<WorkstationInfo>::Get(); }
inline DataSession& dataSession() { return Shared<DataSession>::Get(); }
inline FieldTools& fieldTools() { return Shared<FieldTools>::Get(); }
inline QueryCatalog& queryCatalog() { return Shared<QueryCatalog>::Get(); }
inline ReportRunner& reportRunner() { return Shared<ReportRunner>::Get(); }
inline Platform& platform() { return Shared<Platform>::Get(); }

}  // namespace components
