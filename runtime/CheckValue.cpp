#include "CheckValue.h"

#include <QCheckBox>

namespace runtime {

int16_t CheckValue(const QCheckBox& box) {
  switch (box.checkState()) {
    case Qt::Checked:
      return 1;
    case Qt::PartiallyChecked:
      return 2;
    case Qt::Unchecked:
      break;
  }
  return 0;
}

void SetCheckValue(QCheckBox& box, int16_t value) {
  switch (value) {
    case 1:
      box.setTristate(false);
      box.setCheckState(Qt::Checked);
      break;
    case 2:
      // Qt turns the box tristate by itself when it is set partially checked.
      box.setCheckState(Qt::PartiallyChecked);
      break;
    default:
      box.setTristate(false);
      box.setCheckState(Qt::Unchecked);
      break;
  }
}

void KeepUserClicksTwoState(QCheckBox& box) {
  // A tristate box cycles 0 → greyed → 1 under the user's clicks; it is tristate only while it is greyed, so
  // a click on a greyed box ticks it and every later click toggles.
  QObject::connect(&box, &QCheckBox::stateChanged, &box, [&box](int state) {
    if (state != Qt::PartiallyChecked) box.setTristate(false);
  });
}

}  // namespace runtime
