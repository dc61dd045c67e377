#include "LookupSearch.h"

#include <QChar>
#include <QList>
#include <array>

namespace suite::lookup {

namespace {

// The letters with accents of the Latin-1 and Latin Extended-A blocks, by the ASCII letter that Unicode
// writes each of them as (its canonical decomposition: that letter and accents only), lower case first.
const std::array<QString, 26>& accentedForms() {
  static const std::array<QString, 26> forms = [] {
    std::array<QString, 26> found;
    for (char16_t c = 0x00c0; c <= 0x017f; ++c) {
      const QString decomposed = QString(QChar(c)).normalized(QString::NormalizationForm_D);
      const QChar base = decomposed.front().toLower();
      if (decomposed.size() < 2 || base < u'a' || base > u'z') continue;
      bool accentsOnly = true;
      for (qsizetype i = 1; i < decomposed.size(); ++i) {
        accentsOnly = accentsOnly && decomposed[i].category() == QChar::Mark_NonSpacing;
      }
      if (accentsOnly) found[static_cast<size_t>(base.unicode() - u'a')] += QChar(c);
    }
    return found;
  }();
  return forms;
}

// The ASCII letter a character is written as, or 0.
char16_t asciiLetterOf(char32_t c) {
  if (c < 0x80) {
    const char32_t lower = QChar::toLower(c);
    return lower >= U'a' && lower <= U'z' ? char16_t(lower) : 0;
  }
  if (c > 0xffff) return 0;
  for (size_t i = 0; i < accentedForms().size(); ++i) {
    if (accentedForms()[i].contains(QChar(char16_t(c)))) return char16_t(u'a' + i);
  }
  return 0;
}

// SQLite's GLOB knows no escape character; a character in brackets stands for itself.
QString globOf(const QString& forms) {
  if (forms.size() > 1 && !(forms.size() == 2 && forms[0].isHighSurrogate())) {
    return u'[' + forms + u']';
  }
  if (forms == u"*" || forms == u"?" || forms == u"[") return u'[' + forms + u']';
  return forms;
}

// In PostgreSQL's regular expressions a backslash makes any character that is not a letter or digit stand
// for itself.
QString regexOf(const QString& forms, char32_t character) {
  if (forms.size() > 1 && !(forms.size() == 2 && forms[0].isHighSurrogate())) {
    return u'[' + forms + u']';
  }
  if (QChar::isLetterOrNumber(character)) return forms;
  return u'\\' + forms;
}

QString escapeLike(const QString& text) {
  QString escaped;
  escaped.reserve(text.size());
  for (const QChar c : text) {
    if (c == u'!' || c == u'%' || c == u'_') escaped.append(u'!');
    escaped.append(c);
  }
  return escaped;
}

}  // namespace

LookupSearch::Dialect LookupSearch::dialectOf(const QString& dbmsName) {
  if (dbmsName.contains(QStringLiteral("SQLite"), Qt::CaseInsensitive)) return Dialect::Sqlite;
  if (dbmsName.contains(QStringLiteral("PostgreSQL"), Qt::CaseInsensitive)) return Dialect::PostgreSql;
  return Dialect::Other;
}

QString LookupSearch::formsOf(char32_t character) {
  if (const char16_t letter = asciiLetterOf(character)) {
    return QString(QChar(letter)) + QChar(letter).toUpper() + accentedForms()[size_t(letter - u'a')];
  }
  QString forms = QString::fromUcs4(&character, 1);
  for (const char32_t other : {QChar::toLower(character), QChar::toUpper(character)}) {
    const QString form = QString::fromUcs4(&other, 1);
    if (!forms.contains(form)) forms += form;
  }
  return forms;
}

QString LookupSearch::folded(QStringView text) {
  // By table for the blocks that hold the letters with accents, which is where the search is hot.
  static const std::array<char16_t, 0x180> table = [] {
    std::array<char16_t, 0x180> t{};
    for (char16_t c = 0; c < t.size(); ++c) {
      const char16_t letter = asciiLetterOf(c);
      t[c] = letter ? letter : char16_t(QChar::toLower(c));
    }
    return t;
  }();
  QString out(text.size(), Qt::Uninitialized);
  QChar* to = out.data();
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c < table.size()) {
      to[i] = QChar(table[c]);
    } else if (QChar::isSurrogate(c)) {
      to[i] = QChar(c);
    } else {
      const char32_t lower = QChar::toLower(char32_t(c));
      to[i] = lower <= 0xffff ? QChar(char16_t(lower)) : QChar(c);
    }
  }
  return out;
}

LookupSearch::LookupSearch(Dialect dialect, const QString& text) : dialect_(dialect) {
  if (dialect == Dialect::Other) {
    starts_.like = escapeLike(text) + u'%';
    contains_.like = u'%' + starts_.like;
    return;
  }
  QString pattern;
  QString
      like;  // SQLite: the same text as a LIKE, one "_" for each letter with more forms than its two cases
  bool likeTellsApart = false;
  for (const char32_t c : text.normalized(QString::NormalizationForm_C).toUcs4()) {
    const QString forms = formsOf(c);
    if (dialect == Dialect::Sqlite) {
      pattern += globOf(forms);
      const bool plainAscii = c < 0x80 && forms.size() <= 2;
      like += plainAscii ? escapeLike(QString(QChar(char16_t(c)))) : QStringLiteral("_");
      likeTellsApart = likeTellsApart || plainAscii;
    } else {
      pattern += regexOf(forms, c);
    }
  }
  if (dialect == Dialect::Sqlite) {
    starts_.pattern = pattern + u'*';
    contains_.pattern = u'*' + starts_.pattern;
    if (likeTellsApart) {
      starts_.like = like + u'%';
      contains_.like = u'%' + starts_.like;
    }
  } else {
    starts_.pattern = u'^' + pattern;
    contains_.pattern = pattern;
  }
}

QString LookupSearch::startsSql(const QString& column) const {
  return sql(column, starts_);
}

QString LookupSearch::containsSql(const QString& column) const {
  return sql(column, contains_);
}

QVariantList LookupSearch::startsParameters() const {
  return parameters(starts_);
}

QVariantList LookupSearch::containsParameters() const {
  return parameters(contains_);
}

QString LookupSearch::sql(const QString& column, const Patterns& patterns) const {
  switch (dialect_) {
    case Dialect::Sqlite:
      // LIKE folds the letters A to Z itself and runs several times faster than GLOB with sets of letters,
      // so it goes first and leaves GLOB the rows that it cannot tell apart.
      if (patterns.like.isEmpty()) return column + QStringLiteral(" GLOB ?");
      return QStringLiteral("(%1 LIKE ? ESCAPE '!' AND %1 GLOB ?)").arg(column);
    case Dialect::PostgreSql:
      return column + QStringLiteral(" ~ ?");
    case Dialect::Other:
      break;
  }
  return QStringLiteral("UPPER(%1) LIKE UPPER(?) ESCAPE '!'").arg(column);
}

QVariantList LookupSearch::parameters(const Patterns& patterns) const {
  QVariantList values;
  if (!patterns.like.isEmpty()) values << patterns.like;
  if (!patterns.pattern.isEmpty()) values << patterns.pattern;
  return values;
}

}  // namespace suite::lookup
