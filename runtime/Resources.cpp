#include "Resources.h"

#include <QDir>
#include <QPixmap>
#include <QRegularExpression>

#include "RuntimeError.h"

namespace runtime {

QIcon LoadResPicture(const QString& name, int resourceType) {
  if (resourceType != kResourceIcon) {
    throw RuntimeError(errors::kInvalidArgument, QStringLiteral("Invalid procedure call or argument"));
  }
  // An icon is bundled as the folder ":/icons/NAME", upper-case, of PNG files named by their pixel size, one
  // for each size it is drawn at on screens at scale factor 1 and 2. A name is a plain identifier, so a name
  // from the INI file cannot reach another part of the resource tree.
  static const QRegularExpression kResourceName(QStringLiteral("^[A-Za-z0-9_]+$"));
  const QString folder = QStringLiteral(":/icons/") + name.toUpper();
  const QStringList files = kResourceName.match(name).hasMatch()
                                ? QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files)
                                : QStringList();
  QIcon icon;
  for (const QString& file : files) {
    // Added as pictures, not as files: a file would have the icon look for an engine plugin for its type.
    QPixmap picture;
    if (picture.load(folder + QLatin1Char('/') + file, "PNG")) icon.addPixmap(picture);
  }
  if (icon.isNull()) {
    throw RuntimeError(errors::kResourceNotFound,
                       QStringLiteral("Resource with identifier '%1' not found").arg(name));
  }
  return icon;
}

}  // namespace runtime
