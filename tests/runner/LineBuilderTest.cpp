// Rows into lines without a database: quantities written by their unit, totals only of one unit, and a count
// pass that breaks pages where the rows do.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "suite/report_runner/rows/FigureSum.h"
#include "suite/report_runner/rows/LineBuilder.h"

using namespace suite::report_runner;

namespace {

// Code, unit, stock, amount; grouped by category (SELECT index 4) when asked.
ReportPlan plan(bool grouped) {
  ReportPlan p;
  // Fixes the decimal comma and the thousands point that the expected cells are written with,
  // whatever the machine's locale.
  p.locale = QLocale(QStringLiteral("es_AR"));
  p.definition.totalLabel = QStringLiteral("Total");
  // The order here gives the indexes used below by source, unitSource and keySource; the values
  // built by row() must follow it.
  p.selectSql = {QStringLiteral("code"), QStringLiteral("unit"), QStringLiteral("stock"),
                 QStringLiteral("amount"), QStringLiteral("category")};
  PlanColumn code;
  code.source = 0;
  PlanColumn unit;
  unit.source = 1;
  PlanColumn stock;
  stock.source = 2;
  // The column's own format serves rows whose unit has no entry in unitFormats: 7 without a unit
  // is "7,000".
  stock.format = CellFormat::Decimal;
  stock.decimals = 3;
  stock.total = true;
  stock.unitSource = 1;
  // An integer format does not round a fraction away: 2 in "un" is "2", but 2.5 is "2,500".
  stock.unitFormats = {{QStringLiteral("un"), {CellFormat::Integer, 0}},
                       {QStringLiteral("kg"), {CellFormat::Decimal, 3}}};
  PlanColumn amount;
  amount.source = 3;
  amount.format = CellFormat::Decimal;
  amount.decimals = 2;
  amount.total = true;
  p.columns = {code, unit, stock, amount};
  // Both are 1 because the unit is second in the SELECT list and second among the columns; moving
  // it in one of them separates the two numbers.
  p.totalUnitSource = 1;
  p.unitColumn = 1;
  if (grouped) {
    PlanGroup g;
    g.keySource = 4;
    g.label = QStringLiteral("Rubro {category}");
    // The placeholder is filled from SELECT index 4, so category A gives the label "Rubro A".
    g.placeholders = {{QStringLiteral("category"), 4}};
    p.groups.push_back(g);
    p.countKeys.push_back(4);
  }
  // The unit comes after the group's key, giving 4, 1 when grouped and 1 alone otherwise.
  p.countKeys.push_back(1);
  return p;
}

// The unit is a QVariant so that a test can pass a null one. The category is always there, even
// when the plan does not group by it.
std::vector<QVariant> row(const char* code, const QVariant& unit, double stock, double amount,
                          const char* category = "A") {
  return {QString::fromUtf8(code), unit, stock, amount, QString::fromUtf8(category)};
}

// Joins the lines of all pages in order and drops the page bounds. The builder must finish first,
// because the totals can only follow the last row, and then the paginator, which hands over the
// page still being filled.
std::vector<Line> linesOf(const ReportPlan& p, const std::vector<std::vector<QVariant>>& rows) {
  std::vector<Line> lines;
  Paginator paginator(p.metrics, 842, [&](Page&& page) {
    for (Line& l : page.lines) lines.push_back(std::move(l));
  });
  LineBuilder builder(p, paginator, true);
  for (const auto& r : rows) builder.row(r);
  builder.finish();
  paginator.finish();
  return lines;
}

TEST(LineBuilder, QuantitiesTakeTheirUnitsFormatAndATotalOfSeveralUnitsIsOneLinePerUnit) {
  const ReportPlan p = plan(false);
  const auto lines =
      linesOf(p, {row("A", QStringLiteral("un"), 2, 10), row("B", QStringLiteral("un"), 2.5, 1),
                  row("C", QStringLiteral("kg"), 1.25, 2), row("D", QStringLiteral("kg  "), 1, 3),
                  row("E", QVariant(), 7, 0)});
  ASSERT_EQ(lines.size(), 9u);
  // Whole units without decimals, unless the figure has some; kilograms with three.
  EXPECT_EQ(lines[0].cells, (QStringList{QStringLiteral("A"), QStringLiteral("un"), QStringLiteral("2"),
                                         QStringLiteral("10,00")}));
  EXPECT_EQ(lines[1].cells[2], QStringLiteral("2,500"));
  EXPECT_EQ(lines[2].cells[2], QStringLiteral("1,250"));
  EXPECT_EQ(lines[3].cells[2], QStringLiteral("1,000"));
  EXPECT_EQ(lines[4].cells[2], QStringLiteral("7,000"));  // no unit: the column's own format

  const Line& total = lines[5];
  EXPECT_EQ(total.kind, LineKind::Total);
  EXPECT_EQ(total.label, QStringLiteral("Total: 5 artículos"));
  EXPECT_EQ(total.cells, (QStringList{QString(), QString(), QString(), QStringLiteral("16,00")}));
  EXPECT_DOUBLE_EQ(total.keepWithNext, 3 * p.metrics.rowHeight);  // the unit lines stay with it
  std::map<QString, QString> byUnit;
  for (size_t i = 6; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].kind, LineKind::UnitTotal);
    EXPECT_TRUE(lines[i].cells[3].isEmpty());
    byUnit[lines[i].cells[1]] = lines[i].cells[2];
  }
  EXPECT_EQ(byUnit, (std::map<QString, QString>{{QStringLiteral("kg"), QStringLiteral("2,250")},
                                                {QStringLiteral("un"), QStringLiteral("4,500")},
                                                {QStringLiteral("sin unidad"), QStringLiteral("7,000")}}));
}

TEST(LineBuilder, RowsOfOneUnitAreTotalledOnTheFooterWithTheirUnit) {
  const auto lines = linesOf(
      plan(true), {row("A", QStringLiteral("un"), 2, 1, "A"), row("B", QStringLiteral("un"), 3, 1, "A"),
                   row("C", QStringLiteral("kg"), 0.5, 1, "B")});
  std::vector<Line> footers;
  for (const Line& l : lines) {
    if (l.kind != LineKind::Row && l.kind != LineKind::GroupHeader) footers.push_back(l);
  }
  ASSERT_EQ(footers.size(), 5u);
  EXPECT_EQ(footers[0].label, QStringLiteral("Subtotal Rubro A: 2 artículos"));
  EXPECT_EQ(footers[0].cells,
            (QStringList{QString(), QStringLiteral("un"), QStringLiteral("5"), QStringLiteral("2,00")}));
  EXPECT_EQ(footers[1].label, QStringLiteral("Subtotal Rubro B: 1 artículo"));
  EXPECT_EQ(footers[1].cells[2], QStringLiteral("0,500"));
  EXPECT_EQ(footers[2].kind, LineKind::Total);
  EXPECT_TRUE(footers[2].cells[2].isEmpty());
  EXPECT_EQ(footers[3].kind, LineKind::UnitTotal);
  EXPECT_EQ(footers[4].kind, LineKind::UnitTotal);
}

// The count pass sees the count keys and how many rows each has, never the rows: its pages must still end
// where the rows' pages do, footers, unit lines and repeated group headers included.
TEST(LineBuilder, TheCountPassBreaksPagesWhereTheRowsDo) {
  ReportPlan p = plan(true);
  p.metrics = PageMetrics{};
  std::vector<std::vector<QVariant>> rows;
  std::map<std::pair<QString, QString>, qint64> counts;
  const QString units[] = {QStringLiteral("un"), QStringLiteral("kg"), QStringLiteral("m")};
  for (int category = 0; category < 12; ++category) {
    // Padded to two digits so that the map below sorts the keys as the rows run: C02 before C10.
    const QString key = QStringLiteral("C%1").arg(category, 2, 10, QLatin1Char('0'));
    // Groups of 1 to 90 rows, some in one unit and some in two or three.
    const int size = 1 + (category * 37) % 90;
    for (int i = 0; i < size; ++i) {
      // Units alternate from row to row: category 5 has 1 + 185 % 90 = 6 rows and 5 % 3 + 1 = 3
      // units, so two rows of each.
      const QString unit = units[i % (category % 3 + 1)];
      rows.push_back({QStringLiteral("X"), unit, 1.0, 1.0, key});
      ++counts[{key, unit}];
    }
  }

  // Only the kinds of line are kept for each page, since the count pass has no cell values to
  // compare.
  std::vector<std::vector<LineKind>> produced, counted;
  {
    Paginator paginator(p.metrics, 842, [&](Page&& page) {
      produced.emplace_back();
      for (const Line& l : page.lines) produced.back().push_back(l.kind);
    });
    LineBuilder builder(p, paginator, true);
    for (const auto& r : rows) builder.row(r);
    builder.finish();
    paginator.finish();
  }
  {
    Paginator paginator(p.metrics, 842, [&](Page&& page) {
      counted.emplace_back();
      for (const Line& l : page.lines) counted.back().push_back(l.kind);
    });
    LineBuilder builder(p, paginator, false);
    // One slot for each SELECT column, of which only the two count keys are ever filled.
    std::vector<QVariant> values(p.selectSql.size());
    // The map yields the categories in row order but the units in blocks, where the rows alternate
    // them; the breaks must not depend on that.
    for (const auto& [keys, n] : counts) {
      values[4] = keys.first;
      values[1] = keys.second;
      for (qint64 i = 0; i < n; ++i) builder.row(values);
    }
    builder.finish();
    paginator.finish();
  }
  // Without several pages there would be no breaks to compare, and two empty results would be
  // equal.
  ASSERT_GT(produced.size(), 3u);
  EXPECT_EQ(counted, produced);
}

// However many rows there are, the last page never holds the total (and the last subtotals) alone: at least
// two of the rows they sum go with them, and the count pass breaks its pages in the same places.
TEST(LineBuilder, TheTotalNeverStandsAloneOnThePage) {
  struct Case {
    const char* tag;
    bool grouped;
    int units;  // 2: a line per unit under the footer and the total
  };
  for (const Case c :
       {Case{"Plain", false, 1}, Case{"Grouped", true, 1}, Case{"GroupedInTwoUnits", true, 2}}) {
    ReportPlan p = plan(c.grouped);
    p.metrics = PageMetrics{};
    const QString units[] = {QStringLiteral("un"), QStringLiteral("kg")};
    int alone = 0;
    for (int n = 40; n <= 160; ++n) {
      std::vector<std::vector<QVariant>> rows;
      std::map<std::pair<QString, QString>, qint64> counts;
      for (int i = 0; i < n; ++i) {
        const QString category = i < n / 3 ? QStringLiteral("A") : QStringLiteral("B");
        const QString unit = units[i % c.units];
        rows.push_back({QStringLiteral("X"), unit, 1.0, 1.0, category});
        ++counts[{category, unit}];
      }
      std::vector<std::vector<LineKind>> produced, counted;
      auto pass = [&](bool withText, std::vector<std::vector<LineKind>>& pages) {
        Paginator paginator(p.metrics, 842, [&](Page&& page) {
          pages.emplace_back();
          for (const Line& l : page.lines) pages.back().push_back(l.kind);
        });
        LineBuilder builder(p, paginator, withText);
        if (withText) {
          for (const auto& r : rows) builder.row(r);
        } else {
          std::vector<QVariant> values(p.selectSql.size());
          for (const auto& [keys, count] : counts) {
            values[4] = keys.first;
            values[1] = keys.second;
            for (qint64 i = 0; i < count; ++i) builder.row(values);
          }
        }
        builder.finish();
        paginator.finish();
      };
      pass(true, produced);
      pass(false, counted);
      ASSERT_EQ(counted, produced) << c.tag << ", " << n << " rows";
      const auto& last = produced.back();
      const auto rowsOnIt = std::count(last.begin(), last.end(), LineKind::Row);
      EXPECT_GE(rowsOnIt, 2) << c.tag << ", " << n << " rows";
      // Pages that would have ended full with the last row, leaving the total to the next.
      if (produced.size() > 1 && rowsOnIt <= 2) ++alone;
    }
    EXPECT_GT(alone, 0) << c.tag << ": some count of rows ends a page with its last rows";
  }
}

}  // namespace

namespace {

// Figures and sums beyond what a 64-bit integer or a double's digits hold: every digit of the exact decimal
// value, never a wrapped integer, and sums that keep the small figures beside the large.
TEST(FigureSum, SumsAndWritesEveryDigit) {
  const QLocale es(QStringLiteral("es_AR"));
  struct Case {
    const char* name;
    std::vector<double> figures;
    int decimals;
    const char* written;
  };
  const Case cases[] = {
      {"small beside huge", {1e20, 12.5}, 3, "100.000.000.000.000.000.012,500"},
      {"huge whole", {1e20}, 0, "100.000.000.000.000.000.000"},
      {"negative huge", {-1e20, -0.25}, 2, "-100.000.000.000.000.000.000,25"},
      {"tenths that a double sums wrong",
       {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1},
       9,
       "1,000000000"},
      {"beyond 2^53 by one", {9007199254740992.0, 1.0}, 0, "9.007.199.254.740.993"},
      {"rounds half away from zero", {-0.4}, 0, "0"},
      {"ordinary", {1948.41, 10}, 2, "1.958,41"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FigureSum sum;
    for (double f : c.figures) sum.add(f);
    EXPECT_TRUE(sum.isExact());
    EXPECT_EQ(sum.toString(es, c.decimals), QString::fromUtf8(c.written));
  }
  FigureSum whole;
  whole.add(1e20);
  EXPECT_TRUE(whole.exactWith(0));
  whole.add(12.5);
  EXPECT_FALSE(whole.exactWith(0));
  EXPECT_TRUE(whole.exactWith(1));

  // A row's figure alone.
  EXPECT_EQ(figureText(es, 1e20, 0), QStringLiteral("100.000.000.000.000.000.000"));
  EXPECT_EQ(figureText(es, 9.3e18, 0), QStringLiteral("9.300.000.000.000.000.000")) << "past qint64";
  EXPECT_EQ(figureText(es, -2.5, 0), QStringLiteral("-3"));
  // Past what the sum holds exactly: still written out, never wrapped.
  FigureSum vast;
  vast.add(1e30);
  vast.add(1e30);
  EXPECT_FALSE(vast.isExact());
  EXPECT_FALSE(vast.toString(es, 0).startsWith(u'-'));
  EXPECT_TRUE(vast.toString(es, 0).startsWith(QStringLiteral("2.000.000.000.000")))
      << vast.toString(es, 0).toStdString();
}

}  // namespace
