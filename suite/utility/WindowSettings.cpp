#include "WindowSettings.h"

#include <QCheckBox>
#include <QHash>
#include <QRadioButton>
#include <QSet>
#include <QSettings>

#include "runtime/CheckValue.h"
#include "runtime/RuntimeError.h"

namespace suite::utility {

namespace {

const QString kOrganisation = QStringLiteral("Kelvorn");
const QString kCheckBoxes = QStringLiteral("CheckBoxes");
const QString kOptionGroups = QStringLiteral("OptionGroups");

// Option buttons exclude each other within their container, so the container names the group. An option
// without a named container falls back to its own (array) name.
QString groupOf(const QRadioButton& option) {
  const QWidget* container = option.parentWidget();
  if (container && !container->objectName().isEmpty()) return WindowSettings::identityOf(*container);
  return option.objectName();
}

// The window's controls of one kind by identity; a name that two controls share is nobody's.
template <class Control>
QHash<QString, Control*> controlsOf(QWidget& window) {
  QHash<QString, Control*> controls;
  QSet<QString> ambiguous;
  for (Control* control : window.findChildren<Control*>()) {
    const QString identity = WindowSettings::identityOf(*control);
    if (identity.isEmpty() || ambiguous.contains(identity)) continue;
    if (controls.contains(identity)) {
      controls.remove(identity);
      ambiguous.insert(identity);
      continue;
    }
    controls.insert(identity, control);
  }
  return controls;
}

}  // namespace

QString WindowSettings::applicationOf(const QWidget& window) {
  return window.objectName().isEmpty() ? QString::fromLatin1(window.metaObject()->className())
                                       : window.objectName();
}

QString WindowSettings::identityOf(const QWidget& control) {
  if (control.objectName().isEmpty()) return {};
  const QVariant index = control.property("Index");
  bool isNumber = false;
  const int number = index.toInt(&isNumber);
  return index.isValid() && isNumber ? QStringLiteral("%1(%2)").arg(control.objectName()).arg(number)
                                     : control.objectName();
}

void WindowSettings::restore() {
  // A damaged file is read as far as it can be, and every value is checked before a control takes it. (Qt
  // reports a damaged file only to the first reader in a process, so its status is no guide.)
  QSettings settings(kOrganisation, applicationOf(window_));

  const auto checkBoxes = controlsOf<QCheckBox>(window_);
  settings.beginGroup(kCheckBoxes);
  for (const QString& identity : settings.childKeys()) {
    QCheckBox* box = checkBoxes.value(identity);
    bool isNumber = false;
    const int value = settings.value(identity).toInt(&isNumber);
    if (!box || !isNumber || value < 0 || value > 2) continue;
    runtime::SetCheckValue(*box, static_cast<int16_t>(value));
  }
  settings.endGroup();

  // One stored option per group: restoring it lets the group's exclusivity clear the others, so a group never
  // ends up with two selected.
  const auto options = controlsOf<QRadioButton>(window_);
  settings.beginGroup(kOptionGroups);
  for (const QString& group : settings.childKeys()) {
    QRadioButton* option = options.value(settings.value(group).toString());
    if (!option || groupOf(*option) != group) continue;
    option->setChecked(true);
  }
  settings.endGroup();
}

void WindowSettings::save() {
  // The file holds this window's choices and nothing else, and they are written whole each time: starting
  // from no keys drops the values of controls the window no longer has, and what a damaged file held beside
  // them. The file is replaced only once the new one is written in full (QSettings writes it beside and
  // renames it), so a save that fails leaves the choices saved before.
  QSettings settings(kOrganisation, applicationOf(window_));
  settings.clear();

  settings.beginGroup(kCheckBoxes);
  const auto checkBoxes = controlsOf<QCheckBox>(window_);
  for (auto it = checkBoxes.cbegin(); it != checkBoxes.cend(); ++it) {
    settings.setValue(it.key(), runtime::CheckValue(*it.value()));
  }
  settings.endGroup();

  settings.beginGroup(kOptionGroups);
  const auto options = controlsOf<QRadioButton>(window_);
  QHash<QString, QString> selected;
  for (auto it = options.cbegin(); it != options.cend(); ++it) {
    if (!it.value()->isChecked()) continue;
    const QString group = groupOf(*it.value());
    // An option group that is not exclusive may hold two selected options; keep one, the same one each time.
    if (!selected.contains(group) || it.key() < selected.value(group)) selected.insert(group, it.key());
  }
  for (auto it = selected.cbegin(); it != selected.cend(); ++it) settings.setValue(it.key(), it.value());
  settings.endGroup();

  settings.sync();
  if (settings.status() == QSettings::AccessError) {
    throw runtime::RuntimeError(
        runtime::errors::kPermissionDenied,
        QStringLiteral("No se pudo guardar la configuración de la ventana en %1").arg(settings.fileName()));
  }
}

}  // namespace suite::utility
