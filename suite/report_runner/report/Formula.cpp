/*
 * Reads the text of a selection formula or a sort field into the structures the report code works
 * with, and writes a tree back as a readable line. The Lexer hands out one token at a time; the
 * Parser descends recursively and looks at just the current token, each parse method leaving
 * current_ on the first token it did not use. NOT binds tighter than AND, and AND tighter than OR.
 * Text that does not read ends in a FormulaError with its position, so a caller gets a whole
 * result or none.
 */
#include "Formula.h"

#include <cmath>
#include <optional>

namespace suite::report_runner {

// position counts from 0 and the message from 1. The base class is built before reason_, so reason
// is read for the message before it is moved from.
FormulaError::FormulaError(qsizetype position, QString reason)
    : std::runtime_error(QStringLiteral("%1 (character %2)").arg(reason).arg(position + 1).toStdString()),
      position_(position),
      reason_(std::move(reason)) {}

namespace {

// Deep enough for any formula a person writes; shallow enough that a hostile one cannot exhaust the stack,
// and that its SQL stays within what SQLite's parser takes: a level of the formula can become two of the SQL
// (an OR's term holding an AND's), and SQLite's parser stack overflows at about thirty.
constexpr int kMaxDepth = 12;
// AND and OR chains build trees as deep as they are long; the tree's users recurse, and SQLite reads a chain
// as a tree as deep as it is long (1,000 at most), so the length is bounded too.
constexpr int kMaxComparisons = 500;

enum class TokenKind { End, Field, Text, Number, And, Or, Not, Compare, Open, Close, Minus };

struct Token {
  TokenKind kind = TokenKind::End;
  qsizetype position = 0;
  FieldRef field;
  Literal literal;
  Comparison op = Comparison::Equal;
};

bool isWordChar(QChar c) {
  return c.isLetterOrNumber() || c == u'_';
}

class Lexer {
 public:
  explicit Lexer(const QString& text) : text_(text) {}

  Token next() {
    while (pos_ < text_.size() && text_[pos_].isSpace()) {
      ++pos_;
    }
    Token token;
    token.position = pos_;
    if (pos_ >= text_.size()) {
      return token;
    }
    const QChar c = text_[pos_];
    if (c == u'{') {
      token.kind = TokenKind::Field;
      token.field = readField();
      return token;
    }
    if (c == u'\'' || c == u'"') {
      token.kind = TokenKind::Text;
      token.literal = readText(c);
      return token;
    }
    // Digits are tried before words, as isWordChar accepts them too; a word therefore cannot start
    // with a digit.
    if (c.isDigit()) {
      token.kind = TokenKind::Number;
      token.literal = readNumber();
      return token;
    }
    if (c == u'(' || c == u')' || c == u'-') {
      ++pos_;
      token.kind = c == u'(' ? TokenKind::Open : c == u')' ? TokenKind::Close : TokenKind::Minus;
      return token;
    }
    if (c == u'=' || c == u'<' || c == u'>' || c == u'!') {
      token.kind = TokenKind::Compare;
      token.op = readComparison();
      return token;
    }
    if (isWordChar(c)) {
      const qsizetype start = pos_;
      while (pos_ < text_.size() && isWordChar(text_[pos_])) {
        ++pos_;
      }
      const QStringView word = QStringView(text_).mid(start, pos_ - start);
      if (word.compare(u"AND", Qt::CaseInsensitive) == 0) {
        token.kind = TokenKind::And;
      } else if (word.compare(u"OR", Qt::CaseInsensitive) == 0) {
        token.kind = TokenKind::Or;
      } else if (word.compare(u"NOT", Qt::CaseInsensitive) == 0) {
        token.kind = TokenKind::Not;
      } else {
        throw FormulaError(start, QStringLiteral("palabra desconocida «%1»").arg(word));
      }
      return token;
    }
    throw FormulaError(pos_, QStringLiteral("carácter inesperado «%1»").arg(c));
  }

 private:
  FieldRef readField() {
    const qsizetype start = pos_;
    const qsizetype close = text_.indexOf(u'}', start + 1);
    if (close < 0) {
      throw FormulaError(start, QStringLiteral("falta la llave de cierre del campo"));
    }
    const QStringView inside = QStringView(text_).mid(start + 1, close - start - 1);
    // Catches a forgotten closing brace: in {T.A = {T.B} the first } found belongs to the second
    // field.
    if (inside.contains(u'{')) {
      throw FormulaError(start, QStringLiteral("llave dentro de un campo"));
    }
    // The first dot splits, so {a.b.c} is table a and column b.c. Without a dot both names stay
    // empty and the check below refuses the field.
    const qsizetype dot = inside.indexOf(u'.');
    FieldRef field;
    field.position = start;
    if (dot >= 0) {
      field.table = inside.left(dot).trimmed().toString();
      field.column = inside.mid(dot + 1).trimmed().toString();
    }
    if (field.table.isEmpty() || field.column.isEmpty()) {
      throw FormulaError(start, QStringLiteral("el campo debe escribirse {Tabla.Columna}"));
    }
    pos_ = close + 1;
    return field;
  }

  // Copies the text up to the next matching quote and goes on when that quote is doubled:
  // 'O''Brien' is read in two rounds as O'Brien, and '' is an empty text. The other kind of quote
  // is an ordinary character inside.
  QString readText(QChar quote) {
    const qsizetype start = pos_;
    ++pos_;
    QString value;
    while (true) {
      const qsizetype end = text_.indexOf(quote, pos_);
      if (end < 0) {
        throw FormulaError(start, QStringLiteral("texto sin comilla de cierre"));
      }
      value += QStringView(text_).mid(pos_, end - pos_);
      pos_ = end + 1;
      if (pos_ < text_.size() && text_[pos_] == quote) {
        value += quote;  // a doubled quote stands for one
        ++pos_;
        continue;
      }
      return value;
    }
  }

  // Gives a qlonglong when there is no decimal point and the value fits, else a double:
  // 9223372036854775807 stays whole, 9223372036854775808 becomes a double. A sign is not read here
  // but by parseOperand.
  Literal readNumber() {
    const qsizetype start = pos_;
    while (pos_ < text_.size() && text_[pos_].isDigit()) {
      ++pos_;
    }
    bool fraction = false;
    if (pos_ < text_.size() && text_[pos_] == u'.') {
      fraction = true;
      ++pos_;
      if (pos_ >= text_.size() || !text_[pos_].isDigit()) {
        throw FormulaError(pos_, QStringLiteral("faltan cifras después del punto decimal"));
      }
      while (pos_ < text_.size() && text_[pos_].isDigit()) {
        ++pos_;
      }
    }
    // Refuses 12abc as one mistake at its first wrong letter, instead of reading 12 and then an
    // unknown word.
    if (pos_ < text_.size() && isWordChar(text_[pos_])) {
      throw FormulaError(pos_, QStringLiteral("número mal escrito"));
    }
    // Only ASCII digits make a number; QChar::isDigit also accepts other scripts' digits.
    const QString digits = QStringView(text_).mid(start, pos_ - start).toString();
    for (const QChar d : digits) {
      if (d != u'.' && (d < u'0' || d > u'9')) {
        throw FormulaError(start, QStringLiteral("número mal escrito"));
      }
    }
    bool ok = false;
    if (!fraction) {
      const qlonglong whole = digits.toLongLong(&ok);
      if (ok) {
        return whole;
      }
    }
    const double value = digits.toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
      throw FormulaError(start, QStringLiteral("número fuera de rango"));
    }
    return value;
  }

  // Looks one character past the first; n is a null character at the end of the text. "=" never
  // takes a second one, so "=<" gives two tokens and parseOperand refuses the second.
  Comparison readComparison() {
    const qsizetype start = pos_;
    const QChar c = text_[pos_++];
    const QChar n = pos_ < text_.size() ? text_[pos_] : QChar();
    auto take = [this](Comparison op) {
      ++pos_;
      return op;
    };
    switch (c.unicode()) {
      case u'=':
        return Comparison::Equal;
      case u'<':
        if (n == u'=') return take(Comparison::LessOrEqual);
        if (n == u'>') return take(Comparison::NotEqual);
        return Comparison::Less;
      case u'>':
        if (n == u'=') return take(Comparison::GreaterOrEqual);
        return Comparison::Greater;
      default:  // '!'
        if (n == u'=') return take(Comparison::NotEqual);
        throw FormulaError(start, QStringLiteral("carácter inesperado «!»"));
    }
  }

  // The text is not copied: the string given to the Parser must live as long as the Parser does.
  const QString& text_;
  qsizetype pos_ = 0;
};

class Parser {
 public:
  explicit Parser(const QString& text) : lexer_(text) { advance(); }

  NodePtr parseAll() {
    NodePtr node = parseOr(0);
    // Without this check {T.A} = 1 ) would be taken and its tail dropped unseen.
    if (current_.kind != TokenKind::End) {
      throw FormulaError(current_.position, QStringLiteral("sobra texto al final de la fórmula"));
    }
    return node;
  }

  std::optional<SortField> parseSort() {
    SortField sort;
    if (current_.kind == TokenKind::Minus) {
      sort.descending = true;
      advance();
    }
    if (current_.kind != TokenKind::Field) {
      throw FormulaError(current_.position, QStringLiteral("se esperaba un campo {Tabla.Columna}"));
    }
    sort.field = current_.field;
    advance();
    if (current_.kind != TokenKind::End) {
      throw FormulaError(current_.position, QStringLiteral("sobra texto después del campo de orden"));
    }
    return sort;
  }

 private:
  void advance() { current_ = lexer_.next(); }

  // Brackets and NOTs each add one level, AND and OR chains none. Twelve nested brackets pass and
  // the thirteenth throws, before the recursion goes further down.
  static void checkDepth(int depth, qsizetype position) {
    if (depth > kMaxDepth) {
      throw FormulaError(position, QStringLiteral("fórmula anidada demasiado hondo"));
    }
  }

  // Chains lean left: a OR b OR c becomes (a OR b) OR c. As each side is a whole AND chain, a OR b
  // AND c is read as a OR (b AND c).
  NodePtr parseOr(int depth) {
    checkDepth(depth, current_.position);
    NodePtr left = parseAnd(depth);
    while (current_.kind == TokenKind::Or) {
      advance();
      NodePtr right = parseAnd(depth);
      left = std::make_unique<Node>(Node{OrNode{std::move(left), std::move(right)}});
    }
    return left;
  }

  NodePtr parseAnd(int depth) {
    NodePtr left = parseNot(depth);
    while (current_.kind == TokenKind::And) {
      advance();
      NodePtr right = parseNot(depth);
      left = std::make_unique<Node>(Node{AndNode{std::move(left), std::move(right)}});
    }
    return left;
  }

  // A NOT takes just the next comparison, bracket or NOT, so NOT a AND b is (NOT a) AND b.
  // Brackets start again at parseOr one level deeper and leave no node, only the shape of the
  // tree.
  NodePtr parseNot(int depth) {
    if (current_.kind == TokenKind::Not) {
      checkDepth(depth + 1, current_.position);
      advance();
      return std::make_unique<Node>(Node{NotNode{parseNot(depth + 1)}});
    }
    if (current_.kind == TokenKind::Open) {
      const qsizetype open = current_.position;
      advance();
      NodePtr inner = parseOr(depth + 1);
      if (current_.kind != TokenKind::Close) {
        throw FormulaError(
            current_.position,
            QStringLiteral("falta el paréntesis de cierre del abierto en el carácter %1").arg(open + 1));
      }
      advance();
      return inner;
    }
    return parseComparison();
  }

  NodePtr parseComparison() {
    const qsizetype start = current_.position;
    Operand left = parseOperand();
    if (current_.kind != TokenKind::Compare) {
      throw FormulaError(current_.position, QStringLiteral("se esperaba un operador de comparación"));
    }
    const Comparison op = current_.op;
    // Counted over the whole formula, brackets included: comparison 500 passes and the next one
    // throws.
    if (++comparisons_ > kMaxComparisons) {
      throw FormulaError(start, QStringLiteral("fórmula con demasiadas comparaciones"));
    }
    advance();
    Operand right = parseOperand();
    if (!left.isField() && !right.isField()) {
      throw FormulaError(start, QStringLiteral("una comparación debe nombrar al menos un campo"));
    }
    return std::make_unique<Node>(Node{CompareNode{std::move(left), op, std::move(right)}});
  }

  Operand parseOperand() {
    Operand operand;
    switch (current_.kind) {
      case TokenKind::Field:
        operand.value = current_.field;
        break;
      case TokenKind::Text:
      case TokenKind::Number:
        operand.value = current_.literal;
        break;
      case TokenKind::Minus: {
        advance();
        // A minus is no general operator: inside a formula it is taken before a number and nothing
        // else, so -{T.A} is refused here though parseSort accepts it as a descending sort.
        if (current_.kind != TokenKind::Number) {
          throw FormulaError(current_.position, QStringLiteral("se esperaba un número después de «-»"));
        }
        const Literal number = current_.literal;
        if (number.typeId() == QMetaType::LongLong) {
          // The lexer gives whole numbers from 0 up to the largest qlonglong, so negating cannot
          // overflow. -9223372036854775808 comes as a double, its digits alone being too large.
          operand.value = Literal(-number.toLongLong());
        } else {
          operand.value = Literal(-number.toDouble());
        }
        break;
      }
      case TokenKind::End:
        throw FormulaError(current_.position, QStringLiteral("la fórmula termina antes de tiempo"));
      default:
        throw FormulaError(current_.position, QStringLiteral("se esperaba un campo, un texto o un número"));
    }
    advance();
    return operand;
  }

  Lexer lexer_;
  Token current_;
  int comparisons_ = 0;
};

QString operatorText(Comparison op) {
  switch (op) {
    case Comparison::Equal:
      return QStringLiteral("=");
    case Comparison::NotEqual:
      return QStringLiteral("<>");
    case Comparison::Less:
      return QStringLiteral("<");
    case Comparison::LessOrEqual:
      return QStringLiteral("<=");
    case Comparison::Greater:
      return QStringLiteral(">");
    case Comparison::GreaterOrEqual:
      return QStringLiteral(">=");
  }
  return {};
}

// The table name is dropped and the column is shown without braces, so the result is for reading
// and does not parse back.
QString describeOperand(const Operand& operand) {
  if (const auto* field = std::get_if<FieldRef>(&operand.value)) {
    return field->column;
  }
  const Literal& literal = std::get<Literal>(operand.value);
  if (literal.typeId() == QMetaType::QString) {
    return quoteText(literal.toString());
  }
  return literal.toString();
}

// nested is true for the two sides of an AND, the one place where an OR needs brackets of its own:
// (a OR b) AND c gives "(a o b) y c". A NOT writes its own brackets, and so passes false.
void describe(const Node* node, QString& out, bool nested) {
  if (const auto* c = std::get_if<CompareNode>(&node->content)) {
    out += describeOperand(c->left) + u' ' + operatorText(c->op) + u' ' + describeOperand(c->right);
  } else if (const auto* a = std::get_if<AndNode>(&node->content)) {
    describe(a->left.get(), out, true);
    out += QStringLiteral(" y ");
    describe(a->right.get(), out, true);
  } else if (const auto* o = std::get_if<OrNode>(&node->content)) {
    if (nested) out += u'(';
    describe(o->left.get(), out, false);
    out += QStringLiteral(" o ");
    describe(o->right.get(), out, false);
    if (nested) out += u')';
  } else if (const auto* n = std::get_if<NotNode>(&node->content)) {
    out += QStringLiteral("no (");
    describe(n->operand.get(), out, false);
    out += u')';
  }
}

}  // namespace

// A blank formula is no error but a null tree, which describeFormula and describeSelection take as
// no criteria. The result owns its nodes.
NodePtr parseFormula(const QString& formula) {
  if (formula.trimmed().isEmpty()) {
    return nullptr;
  }
  return Parser(formula).parseAll();
}

std::optional<SortField> parseSortField(const QString& text) {
  QString rest = text.trimmed();
  if (rest.isEmpty()) {
    return std::nullopt;
  }
  if (rest.startsWith(u'+')) {
    rest = rest.mid(1);  // the lexer knows "-" only; "+" is the default direction
    // A lone "+" is an error, unlike a blank text, which means no sort.
    if (rest.trimmed().isEmpty()) {
      throw FormulaError(1, QStringLiteral("se esperaba un campo {Tabla.Columna}"));
    }
  }
  return Parser(rest).parseSort();
}

// Doubles each single quote, the way readText reads it back: O'Brien becomes 'O''Brien'.
QString quoteText(const QString& value) {
  QString quoted = value;
  quoted.replace(u'\'', QStringLiteral("''"));
  return u'\'' + quoted + u'\'';
}

QString describeFormula(const Node* node) {
  QString out;
  if (node) {
    describe(node, out, false);
  }
  return out;
}

}  // namespace suite::report_runner
