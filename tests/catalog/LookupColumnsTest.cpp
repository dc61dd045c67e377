/*
 * Checks, row by row, which description, key and extra column a table name leads to. A single
 * parameterised test presets three strings, hands them to Def_QConsulta::LookupColumns to be
 * filled in place, and compares the result with the row's expectation. A row without an
 * expectation requires the strings to come back unchanged. Several names fit more than one rule,
 * so their rows also pin which rule wins: MA_CHOFERES starts with MA_ but must not get the general
 * MA_ answer.
 */
#include <gtest/gtest.h>

#include <optional>

#include "catalog/Def_QConsulta.h"

namespace {

using namespace Qt::StringLiterals;

// The rows fill this by position, so the member order is part of the table: swapping two members
// would still compile and silently change what each row expects.
struct Columns {
  QString description;
  QString key;
  // Empty text here is a real expectation, not a missing one: for V_TA_RUBROS the lookup must
  // replace the preset value with an empty string.
  QString extra;
  // Compares member by member and case-sensitively, so IDrubro and IDRUBRO differ. The rows that
  // check that the caller's letters are kept depend on this.
  bool operator==(const Columns&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Columns.
// Without it a failed comparison would print raw bytes instead of the three names.
void PrintTo(const Columns& c, std::ostream* os) {
  *os << '{' << c.description.toStdString() << ", " << c.key.toStdString() << ", " << c.extra.toStdString()
      << '}';
}

struct Case {
  // Becomes the last part of the test's name, so it must be unique among the rows and hold just
  // letters, digits and underscores.
  const char* tag;
  QString table;
  std::optional<Columns> expected;  // none: nothing is assigned
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.tag;
}

class LookupColumnsTest : public ::testing::TestWithParam<Case> {};

TEST_P(LookupColumnsTest, GivesTheColumnsOfTheFirstMatchingRule) {
  const Case& c = GetParam();
  // Sentinels show both that a match overwrites all three and that no match leaves the caller's values alone.
  const Columns sentinels{u"<description>"_s, u"<key>"_s, u"<extra>"_s};
  // Works on a copy, because the untouched sentinels are needed again as the expected value of
  // rows without columns.
  Columns got = sentinels;
  Def_QConsulta::LookupColumns(c.table, got.description, got.key, got.extra);
  // For MV_STOCK the expectation is absent, so value_or yields the sentinels and a lookup that
  // merely cleared the strings would fail. The table name is added because the printed parameter
  // shows just the tag.
  EXPECT_EQ(got, c.expected.value_or(sentinels)) << "table: " << c.table.toStdString();
}

// Differs from kMaGeneral in letter case alone, which the comparison does notice.
const Columns kTaGeneral{u"DESCRIPCION"_s, u"CODIGO"_s, u"DESCRIPCION"_s};
const Columns kMaGeneral{u"Descripcion"_s, u"Codigo"_s, u"Descripcion"_s};
const Columns kMaCompany{u"Razon_Social"_s, u"Codigo"_s, u"Razon_Social"_s};
// Shares description and key with kMaCompany; the extra column alone tells clients apart from
// suppliers, sellers and the agenda.
const Columns kMaClient{u"Razon_Social"_s, u"Codigo"_s, u"Codigo_sucursal"_s};

// Derived keys are ID plus what is left of the name: v_ta_rubros loses five characters to give
// rubros, then its final s, and ends as IDrubro. V_TA_Deposito has no final s and gives
// IDDeposito. An override replaces the derived key, so TA_TipoArticulo expects IDTIPO, not
// IDTipoArticulo.
INSTANTIATE_TEST_SUITE_P(
    Rules, LookupColumnsTest,
    ::testing::Values(
        // The report window's own four tables.
        Case{"Window_ArticleView", u"V_MA_ARTICULOS"_s,
             Columns{u"DESCRIPCION"_s, u"IDARTICULO"_s, u"DESCRIPCION"_s}},
        Case{"Window_CategoryView", u"V_TA_RUBROS"_s, Columns{u"DESCRIPCION"_s, u"IDRUBRO"_s, u""_s}},
        Case{"Window_SupplierAccounts", u"MA_CUENTAS"_s, kMaGeneral},
        Case{"Window_TypeViewOverrideIgnoresCase", u"V_TA_TIPOARTICULO"_s,
             Columns{u"DESCRIPCION"_s, u"IDTIPO"_s, u""_s}},

        // Single names.
        Case{"Cpte_KeyIsTheNameAsPassed", u"v_ta_cpte"_s, Columns{u"Descripcion"_s, u"v_ta_cpte"_s, u""_s}},
        Case{"TaCpte_NotTheViewsAnswer", u"TA_Cpte"_s, kTaGeneral},
        Case{"Sindicatos_LiteralKey", u"P_SINDICATOS"_s, Columns{u"Descripcion"_s, u"IdSindicato"_s, u""_s}},
        Case{"Funciones_KeepsFinalS", u"P_TA_Funciones"_s,
             Columns{u"DESCRIPCION"_s, u"IDFunciones"_s, u""_s}},
        Case{"PClientes_BeforeThePFamilyWouldMiss", u"P_MA_Clientes"_s,
             Columns{u"RAZON_SOCIAL"_s, u"IDCLIENTE"_s, u""_s}},
        Case{"MaArticulos_CutsThreeKeepsCallersLetters", u"ma_Articulos"_s,
             Columns{u"DESCRIPCION"_s, u"IDArticulo"_s, u"DESCRIPCION"_s}},
        Case{"Modelos", u"MA_MODELOS"_s, Columns{u"NOMBRE"_s, u"NOMBRE"_s, u"NOMBRE"_s}},
        Case{"Choferes_BeforeTheMaPrefix", u"MA_CHOFERES"_s,
             Columns{u"APELLIDO"_s, u"CODIGO"_s, u"NOMBRES"_s}},
        Case{"Destinatarios", u"MA_DESTINATARIOS"_s, Columns{u"NOMBRE"_s, u"CODIGO"_s, u"NOMBRE"_s}},
        Case{"Vehiculos", u"MA_VEHICULOS"_s, Columns{u"PATENTE"_s, u"PATENTE"_s, u"MODELO"_s}},
        Case{"Ejercicios_BeforeTheMvPrefix", u"MV_EJERCICIOS"_s,
             Columns{u"DESCRIPCION"_s, u"PERIODO"_s, u"DESCRIPCION"_s}},
        Case{"Usuarios_BeforeTheTaPrefix", u"TA_USUARIOS"_s, Columns{u"NOMBRE"_s, u"NOMBRE"_s, u""_s}},

        // The "V_TA_" family: five characters cut, final S dropped.
        Case{"VTa_LowerCaseFinalSDropped", u"v_ta_rubros"_s, Columns{u"DESCRIPCION"_s, u"IDrubro"_s, u""_s}},
        Case{"VTa_NoFinalSKeepsLastLetter", u"V_TA_Deposito"_s,
             Columns{u"DESCRIPCION"_s, u"IDDeposito"_s, u""_s}},
        Case{"VTa_TecnicosReadsNombre", u"V_TA_Tecnicos"_s, Columns{u"NOMBRE"_s, u"IDTecnico"_s, u""_s}},
        Case{"VTa_CpraVtaOverrideReplacesDerivedKey", u"v_ta_cpra_vta"_s,
             Columns{u"DESCRIPCION"_s, u"IDCOND_CPRA_VTA"_s, u""_s}},
        Case{"VTa_NotInTheListIsUnknown", u"V_TA_Monedas"_s, std::nullopt},

        // The "P_" family: five characters cut, final S dropped except for the areas.
        Case{"P_AreasKeepsFinalS", u"P_TA_Areas"_s, Columns{u"Descripcion"_s, u"IDAreas"_s, u""_s}},
        Case{"P_GruposDropsFinalS", u"P_TA_Grupos"_s, Columns{u"Descripcion"_s, u"IDGrupo"_s, u""_s}},
        Case{"P_LowerCaseFinalSDropped", u"P_TA_TITULOs"_s, Columns{u"Descripcion"_s, u"IDTITULO"_s, u""_s}},
        Case{"P_EmpresasReadsNombreEmpresa", u"P_MA_Empresas"_s,
             Columns{u"NombreEmpresa"_s, u"IDEmpresa"_s, u""_s}},

        // The "TA_" family: three characters cut.
        Case{"Ta_RubrosDropsFinalS", u"TA_Rubros"_s, Columns{u"DESCRIPCION"_s, u"IDRubro"_s, u""_s}},
        Case{"Ta_CategoriaCutsThree", u"ta_Categoria"_s, Columns{u"DESCRIPCION"_s, u"IDCategoria"_s, u""_s}},
        Case{"Ta_TipoArticuloOverride", u"TA_TipoArticulo"_s, Columns{u"DESCRIPCION"_s, u"IDTIPO"_s, u""_s}},
        Case{"Ta_CpraVtaIsNotInTheFamily", u"TA_CPRA_VTA"_s, kTaGeneral},

        // Prefix rules.
        Case{"TaPrefix_AnyOtherCodeTable", u"TA_Monedas"_s, kTaGeneral},
        Case{"TaPrefix_NameIsNotTrimmed", u"TA_Rubros "_s, kTaGeneral},
        Case{"MaPrefix_Suppliers", u"MA_PROVEEDORES"_s, kMaCompany},
        Case{"MaPrefix_SellersLowerCase", u"ma_vendedores"_s, kMaCompany},
        Case{"MaPrefix_Agenda", u"MA_AGENDA"_s, kMaCompany},
        Case{"MaPrefix_ClientsAnyCase", u"ma_CLIentes"_s, kMaClient},
        Case{"MaPrefix_ClientsExactlySixChars", u"Ma_Cli"_s, kMaClient},
        Case{"MaPrefix_FiveCharsMatchNoSixCharPrefix", u"MA_PR"_s, kMaGeneral},
        Case{"MaPrefix_PrefixAlone", u"MA_"_s, kMaGeneral},
        Case{"BracketMa_Ca", u"[ma_CAMPOS]"_s, Columns{u"nombre"_s, u"Codigo"_s, u"nombre"_s}},
        Case{"BracketMa_OtherAssignsNothing", u"[MA_PROVEEDORES]"_s, std::nullopt},
        Case{"BracketMa_ShortOfCaAssignsNothing", u"[MA_C"_s, std::nullopt},
        Case{"MvPrefix_Pro", u"mv_Proyectos"_s, Columns{u"ASUNTO"_s, u"ID"_s, u"ASUNTO"_s}},
        Case{"MvPrefix_OtherAssignsNothing", u"MV_STOCK"_s, std::nullopt},

        // Nothing known.
        Case{"EmptyNameAssignsNothing", u""_s, std::nullopt},
        Case{"ShorterThanAnyPrefix", u"TA"_s, std::nullopt},
        Case{"LeadingSpaceIsNotTrimmed", u" V_TA_RUBROS"_s, std::nullopt},
        Case{"UnknownPrefix", u"ZZ_ALGO"_s, std::nullopt}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.tag); });

}  // namespace
