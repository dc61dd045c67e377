#pragma once

#include <QString>

namespace suite::data_session {

// How a lookup's search text is matched, without regard to letter case or accents: "cordoba" finds "Córdoba",
// "nandu" finds "Ñandú", and "CÓRDOBA" finds "cordoba". Each letter of the search stands for every form of
// its letter: both cases, and the letters of the Latin-1 and Latin Extended-A blocks that Unicode writes as
// that letter with accents (á à â ã ä å ā ă ą for a, ñ ń ņ ň for n, ç ć ĉ ċ č for c, …). Letters that Unicode
// does not write so (æ, ø, ß, ł, đ) and letters of other scripts stand for their own two cases; every other
// character stands for itself. Nothing in the text is a wildcard.
//
// Databases differ in what they can fold (SQLite's UPPER and LIKE know only the letters A to Z), so the match
// is a pattern of our own in which each letter is the set of its forms, in the database's pattern language: a
// GLOB pattern on SQLite, a regular expression on PostgreSQL. No index serves such a match; it is checked on
// each row the query walks. Other databases get a LIKE without regard to case of the letters they fold.
class LookupSearch {
 public:
  enum class Dialect { Sqlite, PostgreSql, Other };

  // The dialect for what the driver reports as the database's name.
  static Dialect dialectOf(const QString& dbmsName);

  LookupSearch(Dialect dialect, const QString& text);

  // The condition that `column` (text, as SQL) matches a pattern, with one `?` marker for it.
  QString matchSql(const QString& column) const;
  // The patterns to bind to that marker: text that begins with the search, text that holds it.
  const QString& startsPattern() const { return starts_; }
  const QString& containsPattern() const { return contains_; }

  // Every form that a character of a search stands for, the character itself first when it has several.
  static QString formsOf(char32_t character);

 private:
  Dialect dialect_;
  QString starts_;
  QString contains_;
};

}  // namespace suite::data_session
