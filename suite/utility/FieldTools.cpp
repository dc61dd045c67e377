#include "FieldTools.h"

#include <QApplication>
#include <QLineEdit>
#include <QWidget>

#include "components/KeyCodes.h"

namespace suite {

int32_t FieldTools::IndexOfField(const QString& fieldName, const components::ControlArrayBase& controls,
                                 const QVariant& optional) {
  (void)optional;
  for (int index : controls.Indexes()) {
    const QWidget* member = controls.Member(index);
    if (member->property("DataField").toString().compare(fieldName, Qt::CaseInsensitive) == 0) {
      return member->property("Index").toInt();
    }
  }
  return -1;
}

QWidget* FieldTools::NextInTabOrder(QWidget& from, bool forward) {
  QWidget* window = from.window();
  QWidget* candidate = &from;
  // The focus chain is circular and holds every widget of the window, so one lap visits each candidate once.
  for (;;) {
    candidate = forward ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
    if (candidate == nullptr || candidate == &from) return nullptr;
    // What Qt's own Tab handling accepts: a widget that takes focus by Tab, is shown and enabled, and belongs
    // to the same window (not a widget of a child dialog that shares the chain).
    if ((candidate->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && candidate->focusProxy() == nullptr &&
        candidate->window() == window && candidate->isVisibleTo(window) && candidate->isEnabled()) {
      return candidate;
    }
  }
}

void FieldTools::TranslateKeyDown(int16_t& keyCode) {
  bool forward = true;
  switch (keyCode) {
    case components::keys::kReturn:
    case components::keys::kDown:
      break;
    case components::keys::kUp:
      forward = false;
      break;
    default:
      return;
  }
  keyCode = 0;
  if (QWidget* focus = QApplication::focusWidget()) {
    if (QWidget* next = NextInTabOrder(*focus, forward)) {
      next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }
  }
}

void FieldTools::FilterKeyPress(QLineEdit& textBox, int16_t& keyAscii) {
  (void)textBox;
  if (keyAscii == components::keys::kReturn) keyAscii = 0;
}

}  // namespace suite
