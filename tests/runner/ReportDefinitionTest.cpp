/*
 * Feeds report definitions as text to the parser and checks both sides of it: what a good text
 * yields, and which line a bad one is blamed on. The first two tests parse one text each and
 * compare the resulting fields, columns, groups and units. The refusals are a table of small texts
 * run through one parameterised test, which compares the line carried by the exception. The last
 * test loads report files from the source tree. Nothing is shared between tests, so they can run
 * in any order.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "suite/report_runner/report/ReportDefinition.h"

using namespace suite::report_runner;

namespace {

TEST(ReportDefinition, ReadsSectionsInOrder) {
  const auto r = ReportDefinition::parse(QStringLiteral(
      "# comment\n[report]\ntitle = Inventario valorizado\nsource = V_MA_ARTICULOS\ntotal = Total general\n"
      "orientation = landscape\n"
      "[column]\nid = cantidad\ncaption = Cantidad\nfield = Stock\nformat = decimal 2\ntotal = yes\nalign = "
      "right\n"
      "[column]\nid = precio\nfield = @queprecio\nfallback = Precio1\nvat = IVA\nformat = decimal 2\n"
      "[column]\nmultiply = cantidad precio\nformat = decimal 2\ntotal = yes\n"
      "[group]\nwhen = FiltraRubro\nfield = idrubro\nlabel = Rubro {idrubro} {DescripcionRubro}\n"));
  // The text opens with a # line, so reaching this title also shows that comments are skipped.
  EXPECT_EQ(r.title, QStringLiteral("Inventario valorizado"));
  EXPECT_EQ(r.orientation, QPageLayout::Landscape);
  // Stops the test on a wrong count, because the checks below index up to columns[2].
  ASSERT_EQ(r.columns.size(), 3u);
  // The @ marks a field chosen by a formula: it is stripped, and the name goes to fieldFormula.
  // Such a column needs a fallback, as the FormulaFieldWithoutFallback row shows.
  EXPECT_EQ(r.columns[1].fieldFormula, QStringLiteral("queprecio"));
  EXPECT_EQ(r.columns[2].multiply, (QStringList{QStringLiteral("cantidad"), QStringLiteral("precio")}));
  EXPECT_EQ(r.columns[0].align, Qt::AlignRight);
  ASSERT_EQ(r.groups.size(), 1u);
  // Only the names in braces come back, in label order; the literal word Rubro is dropped.
  EXPECT_EQ(ReportDefinition::labelFields(r.groups[0].label),
            (QStringList{QStringLiteral("idrubro"), QStringLiteral("DescripcionRubro")}));
}

TEST(ReportDefinition, ReadsUnitsAndTheCaptionsOfTheCriteria) {
  const auto r = ReportDefinition::parse(QStringLiteral(
      "[report]\nsource = V\n"
      "[column]\ncaption = Código\nfield = IdArticulo\n"
      "[column]\ncaption = Stock\nfield = Stock\nformat = decimal 3\nunit = Unidad\ntotal = yes\n"
      "[unit]\nfield = unidad\nvalues = un, caja ,par,\nformat = integer\n"
      "[field]\nname = SUSPENDIDO\nyes = Suspendidos\nno = Sin suspendidos\n"
      "[field]\nname = idrubro\ncaption = Rubros\n"));
  // The column says Unidad and the unit section says unidad. They must match without regard to
  // case, or the section would be refused like the UnitNoColumnCountsIn row.
  EXPECT_EQ(r.columns[1].unitField, QStringLiteral("Unidad"));
  ASSERT_EQ(r.units.size(), 1u);
  // From "un, caja ,par," the blanks around each value are trimmed and the empty piece after the
  // last comma is dropped, leaving three.
  EXPECT_EQ(r.units[0].values,
            (QStringList{QStringLiteral("un"), QStringLiteral("caja"), QStringLiteral("par")}));
  EXPECT_EQ(r.units[0].format, CellFormat::Integer);
  // Declared as SUSPENDIDO, looked up in lower case. The lookup returns a pointer, so null must
  // end the test before the next line dereferences it.
  ASSERT_NE(r.field(QStringLiteral("suspendido")), nullptr);
  EXPECT_EQ(r.field(QStringLiteral("suspendido"))->no, QStringLiteral("Sin suspendidos"));
  // A caption of its own, else the one printed column's, else none.
  EXPECT_EQ(r.fieldCaption(QStringLiteral("IDRUBRO")), QStringLiteral("Rubros"));
  EXPECT_EQ(r.fieldCaption(QStringLiteral("idarticulo")), QStringLiteral("Código"));
  EXPECT_EQ(r.fieldCaption(QStringLiteral("Costo")), QString());
}

struct Bad {
  const char* name;
  const char* text;
  // Counted from 1; 0 when the fault belongs to the whole text, such as a missing source or no
  // columns.
  int line;
};
class ReportDefinitionRefused : public ::testing::TestWithParam<Bad> {};

// An exception of another type is not caught here, and GoogleTest reports it as a failure.
TEST_P(ReportDefinitionRefused, NamesTheLine) {
  try {
    ReportDefinition::parse(QString::fromUtf8(GetParam().text));
    FAIL() << "accepted";
  } catch (const ReportFileError& e) {
    EXPECT_EQ(e.line(), GetParam().line) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReportDefinitionRefused,
    ::testing::Values(
        Bad{"UnknownSection", "[report]\nsource=V\n[colum]\n", 3},
        Bad{"UnknownKey", "[report]\nsource=V\n[column]\nfeld = x\n", 4},
        Bad{"KeyOutsideSection", "source = V\n", 1},
        Bad{"NoSource", "[report]\ntitle=x\n[column]\nfield=a\n", 0},
        Bad{"NoColumns", "[report]\nsource=V\n", 0},
        Bad{"ColumnOfTwoKinds", "[report]\nsource=V\n[column]\nfield=a\nblank=yes\n", 3},
        Bad{"MultiplyUnknownColumn", "[report]\nsource=V\n[column]\nmultiply=a b\nformat=integer\n", 3},
        Bad{"MultiplyTextColumn",
            "[report]\nsource=V\n[column]\nid=a\nfield=x\n[column]\nid=b\nfield=y\nformat=integer\n"
            "[column]\nmultiply=a b\nformat=integer\n",
            10},
        Bad{"FormulaFieldWithoutFallback", "[report]\nsource=V\n[column]\nfield=@queprecio\n", 3},
        Bad{"TotalOfText", "[report]\nsource=V\n[column]\nfield=a\ntotal=yes\n", 3},
        Bad{"BadWidth", "[report]\nsource=V\n[column]\nfield=a\nwidth=-3\n", 5},
        Bad{"WidthNotANumber", "[report]\nsource=V\n[column]\nfield=a\nwidth=nan\n", 5},
        Bad{"UnitOfText", "[report]\nsource=V\n[column]\nfield=a\nunit=u\n", 3},
        Bad{"TotalsInTwoUnits",
            "[report]\nsource=V\n[column]\nfield=a\nformat=integer\nunit=u\ntotal=yes\n"
            "[column]\nfield=b\nformat=integer\nunit=w\ntotal=yes\n",
            8},
        Bad{"UnitWithoutValues",
            "[report]\nsource=V\n[column]\nfield=a\nformat=integer\nunit=u\n[unit]\nfield=u\n", 7},
        Bad{"UnitNoColumnCountsIn",
            "[report]\nsource=V\n[column]\nfield=a\nformat=integer\nunit=u\n[unit]\nfield=x\nvalues=kg\n", 7},
        Bad{"UnitFormatText",
            "[report]\nsource=V\n[column]\nfield=a\nformat=integer\nunit=u\n[unit]\nfield=u\nformat=text\n",
            9},
        Bad{"FieldWithoutName", "[report]\nsource=V\n[column]\nfield=a\n[field]\ncaption=A\n", 5},
        Bad{"UnknownFieldKey", "[report]\nsource=V\n[column]\nfield=a\n[field]\nname=a\ntitle=A\n", 7}),
    [](const auto& info) { return std::string(info.param.name); });

// The report files we ship must read, so a typo in one fails here and not in front of a user.
TEST(ReportDefinition, ShippedReportsRead) {
  const QDir reports(QStringLiteral(DALVEMO_SOURCE_DIR "/reports"));
  for (const char* name : {"MA_Inv1.rep", "MA_Inv2.rep"}) {
    SCOPED_TRACE(name);
    // EXPECT rather than ASSERT, so the second file is still tried when the first fails.
    EXPECT_NO_THROW(ReportDefinition::load(reports.filePath(QString::fromUtf8(name))));
  }
}

}  // namespace
