#pragma once

#include "components/GeneralTools.h"

namespace suite::utility {

// The suite's general helpers: text helpers, the error prompt and the window operations.
class GeneralTools final : public components::GeneralTools {
 public:
  // The suite writes Windows paths ending in "\"; on this platform the separator is "/". A trailing "\" or
  // "/" (one or several) becomes one "/", so a folder given the Windows way still joins with a file name.
  // Other backslashes are left alone: they are legal in file names here.
  QString WithBackslash(const QString& folder) override;
  // Null or no value gives empty text; any other value its text. A value without a text form fails with
  // error 13.
  QVariant NullToText(const QVariant& value) override;
  // The runtime's Replace with an empty replacement: start (from 1) is where the search begins, and the
  // result begins there too; compare 0 (or -1) matches letter case exactly, 1 ignores it. Left out, start is
  // 1 and compare 0. A null text to remove fails with error 94, a bad start or compare with error 5.
  QString RemoveText(const QString& text, const QVariant& toRemove, const QVariant& start = {},
                     const QVariant& compare = {}) override;
  // The modal abort/retry/ignore prompt over the active window. The title, when given, is the prompt's
  // caption; otherwise the program's.
  int16_t ErrorPrompt(const runtime::RuntimeError& error, const QVariant& title,
                      const QVariant& context) override;

  // Mode 0 centres the window on its screen (keeping its title bar on the screen when it is larger). The
  // suite knows no other mode: any other value fails with error 5. The mode is not written back.
  void PrepareWindow(QWidget& window, QVariant& mode) override;
  // Restores and saves the window's check boxes and option groups between runs (see WindowSettings).
  void ApplyWindowSettings(QWidget& window) override;
  void ReleaseWindow(QWidget& window) override;
};

}  // namespace suite::utility
