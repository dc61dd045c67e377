#include "GeneralTools.h"

#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QWidget>

#include "ErrorPromptDialog.h"
#include "WindowSettings.h"

namespace suite::utility {

namespace {

using runtime::RuntimeError;
namespace errors = runtime::errors;

RuntimeError invalidArgument() {
  return RuntimeError(errors::kInvalidArgument, QStringLiteral("Invalid procedure call or argument"));
}

// An optional whole-number argument; the fallback when it was left out.
int optionalInt(const QVariant& argument, int fallback) {
  // An invalid variant means the argument was omitted, while a null one was passed and is an
  // error.
  if (!argument.isValid()) return fallback;
  if (argument.isNull()) throw RuntimeError(errors::kInvalidUseOfNull, QStringLiteral("Invalid use of Null"));
  bool isNumber = false;
  const int value = argument.toInt(&isNumber);
  if (!isNumber) throw RuntimeError(errors::kTypeMismatch, QStringLiteral("Type mismatch"));
  return value;
}

}  // namespace

// Strips every trailing separator of either kind, then adds one forward slash, so "data\\/"
// becomes "data/" and an empty folder becomes "/". Separators inside the path are left alone.
QString GeneralTools::WithBackslash(const QString& folder) {
  qsizetype end = folder.size();
  while (end > 0 && (folder[end - 1] == u'/' || folder[end - 1] == u'\\')) --end;
  return folder.left(end) + u'/';
}

QVariant GeneralTools::NullToText(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return QVariant(QStringLiteral(""));
  if (!value.canConvert<QString>())
    throw RuntimeError(errors::kTypeMismatch, QStringLiteral("Type mismatch"));
  return QVariant(value.toString());
}

// The result begins at the 1-based start, and the text before it is not returned: removing "-"
// from "a-b-c" with start 3 gives "bc". Compare 1 ignores case; 0 and -1 respect it. A start
// beyond the end gives empty text.
QString GeneralTools::RemoveText(const QString& text, const QVariant& toRemove, const QVariant& start,
                                 const QVariant& compare) {
  if (!toRemove.isValid() || toRemove.isNull()) {
    throw RuntimeError(errors::kInvalidUseOfNull, QStringLiteral("Invalid use of Null"));
  }
  const int from = optionalInt(start, 1);
  const int mode = optionalInt(compare, 0);
  if (from < 1 || (mode != -1 && mode != 0 && mode != 1)) throw invalidArgument();
  if (from > text.size()) return QStringLiteral("");

  QString result = text.mid(from - 1);
  const QString needle = toRemove.toString();
  if (!needle.isEmpty()) result.remove(needle, mode == 1 ? Qt::CaseInsensitive : Qt::CaseSensitive);
  return result;
}

int16_t GeneralTools::ErrorPrompt(const runtime::RuntimeError& error, const QVariant& title,
                                  const QVariant& context) {
  // An omitted or empty title falls back to the application's name; an omitted context becomes
  // empty text, for which the dialog shows no line.
  const QString caption =
      title.toString().isEmpty() ? QGuiApplication::applicationDisplayName() : title.toString();
  ErrorPromptDialog prompt(error.number(), error.description(), context.toString(), caption,
                           QApplication::activeWindow());
  prompt.exec();
  return prompt.Answer();
}

void GeneralTools::PrepareWindow(QWidget& window, QVariant& mode) {
  bool isNumber = false;
  if (mode.toInt(&isNumber) != 0 || !isNumber) throw invalidArgument();

  // A field whose Tag names a lookup table opens the lookup on F3 or a right click, which nothing on screen
  // would tell otherwise.
  for (QLineEdit* field : window.findChildren<QLineEdit*>()) {
    if (!field->property("Tag").toString().trimmed().isEmpty()) {
      field->setToolTip(QStringLiteral("F3 o clic derecho: consultar"));
    }
  }

  QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  QRect frame = window.frameGeometry();
  frame.moveCenter(area.center());
  window.move(std::max(frame.left(), area.left()), std::max(frame.top(), area.top()));
}

void GeneralTools::ApplyWindowSettings(QWidget& window) {
  WindowSettings(window).restore();
}

void GeneralTools::ReleaseWindow(QWidget& window) {
  WindowSettings(window).save();
}

}  // namespace suite::utility
