#include "SqlWriter.h"

#include <QLocale>
#include <QStringList>
#include <cmath>
#include <optional>
#include <variant>
#include <vector>

namespace suite::report_runner {

namespace {

QString sqlOperator(Comparison op) {
  switch (op) {
    case Comparison::Equal:
      return QStringLiteral(" = ");
    case Comparison::NotEqual:
      return QStringLiteral(" <> ");
    case Comparison::Less:
      return QStringLiteral(" < ");
    case Comparison::LessOrEqual:
      return QStringLiteral(" <= ");
    case Comparison::Greater:
      return QStringLiteral(" > ");
    case Comparison::GreaterOrEqual:
      return QStringLiteral(" >= ");
  }
  return {};
}

class Writer {
 public:
  Writer(const FieldResolver& resolve, TextValues texts) : resolve_(resolve), texts_(texts) {}

  void write(const Node* node) {
    if (const auto* c = std::get_if<CompareNode>(&node->content)) {
      compare(*c);
    } else if (std::holds_alternative<AndNode>(node->content)) {
      chain<AndNode>(node, QStringLiteral(" AND "));
    } else if (std::holds_alternative<OrNode>(node->content)) {
      chain<OrNode>(node, QStringLiteral(" OR "));
    } else if (const auto* n = std::get_if<NotNode>(&node->content)) {
      out_.sql += QStringLiteral("NOT (");
      write(n->operand.get());
      out_.sql += u')';
    }
  }

  SqlCondition take() { return std::move(out_); }

 private:
  // An operand as it goes into the SQL: a column, or a value with its parameter when it is bound.
  struct Written {
    QString sql;
    std::optional<QVariant> parameter;
    bool text = false;  // a text column or a text value
    bool column = false;
  };

  // Every subexpression in parentheses, so the SQL's precedence is the tree's, whatever the database's is. A
  // run of one operator (a AND b AND c ...) is written flat, which it may be since AND and OR are
  // associative: as the parser nests it, one level a term, a long selection would pass the depth of
  // parentheses that SQLite's parser takes (about a hundred) and fail to prepare.
  template <class Op>
  void chain(const Node* node, const QString& joiner) {
    std::vector<const Node*> terms;
    collect<Op>(node, terms);
    for (size_t i = 0; i < terms.size(); ++i) {
      if (i > 0) out_.sql += joiner;
      out_.sql += u'(';
      write(terms[i]);
      out_.sql += u')';
    }
  }

  template <class Op>
  static void collect(const Node* node, std::vector<const Node*>& terms) {
    if (const auto* op = std::get_if<Op>(&node->content)) {
      collect<Op>(op->left.get(), terms);
      collect<Op>(op->right.get(), terms);
    } else {
      terms.push_back(node);
    }
  }

  // Text against a text column is compared by the upper-case forms of both sides, so that "alm0000100"
  // selects the code ALM0000100 as the suite's users expect of their database; anything else as it is.
  void compare(const CompareNode& c) {
    Written left = operand(c.left);
    Written right = operand(c.right);
    const bool caseFreeText = left.text && right.text && (left.column || right.column);
    for (Written* side : {&left, &right}) {
      if (caseFreeText) side->sql = caseFree(side->sql);
    }
    out_.sql += left.sql + sqlOperator(c.op) + right.sql;
    for (const Written* side : {&left, &right}) {
      if (side->parameter) out_.parameters.append(*side->parameter);
    }
  }

  // Debian's SQLite ODBC driver reads the whole result into memory at execute as soon as any parameter is
  // bound, whatever StepAPI says, so a bound "= 0" alone stops a report from streaming. A number the parser
  // read is written as we format it from the parsed value: it holds only digits, a sign, a point and an
  // exponent, so it cannot change what the SQL does. Text is bound, or on SQLite written as an expression
  // that SQLite reads as exactly that text and that holds nothing else (sqliteText).
  Written operand(const Operand& operand) const {
    if (const auto* field = std::get_if<FieldRef>(&operand.value)) {
      const SqlColumn column = resolve_(*field);
      return {column.sql, std::nullopt, column.text, true};
    }
    const Literal& literal = std::get<Literal>(operand.value);
    if (const std::optional<QString> number = numberText(literal)) {
      return {*number, std::nullopt, false, false};
    }
    const bool text = literal.typeId() == QMetaType::QString;
    if (text && texts_ == TextValues::SqliteLiterals) {
      if (const std::optional<QString> quoted = sqliteText(literal.toString())) {
        return {*quoted, std::nullopt, true, false};
      }
    }
    return {QStringLiteral("?"), literal, text, false};
  }

  static std::optional<QString> numberText(const Literal& literal) {
    switch (literal.typeId()) {
      case QMetaType::LongLong:
        return QString::number(literal.toLongLong());
      case QMetaType::Double: {
        const double value = literal.toDouble();
        if (!std::isfinite(value)) return std::nullopt;
        // The shortest text that reads back as the same double; C locale, so the point is always a point.
        return QString::number(value, 'g', QLocale::FloatingPointShortest);
      }
      default:
        return std::nullopt;
    }
  }

  const FieldResolver& resolve_;
  const TextValues texts_;
  SqlCondition out_;
};

}  // namespace

SqlCondition toSql(const Node* node, const FieldResolver& resolve, TextValues texts) {
  if (!node) {
    return {};
  }
  Writer writer(resolve, texts);
  writer.write(node);
  return writer.take();
}

QString caseFree(const QString& sql) {
  return QStringLiteral("UPPER(") + sql + u')';
}

std::optional<QString> sqliteText(const QString& text) {
  // Runs of ASCII as quoted literals, runs of other characters as char() of their code points, joined by ||.
  // char() takes a bounded number of arguments (127 in Debian's build).
  constexpr int kMostCodePoints = 100;
  QStringList pieces;
  QString quoted, codePoints;
  int codePointCount = 0;
  auto endQuoted = [&] {
    if (!quoted.isEmpty()) pieces << u'\'' + quoted + u'\'';
    quoted.clear();
  };
  auto endCodePoints = [&] {
    if (codePointCount > 0) pieces << QStringLiteral("char(") + codePoints + u')';
    codePoints.clear();
    codePointCount = 0;
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c.isNull()) return std::nullopt;
    if (c.unicode() < 0x80) {
      endCodePoints();
      if (c == u'\'') quoted += c;
      quoted += c;
      continue;
    }
    char32_t codePoint = c.unicode();
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      codePoint = QChar::surrogateToUcs4(c, text[++i]);
    } else if (c.isSurrogate()) {
      return std::nullopt;
    }
    endQuoted();
    if (codePointCount == kMostCodePoints) endCodePoints();
    if (codePointCount > 0) codePoints += QStringLiteral(", ");
    codePoints += QString::number(codePoint);
    ++codePointCount;
  }
  endQuoted();
  endCodePoints();
  if (pieces.isEmpty()) return QStringLiteral("''");
  if (pieces.size() == 1) return pieces.front();
  return u'(' + pieces.join(QStringLiteral(" || ")) + u')';
}

}  // namespace suite::report_runner
