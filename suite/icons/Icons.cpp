#include "suite/icons/Icons.h"

#include <QDir>

#include "runtime/Resources.h"
#include "runtime/RuntimeError.h"

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitIconResource() {
  Q_INIT_RESOURCE(suite_icons);
}

namespace suite::icons {

void initIcons() {
  static const bool done = [] {
    InitIconResource();
    return true;
  }();
  (void)done;
}

QStringList iconNames() {
  initIcons();
  return QDir(QStringLiteral(":/icons")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

QIcon loadIconResource(const QString& name) {
  // Only names of the set reach the resource path, so a name with a path in it finds nothing.
  static const QStringList names = iconNames();
  if (!names.contains(name.toUpper())) return {};
  try {
    return runtime::LoadResPicture(name, runtime::kResourceIcon);
  } catch (const runtime::RuntimeError&) {
    return {};
  }
}

}  // namespace suite::icons
