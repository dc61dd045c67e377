#pragma once

#include <QString>
#include <QVariantList>

namespace suite::lookup {

// How a lookup's search text is matched, without regard to letter case or accents: "cordoba" finds "Córdoba",
// "nandu" finds "Ñandú", and "CÓRDOBA" finds "cordoba". Each letter of the search stands for every form of
// its letter: both cases, and the letters of the Latin-1 and Latin Extended-A blocks that Unicode writes as
// that letter with accents (á à â ã ä å ā ă ą for a, ñ ń ņ ň for n, ç ć ĉ ċ č for c, …). Letters that Unicode
// does not write so (æ, ø, ß, ł, đ) and letters of other scripts stand for their own two cases; every other
// character stands for itself. Nothing in the text is a wildcard.
//
// Databases differ in what they can fold (SQLite's UPPER and LIKE know only the letters A to Z), so the match
// is a pattern of our own in which each letter is the set of its forms, in the database's pattern language: a
// GLOB pattern on SQLite (behind a LIKE that lets through only the rows it might match), a regular expression
// on PostgreSQL. No index serves such a match; it is checked on each row the query walks. Other databases get
// a LIKE without regard to case of the letters they fold.
class LookupSearch {
 public:
  enum class Dialect { Sqlite, PostgreSql, Other };

  // The dialect for what the driver reports as the database's name.
  static Dialect dialectOf(const QString& dbmsName);

  LookupSearch(Dialect dialect, const QString& text);

  // The condition that `column` (text, as SQL) begins with the search, or holds it, with `?` markers for the
  // parameters that go with it.
  QString startsSql(const QString& column) const;
  QString containsSql(const QString& column) const;
  QVariantList startsParameters() const;
  QVariantList containsParameters() const;

  // Every form that a character of a search stands for, the character itself first when it has several.
  static QString formsOf(char32_t character);
  // The text with each character as the first of the forms it belongs to: a letter with accents as its ASCII
  // letter, in lower case; any other letter in lower case. One character for each, so that a match found in
  // the folded text is at the same place in the text itself; "cafe" is in folded("CAFÉ").
  static QString folded(QStringView text);

 private:
  // A LIKE pattern and one in the dialect's own language, either of them empty when not used.
  struct Patterns {
    QString like;
    QString pattern;
  };
  QString sql(const QString& column, const Patterns& patterns) const;
  QVariantList parameters(const Patterns& patterns) const;

  Dialect dialect_;
  Patterns starts_;
  Patterns contains_;
};

}  // namespace suite::lookup
