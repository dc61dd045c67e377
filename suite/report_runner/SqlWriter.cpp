#include "SqlWriter.h"

namespace suite::report {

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

  void operand(const Operand& operand) {
    if (const auto* field = std::get_if<FieldRef>(&operand.value)) {
      out_.sql += resolve_(*field);
    } else {
      out_.sql += u'?';
      out_.parameters.append(std::get<Literal>(operand.value));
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

}  // namespace suite::report
