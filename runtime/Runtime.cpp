/*
 * Text and number primitives that turn positions counted from 1 into QString's offsets from 0 and
 * raise their failures through two shared helpers. They keep no state between calls. Session
 * start-up chains InStr, ToInteger and Mid to cut a key's value out of the command line.
 */
#include "Runtime.h"

#include <cmath>
#include <limits>

#include "RuntimeError.h"

namespace runtime {

namespace {

[[noreturn]] void RaiseInvalidArgument() {
  throw RuntimeError(errors::kInvalidArgument, QStringLiteral("Invalid procedure call or argument"));
}

[[noreturn]] void RaiseOverflow() {
  throw RuntimeError(errors::kOverflow, QStringLiteral("Overflow"));
}

}  // namespace

QString Trim(const QString& text) {
  qsizetype first = 0;
  qsizetype last = text.size();
  while (first < last && text.at(first) == u' ') ++first;
  while (last > first && text.at(last - 1) == u' ') --last;
  return text.mid(first, last - first);
}

int16_t ToInteger(qsizetype value) {
  if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max())
    RaiseOverflow();
  return static_cast<int16_t>(value);
}

qsizetype InStr(qsizetype start, const QString& text, const QString& what, Qt::CaseSensitivity cs) {
  // Expects start to be at least 1, since QString takes a negative offset as counted from the end.
  // No match gives -1, returned as 0.
  const qsizetype index = text.indexOf(what, start - 1, cs);
  return index < 0 ? 0 : index + 1;
}

QString Mid(const QString& text, qsizetype start, qsizetype length) {
  if (start < 1 || length < 0) RaiseInvalidArgument();
  // A start past the end gives empty text, not an error.
  return text.mid(start - 1, length);
}

double Val(const QString& text) {
  // Blanks go before any parsing, so "1 2" reads as 12.
  QString s;
  for (QChar c : text) {
    if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n')) s.append(c);
  }
  qsizetype i = 0;
  // Past the end this gives a null character, which matches no test below, so the scans stop there
  // by themselves.
  const auto at = [&](qsizetype k) { return k < s.size() ? s.at(k).toUpper() : QChar(); };

  if (at(0) == QLatin1Char('&')) {
    int base = 8;
    i = 1;
    if (at(1) == QLatin1Char('H')) {
      base = 16;
      i = 2;
    } else if (at(1) == QLatin1Char('O')) {
      i = 2;
    }
    uint64_t value = 0;
    int digits = 0;
    for (; i < s.size(); ++i) {
      const QChar c = at(i);
      // Starting at base means "not a digit": an 8 in an octal number ends the scan just as a
      // letter does.
      int digit = base;
      if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digit = c.unicode() - '0';
      if (c >= QLatin1Char('A') && c <= QLatin1Char('F')) digit = c.unicode() - 'A' + 10;
      if (digit >= base) break;
      value = value * base + digit;
      // Checked after each digit, so value is below 2^32 before every multiplication and cannot
      // wrap in 64 bits.
      if (value > 0xFFFFFFFFu) RaiseOverflow();
      ++digits;
    }
    if (digits == 0) return 0;
    // The value decides, not the number of digits: "&H8000" gives -32768, "&H10000" gives 65536.
    if (value <= 0xFFFFu) return static_cast<int16_t>(static_cast<uint16_t>(value));
    return static_cast<int32_t>(static_cast<uint32_t>(value));
  }

  // The longest prefix of the form [sign] digits [. digits] [E|D [sign] digits].
  QString number;
  if (at(i) == QLatin1Char('+') || at(i) == QLatin1Char('-')) number.append(s.at(i++));
  bool mantissa = false;
  // isDigit also accepts digits of other scripts, hence the ASCII limit.
  while (at(i).isDigit() && at(i).unicode() < 128) {
    number.append(s.at(i++));
    mantissa = true;
  }
  if (at(i) == QLatin1Char('.')) {
    number.append(s.at(i++));
    while (at(i).isDigit() && at(i).unicode() < 128) {
      number.append(s.at(i++));
      mantissa = true;
    }
  }
  if (!mantissa) return 0;
  if (at(i) == QLatin1Char('E') || at(i) == QLatin1Char('D')) {
    // Looks ahead with k and keeps the exponent only if it has digits: "2E+" stays 2, while "1D3"
    // becomes "1e3", 1000.
    qsizetype k = i + 1;
    QString exponent = QStringLiteral("e");
    if (at(k) == QLatin1Char('+') || at(k) == QLatin1Char('-')) exponent.append(s.at(k++));
    bool expDigits = false;
    while (at(k).isDigit() && at(k).unicode() < 128) {
      exponent.append(s.at(k++));
      expDigits = true;
    }
    if (expDigits) number.append(exponent);
  }
  const double value = number.toDouble();
  if (std::isinf(value)) RaiseOverflow();
  return value;
}

}  // namespace runtime
