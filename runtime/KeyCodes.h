#pragma once

#include <qnamespace.h>

#include <QString>
#include <cstdint>

class QKeyEvent;

namespace runtime {

// Key codes of the Windows kind (virtual-key codes), as key-down handlers and the field tools see them.
namespace keys {
inline constexpr int16_t kBack = 8;
inline constexpr int16_t kTab = 9;
inline constexpr int16_t kReturn = 13;
inline constexpr int16_t kShift = 16;
inline constexpr int16_t kControl = 17;
inline constexpr int16_t kMenu = 18;  // Alt
inline constexpr int16_t kEscape = 27;
inline constexpr int16_t kSpace = 32;
inline constexpr int16_t kPageUp = 33;
inline constexpr int16_t kPageDown = 34;
inline constexpr int16_t kEnd = 35;
inline constexpr int16_t kHome = 36;
inline constexpr int16_t kLeft = 37;
inline constexpr int16_t kUp = 38;
inline constexpr int16_t kRight = 39;
inline constexpr int16_t kDown = 40;
inline constexpr int16_t kInsert = 45;
inline constexpr int16_t kDelete = 46;
inline constexpr int16_t kF1 = 112;  // F1 to F12 are 112 to 123
inline constexpr int16_t kF12 = 123;
}  // namespace keys

// Shift states of key and mouse events.
namespace shift {
inline constexpr int16_t kShiftMask = 1;
inline constexpr int16_t kCtrlMask = 2;
inline constexpr int16_t kAltMask = 4;
}  // namespace shift

// Mouse buttons of mouse events.
namespace mouse {
inline constexpr int16_t kLeftButton = 1;
inline constexpr int16_t kRightButton = 2;
inline constexpr int16_t kMiddleButton = 4;
}  // namespace mouse

// The Windows key code of a Qt key event; 0 when the key has none.
int16_t KeyCodeOf(const QKeyEvent& event);
// The Qt key of a Windows key code; Qt::Key_unknown when there is none.
int QtKeyOf(int16_t keyCode);
// The shift state of a Qt event's modifiers.
int16_t ShiftStateOf(Qt::KeyboardModifiers modifiers);
// The mouse button number of a Qt button.
int16_t MouseButtonOf(Qt::MouseButton button);

// The character code of a key press (the first UTF-16 unit of the typed text), 0 when it types nothing.
int16_t CharCodeOf(const QKeyEvent& event);
// The text that a character code types.
QString TextOfCharCode(int16_t charCode);

}  // namespace runtime
