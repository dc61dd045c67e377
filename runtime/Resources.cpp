#include "Resources.h"

#include <QFile>
#include <QRegularExpression>

#include "RuntimeError.h"

namespace runtime {

QIcon LoadResPicture(const QString& name, int resourceType) {
  if (resourceType != kResourceIcon) {
    throw RuntimeError(errors::kInvalidArgument, QStringLiteral("Invalid procedure call or argument"));
  }
  // The icons are bundled as ":/icons/NAME.svg" with upper-case names; a name is a plain identifier, so a
  // name from the INI file cannot reach another part of the resource tree.
  static const QRegularExpression kResourceName(QStringLiteral("^[A-Za-z0-9_]+$"));
  const QString path = QStringLiteral(":/icons/%1.svg").arg(name.toUpper());
  if (!kResourceName.match(name).hasMatch() || !QFile::exists(path)) {
    throw RuntimeError(errors::kResourceNotFound,
                       QStringLiteral("Resource with identifier '%1' not found").arg(name));
  }
  return QIcon(path);
}

}  // namespace runtime
