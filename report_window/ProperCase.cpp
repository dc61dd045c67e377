#include "ProperCase.h"

#include "runtime/Runtime.h"

namespace report_window {

namespace {

bool isWordSeparator(QChar c) {
  switch (c.unicode()) {
    case u' ':
    case u'\t':
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case u'\0':
      return true;
    default:
      return false;
  }
}

}  // namespace

QString ProperCase(const QString& text) {
  QString result;
  result.reserve(text.size());
  bool wordStart = true;
  for (const QChar c : text) {
    if (isWordSeparator(c)) {
      result += c;
      wordStart = true;
      continue;
    }
    result += wordStart ? c.toUpper() : c.toLower();
    wordStart = false;
  }
  return result;
}

QString ArticleCodeTitle(const QString& configuredName) {
  QString name = runtime::Trim(configuredName);
  if (name.isEmpty()) name = QStringLiteral("Código");
  return ProperCase(name);
}

}  // namespace report_window
