#include "KeyCodes.h"

#include <QKeyEvent>
#include <array>
#include <utility>

namespace runtime {

namespace {

// Keys whose Windows code is not their Qt code; letters and digits share their codes (A is 65, 0 is 48).
constexpr std::array<std::pair<int, int16_t>, 24> kNamedKeys{{
    {Qt::Key_Backspace, keys::kBack},
    {Qt::Key_Tab, keys::kTab},
    {Qt::Key_Backtab, keys::kTab},
    {Qt::Key_Return, keys::kReturn},
    {Qt::Key_Enter, keys::kReturn},
    {Qt::Key_Shift, keys::kShift},
    {Qt::Key_Control, keys::kControl},
    {Qt::Key_Alt, keys::kMenu},
    {Qt::Key_Escape, keys::kEscape},
    {Qt::Key_Space, keys::kSpace},
    {Qt::Key_PageUp, keys::kPageUp},
    {Qt::Key_PageDown, keys::kPageDown},
    {Qt::Key_End, keys::kEnd},
    {Qt::Key_Home, keys::kHome},
    {Qt::Key_Left, keys::kLeft},
    {Qt::Key_Up, keys::kUp},
    {Qt::Key_Right, keys::kRight},
    {Qt::Key_Down, keys::kDown},
    {Qt::Key_Insert, keys::kInsert},
    {Qt::Key_Delete, keys::kDelete},
    {Qt::Key_Pause, 19},
    {Qt::Key_CapsLock, 20},
    {Qt::Key_Print, 44},
    {Qt::Key_Menu, 93},
}};

}  // namespace

int16_t KeyCodeOf(const QKeyEvent& event) {
  const int key = event.key();
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
    return static_cast<int16_t>(key);
  }
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
    return static_cast<int16_t>(keys::kF1 + (key - Qt::Key_F1));
  }
  for (const auto& [qtKey, code] : kNamedKeys) {
    if (qtKey == key) return code;
  }
  return 0;
}

int QtKeyOf(int16_t keyCode) {
  if ((keyCode >= 'A' && keyCode <= 'Z') || (keyCode >= '0' && keyCode <= '9')) return keyCode;
  if (keyCode >= keys::kF1 && keyCode <= keys::kF1 + 23) return Qt::Key_F1 + (keyCode - keys::kF1);
  for (const auto& [qtKey, code] : kNamedKeys) {
    // The first entry of a code is its plain key: Tab before Backtab, Return before Enter.
    if (code == keyCode) return qtKey;
  }
  return Qt::Key_unknown;
}

int16_t ShiftStateOf(Qt::KeyboardModifiers modifiers) {
  int16_t state = 0;
  if (modifiers & Qt::ShiftModifier) state |= shift::kShiftMask;
  if (modifiers & Qt::ControlModifier) state |= shift::kCtrlMask;
  if (modifiers & Qt::AltModifier) state |= shift::kAltMask;
  return state;
}

int16_t MouseButtonOf(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return mouse::kLeftButton;
    case Qt::RightButton:
      return mouse::kRightButton;
    case Qt::MiddleButton:
      return mouse::kMiddleButton;
    default:
      return 0;
  }
}

int16_t CharCodeOf(const QKeyEvent& event) {
  const QString text = event.text();
  if (text.isEmpty()) return 0;
  // Character codes are 16-bit: a unit above 0x7FFF reads as a negative number, as it does on Windows.
  return static_cast<int16_t>(text.at(0).unicode());
}

QString TextOfCharCode(int16_t charCode) {
  if (charCode == 0) return {};
  return QString(QChar(static_cast<char16_t>(static_cast<uint16_t>(charCode))));
}

}  // namespace runtime
