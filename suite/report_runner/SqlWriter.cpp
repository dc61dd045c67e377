#include "SqlWriter.h"

#include <QLocale>
#include <cmath>
#include <optional>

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
  explicit Writer(const FieldResolver& resolve) : resolve_(resolve) {}

  void write(const Node* node) {
    if (const auto* c = std::get_if<CompareNode>(&node->content)) {
      operand(c->left);
      out_.sql += sqlOperator(c->op);
      operand(c->right);
    } else if (const auto* a = std::get_if<AndNode>(&node->content)) {
      binary(a->left.get(), QStringLiteral(" AND "), a->right.get());
    } else if (const auto* o = std::get_if<OrNode>(&node->content)) {
      binary(o->left.get(), QStringLiteral(" OR "), o->right.get());
    } else if (const auto* n = std::get_if<NotNode>(&node->content)) {
      out_.sql += QStringLiteral("NOT (");
      write(n->operand.get());
      out_.sql += u')';
    }
  }

  SqlCondition take() { return std::move(out_); }

 private:
  // Every subexpression in parentheses, so the SQL's precedence is the tree's, whatever the database's is.
  void binary(const Node* left, const QString& joiner, const Node* right) {
    out_.sql += u'(';
    write(left);
    out_.sql += QStringLiteral(")") + joiner + QStringLiteral("(");
    write(right);
    out_.sql += u')';
  }

  // Debian's SQLite ODBC driver reads the whole result into memory at execute as soon as any parameter is
  // bound, whatever StepAPI says, so a bound "= 0" alone stops a report from streaming. A number the parser
  // read is written as we format it from the parsed value: it holds only digits, a sign, a point and an
  // exponent, so it cannot change what the SQL does. Text stays bound, always.
  void operand(const Operand& operand) {
    if (const auto* field = std::get_if<FieldRef>(&operand.value)) {
      out_.sql += resolve_(*field);
      return;
    }
    const Literal& literal = std::get<Literal>(operand.value);
    if (const std::optional<QString> number = numberText(literal)) {
      out_.sql += *number;
    } else {
      out_.sql += u'?';
      out_.parameters.append(literal);
    }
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
  SqlCondition out_;
};

}  // namespace

SqlCondition toSql(const Node* node, const FieldResolver& resolve) {
  if (!node) {
    return {};
  }
  Writer writer(resolve);
  writer.write(node);
  return writer.take();
}

}  // namespace suite::report_runner
