// The criteria fields: current field, lookup button, keys through the field tools, and the lookup itself.
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include "Dalvemo.h"
#include "TextBox.h"
#include "Twips.h"
#include "catalog/Def_QConsulta.h"
#include "components/Components.h"
#include "runtime/KeyCodes.h"
#include "runtime/Runtime.h"

namespace {

// A key event that the field tools rewrote: delivered to the field as it stands, never routed again.
class ReplacementKeyEvent final : public QKeyEvent {
 public:
  using QKeyEvent::QKeyEvent;
};

// The Qt key that types a character, for a replacement key event: Latin-1 keys carry the upper-case code of
// their character, the control characters that a text box acts on carry their named keys.
int QtKeyOfCharCode(int16_t charCode) {
  const char16_t unit = static_cast<char16_t>(static_cast<uint16_t>(charCode));
  switch (unit) {
    case 8:
      return Qt::Key_Backspace;
    case 9:
      return Qt::Key_Tab;
    case 13:
      return Qt::Key_Return;
    case 27:
      return Qt::Key_Escape;
    default:
      break;
  }
  const QChar character(unit);
  if (unit >= 0x20 && unit <= 0xFF && character.isPrint()) return character.toUpper().unicode();
  return Qt::Key_unknown;
}

// The text that a replacement key types when it was chosen by key code alone.
QString TextOfKeyCode(int16_t keyCode, Qt::KeyboardModifiers modifiers) {
  if (keyCode >= 'A' && keyCode <= 'Z') {
    const QChar letter(static_cast<char16_t>(keyCode));
    return (modifiers & Qt::ShiftModifier) ? QString(letter) : QString(letter.toLower());
  }
  if ((keyCode >= '0' && keyCode <= '9') || keyCode == runtime::keys::kSpace ||
      keyCode == runtime::keys::kReturn || keyCode == runtime::keys::kTab ||
      keyCode == runtime::keys::kBack || keyCode == runtime::keys::kEscape) {
    return QString(QChar(static_cast<char16_t>(keyCode)));
  }
  return {};
}

}  // namespace

void Dalvemo::txtFields_GotFocus(int16_t Index) {
  CampoActual = Index;
  const bool hasLookup = !runtime::Trim(txtFields(Index).property("Tag").toString()).isEmpty();
  if (TBarRep1->metaObject()->indexOfProperty("LookupButtonEnabled") < 0) {
    throw runtime::RuntimeError(runtime::errors::kObjectDoesNotSupport,
                                QStringLiteral("Object doesn't support this property or method"));
  }
  TBarRep1->setProperty("LookupButtonEnabled", hasLookup);
}

void Dalvemo::txtFields_KeyDown(int16_t Index, int16_t& KeyCode, int16_t Shift) {
  (void)Index;
  (void)Shift;
  components::fieldTools().TranslateKeyDown(KeyCode);
  TBarRep1->HandleKey(KeyCode);
}

void Dalvemo::txtFields_KeyPress(int16_t Index, int16_t& KeyAscii) {
  components::fieldTools().FilterKeyPress(txtFields(Index), KeyAscii);
}

void Dalvemo::txtFields_MouseDown(int16_t Index, int16_t Button, int16_t Shift, float X, float Y) {
  (void)Shift;
  (void)X;
  (void)Y;
  CampoActual = Index;
  if (Button == runtime::mouse::kRightButton) LookupCurrentField();
}

void Dalvemo::LookupCurrentField() {
  QString table = txtFields(CampoActual).property("Tag").toString();
  if (runtime::Trim(table).isEmpty()) return;

  QString description;
  QString key;
  QString extra;
  Def_QConsulta::LookupColumns(table, description, key, extra);

  int32_t mode = 0;
  components::dataSession().LookupDialog(table, mode, key, extra, description);

  // A table name of blanks is no choice, as an empty one is not; the key goes in whole, longer than the box's
  // maximum or not.
  if (!runtime::Trim(table).isEmpty()) {
    report_window::WriteWholeText(txtFields(CampoActual), runtime::Trim(key));
  }

  int16_t enter = runtime::keys::kReturn;
  txtFields_KeyDown(CampoActual, enter, 0);
}

bool Dalvemo::routeFieldEvent(QLineEdit& field, QEvent* event) {
  const auto index = static_cast<int16_t>(field.property("Index").toInt());
  switch (event->type()) {
    case QEvent::FocusIn:
      txtFields_GotFocus(index);
      return false;

    case QEvent::MouseButtonPress: {
      const auto& mouse = *static_cast<QMouseEvent*>(event);
      const QPointF at = mouse.position();
      const int16_t button = runtime::MouseButtonOf(mouse.button());
      txtFields_MouseDown(index, button, runtime::ShiftStateOf(mouse.modifiers()),
                          report_window::PixelsToTwips(at.x(), field.logicalDpiX()),
                          report_window::PixelsToTwips(at.y(), field.logicalDpiY()));
      // A right press is the lookup: the box must not also start a selection with it.
      return button == runtime::mouse::kRightButton;
    }

    case QEvent::ContextMenu:
      // The right button belongs to the lookup; the keyboard's menu key still opens the box's own menu.
      if (static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Mouse) {
        event->accept();
        return true;
      }
      return false;

    case QEvent::ShortcutOverride: {
      // Keys typed in a field are the field's: the toolbar hears them through HandleKey, once, and no window
      // shortcut may take them first. Alt combinations stay with the window, whose captions' access keys
      // must keep working from inside a field.
      auto& key = *static_cast<QKeyEvent*>(event);
      if (key.modifiers() & Qt::AltModifier) return false;
      key.accept();
      return true;
    }

    case QEvent::KeyPress: {
      if (dynamic_cast<ReplacementKeyEvent*>(event) != nullptr) return false;
      auto& key = *static_cast<QKeyEvent*>(event);

      int qtKey = key.key();
      QString text = key.text();
      bool replaced = false;

      // A key without a key code of its own (punctuation, dead keys, most non-Latin keys) has no key-down
      // that the field tools could translate; it still types its character below.
      const int16_t original = runtime::KeyCodeOf(key);
      if (original != 0) {
        int16_t keyCode = original;
        txtFields_KeyDown(index, keyCode, runtime::ShiftStateOf(key.modifiers()));
        // A swallowed key is gone as a whole: it types no character either.
        if (keyCode == 0) return true;
        if (keyCode != original) {
          qtKey = runtime::QtKeyOf(keyCode);
          text = TextOfKeyCode(keyCode, key.modifiers());
          replaced = true;
        }
      }

      if (!text.isEmpty()) {
        const auto typed = static_cast<int16_t>(text.at(0).unicode());
        int16_t keyAscii = typed;
        txtFields_KeyPress(index, keyAscii);
        if (keyAscii == 0) return true;
        if (keyAscii != typed) {
          qtKey = QtKeyOfCharCode(keyAscii);
          text = runtime::TextOfCharCode(keyAscii);
          replaced = true;
        }
      }

      if (!replaced) return false;
      ReplacementKeyEvent replacement(QEvent::KeyPress, qtKey, key.modifiers(), text, key.isAutoRepeat());
      QCoreApplication::sendEvent(&field, &replacement);
      return true;
    }

    default:
      return false;
  }
}
