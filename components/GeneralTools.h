#pragma once

#include <QString>
#include <QVariant>
#include <cstdint>

#include "runtime/RuntimeError.h"

class QWidget;

namespace components {

// The answers of ErrorPrompt, numbered as the message box numbers them.
namespace prompt {
inline constexpr int16_t kAbort = 3;
inline constexpr int16_t kRetry = 4;
inline constexpr int16_t kIgnore = 5;
}  // namespace prompt

class GeneralTools {
 public:
  virtual ~GeneralTools() = default;

  // The folder path ending in exactly one directory separator.
  virtual QString WithBackslash(const QString& folder) = 0;
  // The value as text; a null value gives empty text.
  virtual QVariant NullToText(const QVariant& value) = 0;
  // The text with every occurrence of toRemove removed.
  virtual QString RemoveText(const QString& text, const QVariant& toRemove, const QVariant& start = {},
                             const QVariant& compare = {}) = 0;
  // Shows the error with the context text, waits for the user and returns prompt::kAbort, kRetry or kIgnore.
  virtual int16_t ErrorPrompt(const runtime::RuntimeError& error, const QVariant& title,
                              const QVariant& context) = 0;

  // Window operations of the suite: what they change is the component's business.
  virtual void PrepareWindow(QWidget& window, QVariant& mode) = 0;
  virtual void ApplyWindowSettings(QWidget& window) = 0;
  virtual void ReleaseWindow(QWidget& window) = 0;
};

}  // namespace components
