#include "suite/icons/Icons.h"

#include <QDir>

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitIconResource() {
  Q_INIT_RESOURCE(suite_icons);
}

namespace suite::icons {

namespace {

const QString kFolder = QStringLiteral(":/icons");

}  // namespace

void initIcons() {
  static const bool done = [] {
    InitIconResource();
    return true;
  }();
  (void)done;
}

QStringList iconNames() {
  initIcons();
  QStringList names;
  const QStringList files = QDir(kFolder).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name);
  for (const QString& file : files) names.append(file.chopped(4));
  return names;
}

QIcon loadIconResource(const QString& name) {
  // Only names of the set reach the resource path, so a name with a path in it finds nothing.
  static const QStringList names = iconNames();
  const QString upper = name.toUpper();
  if (!names.contains(upper)) return {};
  return QIcon(kFolder + QLatin1Char('/') + upper + QStringLiteral(".svg"));
}

}  // namespace suite::icons
