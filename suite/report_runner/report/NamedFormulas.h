#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <optional>

namespace suite::report_runner {

// The named formulas of one request, "Name = 'value'". The value is the text between the first and the last
// apostrophe, so that "NombreEmpresa = 'O'Brien'" keeps its inner apostrophe; a formula without apostrophes
// takes the trimmed text after "=". Names compare without regard to case. An empty formula is "not set".
class NamedFormulas {
 public:
  // Throws std::invalid_argument (naming the formula's position in the list) for a non-empty formula without
  // "=" or without a name.
  static NamedFormulas parse(const QStringList& formulas);

  // The value of a formula that is set; nullopt when no formula of that name was given.
  std::optional<QString> value(const QString& name) const;
  // A formula that is set and not blank.
  bool isSet(const QString& name) const;
  // "-1", "1" and "true" (the runtime's true and its friends) switch an option on; anything else is off.
  bool isTrue(const QString& name) const;

 private:
  std::map<QString, QString> values_;  // by lower-case name
};

}  // namespace suite::report_runner
