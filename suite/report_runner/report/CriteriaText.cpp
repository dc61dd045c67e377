/*
 * Turns a parsed selection formula into Spanish phrases for the page header and lays phrases out
 * on lines. describeSelection hands the tree to a Describer, which flattens the top AND chain into
 * terms, makes a Test of each comparison of a column with a value, and gathers the bounds of one
 * column in a ColumnTests. Terms that are no such test go to phrase(), which calls conjunction()
 * again for what stands inside an OR or a NOT. wrapPhrases knows nothing of formulas: it takes
 * finished phrases and a measuring function.
 */
#include "CriteriaText.h"

#include <map>
#include <optional>
#include <vector>

#include "PrintableText.h"

namespace suite::report_runner {

namespace {

// A column compared with a value, the column on the left.
struct Test {
  QString column;
  Comparison op;
  Literal value;
};

// Swaps the sides, not the meaning: 5 < {T.A} says the same as {T.A} > 5. Equality and inequality
// read the same from both sides, so they pass through.
Comparison mirrored(Comparison op) {
  switch (op) {
    case Comparison::Less:
      return Comparison::Greater;
    case Comparison::LessOrEqual:
      return Comparison::GreaterOrEqual;
    case Comparison::Greater:
      return Comparison::Less;
    case Comparison::GreaterOrEqual:
      return Comparison::LessOrEqual;
    default:
      return op;
  }
}

// The opposite comparison, so that NOT {T.A} < 5 is told as a lower bound, "desde 5", instead of
// as a bracketed "No (...)".
Comparison negated(Comparison op) {
  switch (op) {
    case Comparison::Equal:
      return Comparison::NotEqual;
    case Comparison::NotEqual:
      return Comparison::Equal;
    case Comparison::Less:
      return Comparison::GreaterOrEqual;
    case Comparison::LessOrEqual:
      return Comparison::Greater;
    case Comparison::Greater:
      return Comparison::LessOrEqual;
    case Comparison::GreaterOrEqual:
      return Comparison::Less;
  }
  return op;
}

// Gives nothing when both sides are columns: there is no value to list, and phrase() words the
// comparison. The parser refuses two literals, so what remains is one column and one value, in
// either order.
std::optional<Test> asTest(const CompareNode& c) {
  if (c.left.isField() && !c.right.isField()) {
    return Test{std::get<FieldRef>(c.left.value).column, c.op, std::get<Literal>(c.right.value)};
  }
  if (!c.left.isField() && c.right.isField()) {
    return Test{std::get<FieldRef>(c.right.value).column, mirrored(c.op), std::get<Literal>(c.left.value)};
  }
  return std::nullopt;
}

bool isText(const Literal& value) {
  return value.typeId() == QMetaType::QString;
}

// "Usa lote" after "o" reads "usa lote"; a caption that starts with an acronym ("IVA") keeps its capitals.
QString inSentence(const QString& phrase) {
  if (phrase.size() >= 2 && phrase[0].isUpper() && phrase[1].isLower()) {
    return phrase[0].toLower() + phrase.mid(1);
  }
  return phrase;
}

// The bounds and values one column is tested against, in the order the formula gives them.
struct ColumnTests {
  QString column;
  std::vector<Test> lower, upper, other;
};

class Describer {
 public:
  Describer(const ReportDefinition& definition, const QLocale& locale)
      : definition_(definition), locale_(locale) {}

  // The phrases of an AND chain: one for each column's bounds, one for each other criterion.
  QStringList conjunction(const Node* node) {
    std::vector<const Node*> terms;
    flattenAnd(node, terms);

    // Each entry is a phrase, or the index of a column whose bounds are said at the place of its first one.
    std::vector<std::variant<QString, size_t>> entries;
    std::vector<ColumnTests> columns;
    std::map<QString, size_t> columnIndex;  // by lower-case name
    for (const Node* term : terms) {
      std::optional<Test> test;
      if (const auto* c = std::get_if<CompareNode>(&term->content)) {
        test = asTest(*c);
      } else if (const auto* n = std::get_if<NotNode>(&term->content)) {
        // Only a NOT directly over a comparison is folded into the test. A NOT over an AND, an OR
        // or another NOT stays without a test and is worded as "No (...)".
        if (const auto* inner = std::get_if<CompareNode>(&n->operand->content)) {
          test = asTest(*inner);
          if (test) test->op = negated(test->op);
        }
      }
      if (!test) {
        entries.emplace_back(phrase(term));
        continue;
      }
      // A test that the report file has a yes or no text for is a phrase by itself and never joins
      // the bounds, so this comes before the grouping by column.
      if (const auto flag = flagText(*test)) {
        entries.emplace_back(*flag);
        continue;
      }
      const QString key = test->column.toLower();
      auto it = columnIndex.find(key);
      if (it == columnIndex.end()) {
        it = columnIndex.emplace(key, columns.size()).first;
        columns.push_back(ColumnTests{test->column, {}, {}, {}});
        // The index holds the column's place while later terms may still add bounds. With {T.A} >=
        // 1 AND {T.B} = 2 AND {T.a} <= 9 the entries are 0 and 1, and the phrases come out as "A:
        // desde 1 hasta 9" and "B: 2" when neither column has a caption.
        entries.emplace_back(it->second);
      }
      ColumnTests& tests = columns[it->second];
      switch (test->op) {
        case Comparison::Greater:
        case Comparison::GreaterOrEqual:
          tests.lower.push_back(*test);
          break;
        case Comparison::Less:
        case Comparison::LessOrEqual:
          tests.upper.push_back(*test);
          break;
        default:
          tests.other.push_back(*test);
          break;
      }
    }

    QStringList phrases;
    for (const auto& entry : entries) {
      if (const auto* text = std::get_if<QString>(&entry)) {
        phrases << *text;
      } else {
        phrases << bounds(columns[std::get<size_t>(entry)]);
      }
    }
    return phrases;
  }

 private:
  static void flattenAnd(const Node* node, std::vector<const Node*>& terms) {
    if (const auto* a = std::get_if<AndNode>(&node->content)) {
      flattenAnd(a->left.get(), terms);
      flattenAnd(a->right.get(), terms);
    } else {
      terms.push_back(node);
    }
  }

  static void flattenOr(const Node* node, std::vector<const Node*>& terms) {
    if (const auto* o = std::get_if<OrNode>(&node->content)) {
      flattenOr(o->left.get(), terms);
      flattenOr(o->right.get(), terms);
    } else {
      terms.push_back(node);
    }
  }

  // One criterion that is no test of a column against a value: an OR, a NOT of more than one test, two
  // columns compared.
  QString phrase(const Node* node) {
    if (std::holds_alternative<AndNode>(node->content)) {
      return conjunction(node).join(QStringLiteral(" y "));
    }
    if (std::holds_alternative<OrNode>(node->content)) {
      std::vector<const Node*> alternatives;
      // a OR b OR c is parsed as (a OR b) OR c; flattening gives three equal alternatives, so the
      // nesting adds no brackets to the text.
      flattenOr(node, alternatives);
      QStringList parts;
      for (const Node* alternative : alternatives) {
        const QStringList inner = conjunction(alternative);
        QString text = inner.join(QStringLiteral(" y "));
        // "Artículos: desde A hasta B o exentos" would read as if "exentos" were a bound.
        if (alternatives.size() > 1 && (inner.size() > 1 || text.contains(QStringLiteral(": ")))) {
          text = u'(' + text + u')';
        }
        parts << (parts.isEmpty() ? text : inSentence(text));
      }
      return parts.join(QStringLiteral(" o "));
    }
    if (const auto* n = std::get_if<NotNode>(&node->content)) {
      const QStringList inner = conjunction(n->operand.get());
      return QStringLiteral("No (%1)").arg(inSentence(inner.join(QStringLiteral(" y "))));
    }
    const auto& c = std::get<CompareNode>(node->content);
    if (const auto test = asTest(c)) {  // a test inside an OR
      if (const auto flag = flagText(*test)) return *flag;
      ColumnTests tests{test->column, {}, {}, {}};
      (test->op == Comparison::Greater || test->op == Comparison::GreaterOrEqual ? tests.lower
       : test->op == Comparison::Less || test->op == Comparison::LessOrEqual     ? tests.upper
                                                                                 : tests.other)
          .push_back(*test);
      return bounds(tests);
    }
    // Two columns compared, such as "Coste mayor que Precio". The three texts are filled in by one
    // arg() call, so a caption that itself holds "%1" is not filled in again.
    return QStringLiteral("%1 %2 %3").arg(operand(c.left), relation(c.op), operand(c.right));
  }

  // "Suspendido = 0" as the report file says it, when it says it.
  std::optional<QString> flagText(const Test& test) const {
    const FieldDef* field = definition_.field(test.column);
    if (!field || isText(test.value) || (test.op != Comparison::Equal && test.op != Comparison::NotEqual)) {
      return std::nullopt;
    }
    bool ok = false;
    const double number = test.value.toDouble(&ok);
    if (!ok || (number != 0 && number != 1)) return std::nullopt;
    // = 1 and <> 0 pick the yes text, = 0 and <> 1 pick the no text.
    const bool yes = (number == 1) == (test.op == Comparison::Equal);
    const QString& text = yes ? field->yes : field->no;
    if (text.isEmpty()) return std::nullopt;
    return printableText(text);
  }

  // Words the tests of one column as caption, range, then the others after commas: >= 1, <= 9 and
  // <> 5 give "A: desde 1 hasta 9, distinto de 5". The callers put in at least one test, so
  // something follows the colon.
  QString bounds(const ColumnTests& tests) const {
    QStringList range;
    // A range of one value is that value.
    if (tests.lower.size() == 1 && tests.upper.size() == 1 &&
        tests.lower[0].op == Comparison::GreaterOrEqual && tests.upper[0].op == Comparison::LessOrEqual &&
        tests.lower[0].value == tests.upper[0].value) {
      range << value(tests.lower[0].value);
    } else {
      for (const Test& t : tests.lower) {
        const QString word = t.op == Comparison::GreaterOrEqual ? QStringLiteral("desde")
                             : isText(t.value)                  ? QStringLiteral("después de")
                                                                : QStringLiteral("más de");
        range << word + u' ' + value(t.value);
      }
      for (const Test& t : tests.upper) {
        const QString word = t.op == Comparison::LessOrEqual ? QStringLiteral("hasta")
                             : isText(t.value)               ? QStringLiteral("antes de")
                                                             : QStringLiteral("menos de");
        range << word + u' ' + value(t.value);
      }
    }
    QStringList parts;
    if (!range.isEmpty()) parts << range.join(u' ');
    for (const Test& t : tests.other) {
      parts << (t.op == Comparison::NotEqual ? QStringLiteral("distinto de ") + value(t.value)
                                             : value(t.value));
    }
    return caption(tests.column) + QStringLiteral(": ") + parts.join(QStringLiteral(", "));
  }

  QString caption(const QString& column) const {
    const QString caption = definition_.fieldCaption(column);
    return printableText(caption.isEmpty() ? column : caption);
  }

  QString value(const Literal& literal) const {
    if (isText(literal)) {
      const QString text = printableText(literal.toString());
      // The guillemets show where a value starts and ends. An empty text needs them to be visible
      // at all, and one holding the separator's dot would otherwise look like the start of a new
      // phrase.
      const bool spaced = text.isEmpty() || text.contains(u' ') || text.contains(kPhraseSeparator.trimmed());
      return spaced ? QStringLiteral("«%1»").arg(text) : text;
    }
    // Whole numbers keep their own path because a double holds integers exactly only up to 2^53.
    if (literal.typeId() == QMetaType::LongLong) return locale_.toString(literal.toLongLong());
    return locale_.toString(literal.toDouble(), 'f', QLocale::FloatingPointShortest);
  }

  QString operand(const Operand& operand) const {
    if (const auto* field = std::get_if<FieldRef>(&operand.value)) return caption(field->column);
    return value(std::get<Literal>(operand.value));
  }

  static QString relation(Comparison op) {
    switch (op) {
      case Comparison::Equal:
        return QStringLiteral("igual a");
      case Comparison::NotEqual:
        return QStringLiteral("distinto de");
      case Comparison::Less:
        return QStringLiteral("menor que");
      case Comparison::LessOrEqual:
        return QStringLiteral("menor o igual que");
      case Comparison::Greater:
        return QStringLiteral("mayor que");
      case Comparison::GreaterOrEqual:
        return QStringLiteral("mayor o igual que");
    }
    return {};
  }

  // Held by reference, so both must outlive the Describer; describeSelection uses it as a
  // temporary within one call.
  const ReportDefinition& definition_;
  const QLocale& locale_;
};

}  // namespace

QStringList describeSelection(const Node* selection, const ReportDefinition& definition,
                              const QLocale& locale) {
  if (!selection) return {};
  return Describer(definition, locale).conjunction(selection);
}

// Works in three steps: cut the phrases into pieces, fill lines greedily, then shorten the lines
// that are still too wide. maxLines is taken to be 1 or more.
QStringList wrapPhrases(const QStringList& phrases, double lineWidth, int maxLines,
                        const std::function<double(const QString&)>& width) {
  // The pieces a line may break between: whole phrases, or the words of a phrase too long for a line.
  struct Piece {
    QString text;
    bool startsPhrase;
  };
  std::vector<Piece> pieces;
  for (const QString& phrase : phrases) {
    if (width(phrase) <= lineWidth) {
      pieces.push_back({phrase, true});
      continue;
    }
    bool first = true;
    for (const QString& word : phrase.split(u' ', Qt::SkipEmptyParts)) {
      // Only the first word is marked as starting a phrase, so the separator stands before the
      // phrase and plain blanks between its words.
      pieces.push_back({word, first});
      first = false;
    }
  }

  QStringList lines;
  QString line;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Piece& piece = pieces[i];
    const QString joined =
        line.isEmpty()
            ? piece.text
            : line + (piece.startsPhrase ? kPhraseSeparator.toString() : QStringLiteral(" ")) + piece.text;
    // An empty line takes its piece whatever its width, so a word wider than the line still moves
    // the loop on and is cut at the end.
    if (line.isEmpty() || width(joined) <= lineWidth) {
      line = joined;
      continue;
    }
    // lines holds the finished lines, not the one being filled. With maxLines 2 and one line
    // finished, the current line is the last.
    if (lines.size() + 1 == maxLines) {
      line = joined;  // the last line takes the rest, to be cut below
      continue;
    }
    lines << line;
    line = piece.text;
  }
  if (!line.isEmpty()) lines << line;

  // What still does not fit is cut at the end of the last line, or of a single word wider than a line.
  for (QString& l : lines) {
    if (width(l) <= lineWidth) continue;
    QString cut = l;
    while (!cut.isEmpty() && width(cut + u'…') > lineWidth) cut.chop(1);
    // No blank or separator dot is left before the "…". chop() removes one UTF-16 unit, so a high
    // surrogate at the end is half a character and goes too.
    while (!cut.isEmpty() && (cut.back().isSpace() || cut.back() == u'·' || cut.back().isHighSurrogate())) {
      cut.chop(1);
    }
    l = cut + u'…';
  }
  return lines;
}

}  // namespace suite::report_runner
