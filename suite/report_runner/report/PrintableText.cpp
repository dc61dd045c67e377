#include "PrintableText.h"

namespace suite::report_runner {

namespace {

bool breaksLine(char16_t c) {
  switch (c) {
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case u'\u0085':  // next line
    case u'\u2028':  // line separator
    case u'\u2029':  // paragraph separator
      return true;
    default:
      return false;
  }
}

// The C0 and C1 controls (NUL among them), and the bidirectional embeddings, overrides and isolates, which
// would reorder what follows them: "gnp.exe" after a right-to-left override shows as "exe.png".
bool isControl(char16_t c) {
  return c < 0x20 || (c >= 0x7f && c < 0xa0) || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

qsizetype firstMark(QStringView text) {
  qsizetype i = 0;
  while (i < text.size() && !isControl(text[i].unicode()) && !breaksLine(text[i].unicode())) ++i;
  return i;
}

}  // namespace

bool needsMarks(QStringView text) {
  return firstMark(text) < text.size();
}

QString printableText(QStringView text) {
  qsizetype i = firstMark(text);
  if (i == text.size()) return text.toString();  // the usual case: nothing to replace

  QString out;
  out.reserve(text.size());
  out += text.left(i);
  for (; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      continue;  // a Windows line end is one break, marked once
    }
    if (breaksLine(c)) {
      out += QChar(u'\u21b5');
    } else if (c == u'\t') {
      out += u' ';
    } else if (isControl(c)) {
      out += QChar(u'\ufffd');
    } else {
      out += QChar(c);
    }
  }
  return out;
}

QString withNulMarked(QString text) {
  if (text.contains(QChar(u'\0'))) text.replace(QChar(u'\0'), QChar(u'\ufffd'));
  return text;
}

}  // namespace suite::report_runner
