/*
 * Turns a resource name into a bundled SVG icon, throwing a RuntimeError for another resource type
 * or an unknown name.
 */
#include "Resources.h"

#include <QFile>

#include "RuntimeError.h"

namespace components {

QIcon LoadResPicture(const QString& name, int resourceType) {
  if (resourceType != kResourceIcon) {
    throw RuntimeError(errors::kInvalidArgument, QStringLiteral("Invalid procedure call or argument"));
  }
  // The icons are bundled as ":/icons/NAME.svg" with upper-case names.
  const QString path = QStringLiteral(":/icons/%1.svg").arg(name.toUpper());
  // Checked here because QIcon accepts a missing file silently and would only show up blank later.
  if (name.isEmpty() || !QFile::exists(path)) {
    throw RuntimeError(errors::kResourceNotFound,
                       QStringLiteral("Resource with identifier '%1' not found").arg(name));
  }
  return QIcon(path);
}

}  // namespace components
