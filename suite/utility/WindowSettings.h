#pragma once

#include <QString>
#include <Qt>

class QSettings;
class QWidget;

namespace suite::utility {

// Remembers a window's choices between runs, per user: the value of every check box and the selected option
// of every option group, so that a user finds the window as they left it. The criteria texts are not kept:
// ranges are a question of the one report, and a bound left over from yesterday would silently narrow
// today's.
//
// The settings live in the user's settings of organisation "Kelvorn", application the window's object name
// (its class name when it has none). Controls are told apart by object name and, for the members of a control
// array, their "Index" property. A control without an object name is not remembered.
class WindowSettings {
 public:
  explicit WindowSettings(QWidget& window) : window_(window) {}

  // Restores what Save stored. A missing settings file changes nothing, a damaged one nothing but what can
  // still be read of it; a stored value for a control the window no longer has, or a value a control cannot
  // take, is ignored.
  void restore();
  // Stores the window's current choices, replacing everything stored before. Fails with error 70 when they
  // cannot be written.
  void save();

  // The settings' application name for the window.
  static QString applicationOf(const QWidget& window);
  // A control's name in the settings: "name", or "name(index)" for a member of a control array.
  static QString identityOf(const QWidget& control);

 private:
  QWidget& window_;
};

}  // namespace suite::utility
