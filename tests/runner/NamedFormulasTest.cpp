/*
 * Checks that strings of the form name = 'value' parse into a lookup by name, and that one without
 * a name is refused.
 */
#include <gtest/gtest.h>

#include "suite/report_runner/report/NamedFormulas.h"

using suite::report_runner::NamedFormulas;

namespace {

TEST(NamedFormulas, ReadsTheWindowsFormulas) {
  // The null string in the list must be passed over, not refused as nameless.
  const auto f = NamedFormulas::parse({QStringLiteral("NombreEmpresa = 'O'Brien & Hijos S.A.'"),
                                       QStringLiteral("ORDENADO = 'Ordenado por: &Código'"), QString(),
                                       QStringLiteral("FiltraRubro='-1'"), QStringLiteral("FiltraTipo='0'"),
                                       QStringLiteral("IVA = ''"), QStringLiteral("queprecio = 'precio5'")});
  // Given as NombreEmpresa, found in lower case; only the outer quotes go, so the apostrophe in
  // O'Brien stays.
  EXPECT_EQ(f.value(QStringLiteral("nombreempresa")), QStringLiteral("O'Brien & Hijos S.A."));
  EXPECT_EQ(f.value(QStringLiteral("ORDENADO")), QStringLiteral("Ordenado por: &Código"));
  EXPECT_TRUE(f.isTrue(QStringLiteral("FiltraRubro")));
  EXPECT_FALSE(f.isTrue(QStringLiteral("FiltraTipo")));
  // An empty value still counts as given: value() holds an empty string, not nullopt as for
  // NotGiven, yet isSet() is false.
  EXPECT_EQ(f.value(QStringLiteral("IVA")), QString());
  EXPECT_FALSE(f.isSet(QStringLiteral("IVA")));
  EXPECT_TRUE(f.isSet(QStringLiteral("queprecio")));
  EXPECT_FALSE(f.value(QStringLiteral("NotGiven")).has_value());
}

TEST(NamedFormulas, RefusesAFormulaWithoutName) {
  EXPECT_THROW(NamedFormulas::parse({QStringLiteral("'value'")}), std::invalid_argument);
  // An equals sign with only a blank before it is still no name.
  EXPECT_THROW(NamedFormulas::parse({QStringLiteral(" = 'value'")}), std::invalid_argument);
}

}  // namespace
