#include "ProperCase.h"

#include <unicode/ucasemap.h>
#include <unicode/ustring.h>

#include <memory>
#include <stdexcept>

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

struct CaseMapClose {
  void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

// One word in title case by Unicode's full mappings: its first character in title case, all the others in
// lower case, each of them in as many UTF-16 units as the mapping needs. QChar's mappings would keep a letter
// whose mapping is longer than one unit ("İ" stays a capital inside a word) or lies outside the Basic
// Multilingual Plane. The word is cased as a whole (no break iterator of ICU's own: our separators alone make
// words) and at its first character even when that is no letter, so "o'neil" gives "O'neil" and "(abc" stays
// "(abc". The root locale: the result does not depend on the machine's language.
//
// "ß" at the start of a word becomes "Ss", its title case in Unicode: upper case would give "SS", with a
// second capital that proper case does not want, and "ẞ" is no mapping of Unicode's.
QString titleWord(QStringView word) {
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<UCaseMap, CaseMapClose> map(
      ucasemap_open("", U_TITLECASE_WHOLE_STRING | U_TITLECASE_NO_BREAK_ADJUSTMENT, &status));
  if (U_FAILURE(status)) throw std::runtime_error(u_errorName(status));

  const auto* source = reinterpret_cast<const UChar*>(word.utf16());
  const auto length = static_cast<int32_t>(word.size());
  // Most words keep their length; a few letters grow (up to three units for one, in Unicode's tables).
  QString result(word.size() + 8, Qt::Uninitialized);
  for (;;) {
    status = U_ZERO_ERROR;
    const int32_t written = ucasemap_toTitle(map.get(), reinterpret_cast<UChar*>(result.data()),
                                             static_cast<int32_t>(result.size()), source, length, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      result.resize(written);
      continue;
    }
    if (U_FAILURE(status)) throw std::runtime_error(u_errorName(status));
    result.resize(written);
    return result;
  }
}

}  // namespace

QString ProperCase(const QString& text) {
  QString result;
  result.reserve(text.size());
  qsizetype at = 0;
  while (at < text.size()) {
    if (isWordSeparator(text.at(at))) {
      result += text.at(at++);
      continue;
    }
    qsizetype end = at;
    while (end < text.size() && !isWordSeparator(text.at(end))) ++end;
    result += titleWord(QStringView(text).mid(at, end - at));
    at = end;
  }
  return result;
}

QString ArticleCodeTitle(const QString& configuredName) {
  QString name = runtime::Trim(configuredName);
  if (name.isEmpty()) name = QStringLiteral("Código");
  return ProperCase(name);
}

}  // namespace report_window
