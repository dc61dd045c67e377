#include "ModGlobal.h"

namespace ModGlobal {

void StartSession() {}

QString Cfg(const QString& key) {
  (void)key;
  return {};
}

QString NombreReporte(const QString& name, const QString& suffix) {
  (void)name;
  (void)suffix;
  return {};
}

void DressForm(QWidget& window) { (void)window; }

}  // namespace ModGlobal
