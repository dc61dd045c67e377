#pragma once

#include <QLocale>
#include <QString>

namespace suite::report_runner {

// A sum of a report's figures that stays right however large they are. A double holds 15 or 16 digits, so a
// total of 1e20 and 12.5 would come out as 1e20; the sum is kept instead as a whole number of billionths
// (128 bits), to which each figure is added at its exact binary value rounded to the billionth (the decimal
// that the database stored, for any figure a NUMERIC of up to 9 decimals can hold). A sum beyond 10^28 goes
// on as the nearest long double and says so.
class FigureSum {
 public:
  static constexpr int kMaxDecimals = 9;

  void add(double figure);
  // False once the sum has left the range it is kept exactly in (or met an infinite or NaN figure).
  bool isExact() const { return exact_; }
  // The nearest double, for what is measured rather than printed.
  double value() const;
  // Whether the sum is written exactly with that many decimals (0 to kMaxDecimals).
  bool exactWith(int decimals) const;
  // The sum rounded half away from zero to `decimals` (0 to kMaxDecimals), as the locale writes a number
  // ("100.000.000.000.000.000.012,50"); the same as QLocale::toString(double, 'f', decimals) for the figures
  // a double holds exactly.
  QString toString(const QLocale& locale, int decimals) const;

 private:
  __extension__ using Int128 = __int128;
  Int128 billionths_ = 0;
  long double approximate_ = 0;
  bool exact_ = true;
};

// A figure of a row as the locale writes it with `decimals` (no more than FigureSum::kMaxDecimals), exact for
// every finite double, never an overflowed integer; as QLocale::toString(double, 'f', decimals) otherwise.
QString figureText(const QLocale& locale, double figure, int decimals);

}  // namespace suite::report_runner
