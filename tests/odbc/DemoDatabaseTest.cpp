// The demo database holds what the program and its components read, on every registered data source.

#include <gtest/gtest.h>

#include "DataSources.h"
#include "suite/odbc/Catalog.h"
#include "suite/odbc/Connection.h"
#include "suite/odbc/Statement.h"

using namespace Qt::StringLiterals;
using dbtest::DataSource;

namespace {

// Works on the read-only copy and changes nothing, so its tests can run beside others on the same
// data.
class DemoDatabaseTest : public testing::TestWithParam<DataSource> {
 protected:
  void SetUp() override {
    DBTEST_SKIP_UNLESS_REGISTERED(GetParam().readOnly);
    // Empty user and password leave the login to the data source's own section. The connection
    // sits in an optional because it can be made only here, after the skip check.
    connection_.emplace(suite::odbc::Connection::connect(GetParam().readOnly, {}, {}, dbtest::kLoginSeconds));
  }

  // The one value the query gives, as text.
  QString scalar(const QString& sql, const QVariantList& parameters = {}) {
    suite::odbc::Statement statement(*connection_);
    statement.execute(sql, parameters);
    // A missing row gives a text of its own, so a failed comparison shows whether the row was
    // absent or its value wrong. Only the first column of the first row is read.
    return statement.fetch() ? statement.value(0).toString() : u"<no row>"_s;
  }

  std::optional<suite::odbc::Connection> connection_;
};

TEST_P(DemoDatabaseTest, ConfigurationAndReportCatalogueHoldTheProgramsKeys) {
  const std::pair<QString, QString> configuration[] = {
      {u"NOMBRE"_s, u"Ferretería Los Andes S.A."_s}, {u"PIVA"_s, u"21"_s},
      {u"NombreArticulos"_s, u"Artículos"_s},        {u"MostrarStockenConsultas"_s, u"SI"_s},
      {u"TituloClientes"_s, u"Clientes"_s},          {u"TituloProveedores"_s, u"Proveedores"_s},
  };
  for (const auto& [key, value] : configuration) {
    // The key is bound as a parameter; streaming it names the failing setting, as all six share
    // this line.
    EXPECT_EQ(scalar(u"SELECT Valor FROM TA_CONFIGURACION WHERE CLAVE = ?"_s, {key}), value)
        << key.toStdString();
  }
  EXPECT_EQ(scalar(u"SELECT Archivo FROM TA_REPORTES WHERE NOMBRE = 'MA_Inv1'"_s), u"reports/MA_Inv1.rep"_s);
  EXPECT_EQ(scalar(u"SELECT Archivo FROM TA_REPORTES WHERE NOMBRE = 'MA_Inv2'"_s), u"reports/MA_Inv2.rep"_s);
}

TEST_P(DemoDatabaseTest, LookupTablesHaveTheirKeyAndDescriptionColumns) {
  const std::tuple<QString, QString, QString> lookups[] = {
      {u"V_MA_ARTICULOS"_s, u"IDARTICULO"_s, u"DESCRIPCION"_s},
      {u"V_TA_RUBROS"_s, u"IDRUBRO"_s, u"DESCRIPCION"_s},
      {u"V_TA_TIPOARTICULO"_s, u"IDTIPO"_s, u"DESCRIPCION"_s},
      {u"MA_CUENTAS"_s, u"Codigo"_s, u"Descripcion"_s},
  };
  for (const auto& [table, key, description] : lookups) {
    SCOPED_TRACE(table.toStdString());
    // findColumn gives an empty optional when the table or the column is missing, so this checks
    // both. The names may differ in case from the database's spelling.
    EXPECT_TRUE(suite::odbc::findColumn(*connection_, table, key));
    EXPECT_TRUE(suite::odbc::findColumn(*connection_, table, description));
    // A table name cannot be a bound parameter, so it is joined into the text from the fixed list
    // above. COUNT(*) gives a row even for an empty table, so "0" is the one answer to rule out.
    EXPECT_NE(scalar(u"SELECT COUNT(*) FROM "_s + table), u"0"_s);
  }
}

TEST_P(DemoDatabaseTest, EveryArticleHasItsCategoryTypeSupplierAndUnit) {
  EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM V_MA_ARTICULOS"_s), u"3000"_s);
  // Counts the articles that lack any of the four values; a single NULL makes the count differ
  // from "0". The total above keeps this from passing on an empty view.
  EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM V_MA_ARTICULOS WHERE DescRubro IS NULL OR DescTipo IS NULL "
                   u"OR NombreProveedor IS NULL OR Unidad IS NULL"_s),
            u"0"_s);
  // Text beyond ASCII survives the generator and the load.
  EXPECT_NE(scalar(u"SELECT COUNT(*) FROM V_MA_ARTICULOS WHERE DescRubro = 'Pinturería'"_s), u"0"_s);
}

INSTANTIATE_TEST_SUITE_P(DataSources, DemoDatabaseTest, testing::ValuesIn(dbtest::dataSources()),
                         dbtest::rowName);

}  // namespace
