#include "FigureSum.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace suite::report_runner {

namespace {

__extension__ using Int128 = __int128;

constexpr int64_t kBillion = 1'000'000'000;
// Beyond this a figure or a sum is no longer kept in billionths: 10^28 of them still leaves room for sums.
constexpr double kLargestExact = 1e28;

// The double's exact value in billionths, rounded half away from zero; nothing for one too large.
std::optional<Int128> billionthsOf(double figure) {
  if (!std::isfinite(figure) || std::abs(figure) >= kLargestExact) return std::nullopt;
  if (figure == 0) return Int128(0);
  int exponent = 0;
  const double fraction = std::frexp(figure, &exponent);  // figure = fraction * 2^exponent, |fraction| < 1
  const auto mantissa = static_cast<int64_t>(std::ldexp(fraction, 53));
  const int shift = exponent - 53;  // figure = mantissa * 2^shift, exactly
  Int128 scaled = Int128(mantissa) * kBillion;
  if (shift >= 0) return scaled << shift;  // below 10^28 * 10^9: within 127 bits
  const int right = -shift;
  if (right > 120) return Int128(0);
  const Int128 half = Int128(1) << (right - 1);
  return scaled >= 0 ? (scaled + half) >> right : -((-scaled + half) >> right);
}

constexpr Int128 powerOfTen(int n) {
  Int128 p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

constexpr Int128 kLargestBillionths = powerOfTen(37);  // kLargestExact in billionths

// The digits of a non-negative number.
QString digitsOf(Int128 n) {
  if (n == 0) return QStringLiteral("0");
  QString digits;
  while (n > 0) {
    digits.prepend(QChar(char16_t(u'0' + int(n % 10))));
    n /= 10;
  }
  return digits;
}

// Billionths rounded to `decimals` and written as the locale writes numbers.
QString written(const QLocale& locale, Int128 billionths, int decimals) {
  const bool negative = billionths < 0;
  const Int128 unit = powerOfTen(FigureSum::kMaxDecimals - decimals);
  Int128 magnitude = negative ? -billionths : billionths;
  magnitude = (magnitude + unit / 2) / unit;  // in units of 10^-decimals, rounded half away from zero
  const Int128 scale = powerOfTen(decimals);
  QString whole = digitsOf(magnitude / scale);
  if (!(locale.numberOptions() & QLocale::OmitGroupSeparator)) {
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3) whole.insert(at, locale.groupSeparator());
  }
  QString text = (negative && magnitude != 0 ? locale.negativeSign() : QString()) + whole;
  if (decimals > 0) {
    text += locale.decimalPoint() + digitsOf(magnitude % scale).rightJustified(decimals, u'0');
  }
  return text;
}

// Below this, QLocale writes the double with every digit it has right: the usual case, left to it so that a
// report of ordinary figures reads exactly as it always has.
bool ordinary(double magnitude, int decimals) {
  return magnitude < std::pow(10.0, 15 - decimals);
}

}  // namespace

void FigureSum::add(double figure) {
  if (exact_) {
    const std::optional<Int128> scaled = billionthsOf(figure);
    Int128 sum = 0;
    if (scaled && !__builtin_add_overflow(billionths_, *scaled, &sum) &&
        (sum < 0 ? -sum : sum) <= kLargestBillionths) {
      billionths_ = sum;
      return;
    }
    exact_ = false;
    approximate_ = static_cast<long double>(billionths_) / kBillion;
  }
  approximate_ += figure;
}

double FigureSum::value() const {
  return exact_ ? static_cast<double>(static_cast<long double>(billionths_) / kBillion)
                : static_cast<double>(approximate_);
}

bool FigureSum::exactWith(int decimals) const {
  if (!exact_) {
    const double v = value();
    return std::abs(v * std::pow(10.0, decimals) - std::round(v * std::pow(10.0, decimals))) < 1e-6;
  }
  return billionths_ % powerOfTen(kMaxDecimals - std::clamp(decimals, 0, kMaxDecimals)) == 0;
}

QString FigureSum::toString(const QLocale& locale, int decimals) const {
  decimals = std::clamp(decimals, 0, kMaxDecimals);
  const double v = value();
  if (!exact_ || ordinary(std::abs(v), decimals)) return figureText(locale, v, decimals);
  return written(locale, billionths_, decimals);
}

QString figureText(const QLocale& locale, double figure, int decimals) {
  decimals = std::clamp(decimals, 0, FigureSum::kMaxDecimals);
  // Whole figures as integers, so that -0.4 is 0 and not "-0".
  if (decimals == 0 && std::abs(figure) < 9e15) return locale.toString(qRound64(figure));
  if (ordinary(std::abs(figure), decimals)) return locale.toString(figure, 'f', decimals);
  if (const std::optional<Int128> scaled = billionthsOf(figure)) return written(locale, *scaled, decimals);
  return locale.toString(figure, 'f', decimals);
}

}  // namespace suite::report_runner
