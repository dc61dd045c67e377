// Where the texts of a body line go: a number is never cut, and never drawn over another text of its line.

#include <gtest/gtest.h>

#include "suite/report_runner/pages/CellLayout.h"

using namespace suite::report_runner;

namespace {

// Every character five points wide.
double width(const QString& text) {
  return 5.0 * double(text.size());
}

ReportFrame frame() {
  ReportFrame f;
  f.pageWidth = 420;  // 400 points between the margins
  auto column = [](double w, Qt::Alignment align, bool numeric, bool total, bool blank = false) {
    FrameColumn c;
    c.widthPoints = w;
    c.align = int(align);
    c.numeric = numeric;
    c.total = total;
    c.blank = blank;
    return c;
  };
  f.columns = {column(60, Qt::AlignLeft, false, false),            // code
               column(100, Qt::AlignLeft, false, false),           // description
               column(40, Qt::AlignLeft, false, false),            // unit
               column(50, Qt::AlignRight, true, true),             // quantity
               column(50, Qt::AlignRight, true, false),            // price
               column(60, Qt::AlignRight, true, true),             // amount
               column(40, Qt::AlignHCenter, false, false, true)};  // counted, a line to write on
  return f;
}

PageMetrics metrics() {
  PageMetrics m;
  m.margin = 10;
  return m;
}

Line line(LineKind kind, std::initializer_list<const char*> cells, const QString& label = {}, int level = 0) {
  Line l;
  l.kind = kind;
  for (const char* cell : cells) l.cells << QString::fromUtf8(cell);
  l.label = label;
  l.level = level;
  return l;
}

// A placed text with the text it places.
struct Placed : PlacedText {
  QString text;
};

std::vector<Placed> place(const Line& l) {
  std::vector<Placed> out;
  const auto textOf = [&](int column) { return column < 0 ? l.label : l.cells.value(column); };
  for (const PlacedText& t :
       placeLine(frame(), metrics(), l, 0, [&](int column) { return width(textOf(column)); })) {
    out.push_back({t, textOf(t.column)});
  }
  return out;
}

// What a drawn text covers: a whole text the width it is drawn at, another at most its box.
struct Span {
  double from, to;
};
Span covered(const Placed& t) {
  const double drawn = t.whole ? width(t.text) * t.squeeze : std::min(width(t.text), t.box.width());
  if (t.align & Qt::AlignRight) return {t.box.right() - drawn, t.box.right()};
  if (t.align & Qt::AlignHCenter) return {t.box.center().x() - drawn / 2, t.box.center().x() + drawn / 2};
  return {t.box.left(), t.box.left() + drawn};
}

// The layout's promises for any line: whole texts drawn at their full width in their box (narrower only by
// their squeeze), and no two texts over each other or past the margins.
void expectSound(const std::vector<Placed>& placed) {
  const ReportFrame f = frame();
  for (size_t i = 0; i < placed.size(); ++i) {
    const Placed& t = placed[i];
    SCOPED_TRACE(t.text.toStdString());
    if (t.whole) {
      EXPECT_LE(width(t.text) * t.squeeze, t.box.width() + 1e-6);
    }
    const Span a = covered(t);
    EXPECT_GE(a.from, 10 - 1e-6);
    EXPECT_LE(a.to, f.pageWidth - 10 + 1e-6);
    for (size_t j = i + 1; j < placed.size(); ++j) {
      const Span b = covered(placed[j]);
      EXPECT_TRUE(a.to <= b.from || b.to <= a.from) << "over " << placed[j].text.toStdString();
    }
  }
}

TEST(CellLayout, TextsThatFitStayInTheirColumns) {
  const auto placed = place(line(LineKind::Row, {"ALM0000001", "Harina", "kg", "1,5", "10,00", "15,00", ""}));
  ASSERT_EQ(placed.size(), 6u);
  EXPECT_EQ(placed[0].box, QRectF(12, 0, 56, metrics().rowHeight));
  EXPECT_EQ(placed[5].box, QRectF(312, 0, 56, metrics().rowHeight));
  for (const Placed& t : placed) EXPECT_EQ(t.squeeze, 1);
  expectSound(placed);
}

TEST(CellLayout, ADescriptionTooLongIsElidedInItsColumn) {
  const auto placed = place(
      line(LineKind::Row, {"A", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "un", "1", "1,00", "1,00", ""}));
  EXPECT_FALSE(placed[1].whole);
  EXPECT_EQ(placed[1].box.width(), 96);
}

// The valued report's total at a million articles: wider than its column, it takes the empty price column
// beside it, whole and at full width.
TEST(CellLayout, ATotalWiderThanItsColumnSpreadsOverTheEmptyCellsBesideIt) {
  const auto placed = place(line(LineKind::Total, {"", "", "", "", "", "3.622.028.799.675,56", ""},
                                 QStringLiteral("Total general: 1.000.000 artículos")));
  ASSERT_EQ(placed.size(), 2u);
  const Placed& total = placed[1];
  EXPECT_EQ(total.text, QStringLiteral("3.622.028.799.675,56"));
  EXPECT_EQ(total.squeeze, 1);
  EXPECT_LT(total.box.left(), 310);  // into the price column
  expectSound(placed);
}

TEST(CellLayout, AFigureBesideItsUnitStopsShortOfTheUnitsText) {
  const auto placed = place(line(LineKind::UnitTotal, {"", "", "kg", "9.999.999,999", "", "", ""}));
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[1].squeeze, 1);
  expectSound(placed);
}

// Where the line leaves no room, a number is drawn narrower and still whole; so is a label that a unit's text
// cuts into.
TEST(CellLayout, WithoutRoomANumberOrALabelIsDrawnNarrowerNeverCut) {
  const auto row = place(line(LineKind::Row, {"A", "B", "un", "123.456.789.012", "999.999,99", "1,00", ""}));
  ASSERT_EQ(row.size(), 6u);
  EXPECT_LT(row[3].squeeze, 1);
  EXPECT_TRUE(row[3].whole);
  expectSound(row);

  const auto footer =
      place(line(LineKind::GroupFooter, {"", "", "un", "12", "", "3,00", ""},
                 QStringLiteral("Subtotal Tipo FAB - Fabricación propia: 1.234 artículos"), 1));
  ASSERT_EQ(footer.size(), 4u);
  EXPECT_EQ(footer[0].text, QStringLiteral("Subtotal Tipo FAB - Fabricación propia: 1.234 artículos"));
  EXPECT_LT(footer[0].squeeze, 1);
  expectSound(footer);
}

}  // namespace
