#pragma once

// Record-selection formulas in the braces syntax, as the report window and BuildSelection write them:
//   {V_MA_ARTICULOS.IdArticulo} >= 'A' AND ( ({V_MA_ARTICULOS.USALOTE}= 1) OR NOT {T.F} <> "x" )
// A formula is parsed into a small tree and never pasted into SQL: field references are checked and quoted by
// the caller, text literals become bound parameters (or, for SQLite, expressions that we write) and numbers
// are written from their parsed value (see SqlWriter.h).

#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

namespace suite::report_runner {

// A formula that does not parse: where the parser stopped (0-based character offset) and why.
class FormulaError : public std::runtime_error {
 public:
  FormulaError(qsizetype position, QString reason);
  qsizetype position() const noexcept { return position_; }
  const QString& reason() const noexcept { return reason_; }

 private:
  qsizetype position_;
  QString reason_;
};

struct FieldRef {
  QString table;
  QString column;
  qsizetype position = 0;  // of the opening brace, for error messages
};

// A text literal is a QString, a number literal a qlonglong or a double.
using Literal = QVariant;

enum class Comparison { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual };

struct Operand {
  std::variant<FieldRef, Literal> value;
  bool isField() const { return std::holds_alternative<FieldRef>(value); }
};

struct Node;
using NodePtr = std::unique_ptr<Node>;

struct CompareNode {
  Operand left;
  Comparison op;
  Operand right;
};
struct AndNode {
  NodePtr left, right;
};
struct OrNode {
  NodePtr left, right;
};
struct NotNode {
  NodePtr operand;
};

struct Node {
  std::variant<CompareNode, AndNode, OrNode, NotNode> content;
};

// Parses a whole selection formula. An empty or blank formula gives a null pointer (selects every row).
// Throws FormulaError for anything else that is not a formula of the grammar above.
NodePtr parseFormula(const QString& formula);

// The sort field "+{T.F}" (ascending, also without a sign) or "-{T.F}" (descending).
struct SortField {
  FieldRef field;
  bool descending = false;
};
// Empty or blank text gives no sort field; anything that is not one field reference with an optional sign
// throws FormulaError.
std::optional<SortField> parseSortField(const QString& text);

// A text value as a formula literal that parseFormula reads back as exactly that text: single quotes, an
// apostrophe inside doubled. Every other character, braces and NUL included, stays as it is.
QString quoteText(const QString& value);

// The formula as a reader would say it, for the page header: "IdArticulo >= 'A' y IdArticulo <= 'B'".
QString describeFormula(const Node* node);

}  // namespace suite::report_runner
