#include "ProperCase.h"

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

QString TrimSpaces(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && text.at(begin) == u' ') ++begin;
  while (end > begin && text.at(end - 1) == u' ') --end;
  return text.mid(begin, end - begin);
}

QString ArticleCodeTitle(const QString& configuredName) {
  QString name = TrimSpaces(configuredName);
  if (name.isEmpty()) name = QStringLiteral("Código");
  return ProperCase(name);
}
