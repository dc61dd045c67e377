#include "catalog/Def_QConsulta.h"

#include <utility>
#include <vector>

namespace Def_QConsulta {

namespace {

using Names = std::vector<QStringView>;

enum class NameTest {
  Is,          // the whole name equals one of the names
  BeginsWith,  // the name begins with a three-character prefix (and one of the six-character ones listed)
};

enum class KeyFrom {
  Literal,       // the key column is the text given
  NameAsPassed,  // the key column is the caller's name itself
  Derived,       // "ID" and the rest of the name after a cut, keeping the caller's letters
};

enum class FinalS { Kept, Dropped };

struct Key {
  KeyFrom from = KeyFrom::Literal;
  QStringView literal;
  int cut = 0;
  FinalS finalS = FinalS::Kept;
};

Key Literal(QStringView column) {
  return {KeyFrom::Literal, column, 0, FinalS::Kept};
}
Key NameAsPassed() {
  return {KeyFrom::NameAsPassed, {}, 0, FinalS::Kept};
}
Key Derived(int cut, FinalS finalS) {
  return {KeyFrom::Derived, {}, cut, finalS};
}

// A column that one name of a family gets instead of the family's own.
struct ForName {
  QStringView name;
  QStringView column;
};

// What sets single members of a family apart.
struct Exceptions {
  std::vector<ForName> descriptionFor{};  // another description column
  Names keepFinalS{};                     // the derived key keeps its final S
  std::vector<ForName> keyFor{};          // replaces the derived key whole, after it is built
};

struct Match {
  NameTest test = NameTest::Is;
  Names names{};     // Is: the names; BeginsWith: the three-character prefix
  Names sixChars{};  // BeginsWith: the first six characters are one of these; empty: any
};

Match Is(Names names) {
  return {NameTest::Is, std::move(names), {}};
}
Match BeginsWith(QStringView prefix, Names sixChars = {}) {
  return {NameTest::BeginsWith, {prefix}, std::move(sixChars)};
}

constexpr bool kAssigns = true;
constexpr bool kAssignsNothing = false;

struct Rule {
  Match match{};
  bool assigns = kAssigns;
  QStringView description{};
  Key key{};
  QStringView extra{};
  Exceptions exceptions{};
};

// List A: the "V_TA_" views.
const Names kListA = {
    u"V_TA_Bancos",   u"V_TA_MotivoVta", u"V_TA_MotivoCpra",   u"V_TA_Deposito", u"V_TA_Tecnicos",
    u"V_TA_Tareas",   u"V_TA_Unidad",    u"V_TA_TipoArticulo", u"V_TA_Rubros",   u"V_TA_MotivoStock",
    u"V_TA_CPRA_VTA", u"V_TA_CATEGORIA", u"V_TA_DESTINO",      u"V_TA_ORIGEN",
};

// List B: the personnel tables, "P_TA_" and "P_MA_".
const Names kListB = {
    u"P_TA_NIVELESTUDIO", u"P_TA_CONOCIMIENTOS", u"P_TA_Categorizacion",   u"P_TA_CentroMedico",
    u"P_TA_FormasDePago", u"P_MA_Empresas",      u"P_TA_ZONARESIDENCIA",   u"P_TA_ObraSocial",
    u"P_TA_MotivoEgreso", u"P_TA_Grupos",        u"P_TA_EstadoBusqueda",   u"P_TA_Areas",
    u"P_TA_IDIOMAS",      u"P_TA_TITULOs",       u"P_TA_ESTADOPOSTULANTE", u"P_TA_Parentesco",
    u"P_TA_EstadoCivil",
};

// List C: the "TA_" code tables with an ID key of their own. "TA_CPRA_VTA" is deliberately not among them,
// although its key would be "IDCOND_CPRA_VTA" like the view's: the list stays as the suite has always had it,
// so that table falls through to the general "TA_" rule and is looked up by "CODIGO".
const Names kListC = {
    u"TA_Categoria", u"TA_Deposito", u"TA_MotivoStock", u"TA_TipoArticulo", u"TA_Rubros",
};

// Tried in order; the first rule that matches decides.
const std::vector<Rule>& Rules() {
  // clang-format off
  static const std::vector<Rule> rules = {
      // the name                           description      key                          extra
      {Is({u"V_TA_Cpte"}),        kAssigns, u"Descripcion",  NameAsPassed(),              u""},
      {Is(kListA),                kAssigns, u"DESCRIPCION",  Derived(5, FinalS::Dropped), u"",
          {.descriptionFor = {{u"V_TA_Tecnicos", u"NOMBRE"}},
           .keyFor = {{u"V_TA_CPRA_VTA", u"IDCOND_CPRA_VTA"}, {u"V_TA_TipoArticulo", u"IDTIPO"}}}},
      {Is(kListB),                kAssigns, u"Descripcion",  Derived(5, FinalS::Dropped), u"",
          {.descriptionFor = {{u"P_MA_Empresas", u"NombreEmpresa"}},
           .keepFinalS = {u"P_TA_Areas"}}},
      {Is({u"P_SINDICATOS"}),     kAssigns, u"Descripcion",  Literal(u"IdSindicato"),     u""},
      {Is({u"P_TA_Funciones"}),   kAssigns, u"DESCRIPCION",  Derived(5, FinalS::Kept),    u""},
      {Is(kListC),                kAssigns, u"DESCRIPCION",  Derived(3, FinalS::Dropped), u"",
          {.keyFor = {{u"TA_TipoArticulo", u"IDTIPO"}}}},
      {Is({u"P_MA_Clientes"}),    kAssigns, u"RAZON_SOCIAL", Literal(u"IDCLIENTE"),       u""},
      {Is({u"TA_Cpte"}),          kAssigns, u"DESCRIPCION",  Literal(u"CODIGO"),          u"DESCRIPCION"},
      {Is({u"V_MA_ARTICULOS"}),   kAssigns, u"DESCRIPCION",  Derived(5, FinalS::Dropped), u"DESCRIPCION"},
      {Is({u"MA_ARTICULOS"}),     kAssigns, u"DESCRIPCION",  Derived(3, FinalS::Dropped), u"DESCRIPCION"},
      {Is({u"MA_MODELOS"}),       kAssigns, u"NOMBRE",       Literal(u"NOMBRE"),          u"NOMBRE"},
      {Is({u"MA_CHOFERES"}),      kAssigns, u"APELLIDO",     Literal(u"CODIGO"),          u"NOMBRES"},
      {Is({u"MA_DESTINATARIOS"}), kAssigns, u"NOMBRE",       Literal(u"CODIGO"),          u"NOMBRE"},
      {Is({u"MA_VEHICULOS"}),     kAssigns, u"PATENTE",      Literal(u"PATENTE"),         u"MODELO"},
      {Is({u"MV_EJERCICIOS"}),    kAssigns, u"DESCRIPCION",  Literal(u"PERIODO"),         u"DESCRIPCION"},
      {Is({u"TA_USUARIOS"}),      kAssigns, u"NOMBRE",       Literal(u"NOMBRE"),          u""},
      {BeginsWith(u"TA_"),        kAssigns, u"DESCRIPCION",  Literal(u"CODIGO"),          u"DESCRIPCION"},
      {BeginsWith(u"MA_", {u"MA_PRO", u"MA_VEN", u"MA_TRA", u"MA_CON", u"MA_AGE"}),
                                  kAssigns, u"Razon_Social", Literal(u"Codigo"),          u"Razon_Social"},
      {BeginsWith(u"MA_", {u"MA_CLI"}),
                                  kAssigns, u"Razon_Social", Literal(u"Codigo"),          u"Codigo_sucursal"},
      {BeginsWith(u"MA_"),        kAssigns, u"Descripcion",  Literal(u"Codigo"),          u"Descripcion"},
      {BeginsWith(u"[MA", {u"[MA_CA"}),
                                  kAssigns, u"nombre",       Literal(u"Codigo"),          u"nombre"},
      {BeginsWith(u"[MA"),        kAssignsNothing},
      {BeginsWith(u"MV_", {u"MV_PRO"}),
                                  kAssigns, u"ASUNTO",       Literal(u"ID"),              u"ASUNTO"},
      {BeginsWith(u"MV_"),        kAssignsNothing},
      // Anything else: nothing is assigned.
  };
  // clang-format on
  return rules;
}

bool IsAny(const QString& table, const Names& names) {
  for (QStringView name : names) {
    if (table.compare(name, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

// Testing the first three or six characters is a begins-with test: a name shorter than the prefix never
// equals it.
bool BeginsWithAny(const QString& table, const Names& prefixes) {
  for (QStringView prefix : prefixes) {
    if (table.startsWith(prefix, Qt::CaseInsensitive)) return true;
  }
  return false;
}

bool Matches(const Match& match, const QString& table) {
  if (match.test == NameTest::Is) return IsAny(table, match.names);
  return BeginsWithAny(table, match.names) &&
         (match.sixChars.empty() || BeginsWithAny(table, match.sixChars));
}

QString ColumnFor(const QString& table, QStringView column, const std::vector<ForName>& forNames) {
  for (const ForName& f : forNames) {
    if (table.compare(f.name, Qt::CaseInsensitive) == 0) return f.column.toString();
  }
  return column.toString();
}

QString KeyColumn(const Rule& rule, const QString& table) {
  switch (rule.key.from) {
    case KeyFrom::Literal:
      return rule.key.literal.toString();
    case KeyFrom::NameAsPassed:
      return table;
    case KeyFrom::Derived:
      break;
  }
  QString key = QStringLiteral("ID") + table.mid(rule.key.cut);
  if (rule.key.finalS == FinalS::Dropped && !IsAny(table, rule.exceptions.keepFinalS) &&
      key.endsWith(QLatin1Char('S'), Qt::CaseInsensitive)) {
    key.chop(1);
  }
  // The replacements come last, so the final-S step never touches them.
  return ColumnFor(table, key, rule.exceptions.keyFor);
}

}  // namespace

void LookupColumns(const QString& table, QString& descriptionColumn, QString& keyColumn,
                   QString& extraColumn) {
  for (const Rule& rule : Rules()) {
    if (!Matches(rule.match, table)) continue;
    if (rule.assigns) {
      descriptionColumn = ColumnFor(table, rule.description, rule.exceptions.descriptionFor);
      keyColumn = KeyColumn(rule, table);
      extraColumn = rule.extra.toString();
    }
    return;
  }
}

}  // namespace Def_QConsulta
