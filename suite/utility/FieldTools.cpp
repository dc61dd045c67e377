#include "FieldTools.h"

#include <QApplication>
#include <QLineEdit>
#include <QWidget>

#include "runtime/KeyCodes.h"

namespace suite::utility {

namespace {

// The toolkit's own Tab move, which is protected: reached through a member pointer formed in a derived
// class, the one way the language allows, and still dispatched to the widget's own override.
struct TabMove : QWidget {
  static bool Run(QWidget& from, bool forward) { return (from.*(&TabMove::focusNextPrevChild))(forward); }
};

}  // namespace

int32_t FieldTools::IndexOfField(const QString& fieldName, const runtime::ControlArrayBase& controls,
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

void FieldTools::TranslateKeyDown(int16_t& keyCode) {
  bool forward = true;
  switch (keyCode) {
    case runtime::keys::kReturn:
    case runtime::keys::kDown:
      break;
    case runtime::keys::kUp:
      forward = false;
      break;
    default:
      return;
  }
  keyCode = 0;
  if (QWidget* focus = QApplication::focusWidget()) TabMove::Run(*focus, forward);
}

void FieldTools::FilterKeyPress(QLineEdit& textBox, int16_t& keyAscii) {
  (void)textBox;
  if (keyAscii == runtime::keys::kReturn) keyAscii = 0;
}

}  // namespace suite::utility
