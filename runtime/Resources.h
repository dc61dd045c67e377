#pragma once

#include <QIcon>
#include <QString>

namespace runtime {

inline constexpr int kResourceIcon = 1;

// Loads a picture from the program's own resources by name. Resource names ignore letter case, as they do in
// the executables of the suite's home platform. Fails with error 326 when the program has no such resource.
QIcon LoadResPicture(const QString& name, int resourceType);

}  // namespace runtime
