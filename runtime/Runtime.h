#pragma once

#include <qnamespace.h>

#include <QString>
#include <cstdint>

// The text and number operations of the suite's runtime that the system's procedures are written in. They
// keep the runtime's names, positions counted from 1 and failures: the procedures' recovery rules act on the
// runtime's error numbers (5 "Invalid procedure call or argument", 6 "Overflow").
namespace runtime {

// Leading and trailing spaces removed; tabs, line breaks and other blanks stay, as the runtime's Trim keeps
// them (QString::trimmed would take them too).
QString Trim(const QString& text);

// Position (from 1) of the first occurrence of what at or after position start, letter case ignored or not; 0
// when there is none.
qsizetype InStr(qsizetype start, const QString& text, const QString& what, Qt::CaseSensitivity cs);

// The length characters of text that begin at position start (from 1); fewer when the text ends first. A
// start before 1 or a negative length fails with 5.
QString Mid(const QString& text, qsizetype start, qsizetype length);

// Assignment to a 16-bit signed variable: a value that does not fit fails with 6 ("Overflow") instead of
// wrapping.
int16_t ToInteger(qsizetype value);

// The numeric value of a text, as the runtime's Val reads it: blanks (spaces, tabs, line feeds) are ignored
// wherever they stand, the number that the beginning spells is taken and whatever follows is ignored; a text
// that does not begin with a number gives 0. Besides decimal numbers with an optional sign, fraction and
// exponent (E or D), Val reads the prefixes &H (hexadecimal) and &O or & (octal): they give a 16-bit signed
// value when the digits fit in 16 bits ("&HFFFF" is -1) and a 32-bit signed one otherwise. A number beyond
// the range of a double, or more than 32 bits of digits behind a prefix, fails with 6 ("Overflow").
double Val(const QString& text);

}  // namespace runtime
