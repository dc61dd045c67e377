/*
 * Turns a request's list of "Name = 'value'" texts into a map and answers lookups on it. Names are
 * lowered both when parse stores them and when value looks them up, and the two must stay alike;
 * isSet and isTrue ask through value.
 */
#include "NamedFormulas.h"

#include <stdexcept>

namespace suite::report_runner {

NamedFormulas NamedFormulas::parse(const QStringList& formulas) {
  NamedFormulas result;
  for (qsizetype i = 0; i < formulas.size(); ++i) {
    const QString& formula = formulas[i];
    if (formula.trimmed().isEmpty()) {
      continue;
    }
    const qsizetype equals = formula.indexOf(u'=');
    const QString name = equals < 0 ? QString() : formula.left(equals).trimmed();
    if (name.isEmpty()) {
      throw std::invalid_argument(
          QStringLiteral("La fórmula %1 no tiene la forma Nombre = 'valor'.").arg(i + 1).toStdString());
    }
    const QString rest = formula.mid(equals + 1);
    const qsizetype first = rest.indexOf(u'\'');
    const qsizetype last = rest.lastIndexOf(u'\'');
    // A lone apostrophe makes first equal last, so the trimmed text is kept with it: "X = 5'"
    // gives "5'".
    const QString value = first >= 0 && last > first ? rest.mid(first + 1, last - first - 1) : rest.trimmed();
    // A name given twice keeps its last value.
    result.values_[name.toLower()] = value;
  }
  return result;
}

std::optional<QString> NamedFormulas::value(const QString& name) const {
  const auto it = values_.find(name.toLower());
  if (it == values_.end()) {
    return std::nullopt;
  }
  return it->second;
}

bool NamedFormulas::isSet(const QString& name) const {
  const auto v = value(name);
  return v && !v->trimmed().isEmpty();
}

bool NamedFormulas::isTrue(const QString& name) const {
  const QString v = value(name).value_or(QString()).trimmed();
  return v == u"-1" || v == u"1" || v.compare(u"true", Qt::CaseInsensitive) == 0;
}

}  // namespace suite::report_runner
