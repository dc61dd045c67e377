/*
 * Feeds lines to a Paginator one at a time and checks where it breaks pages. The fixture's
 * callback moves each completed page into a vector, so a test can compare what has been handed
 * over so far with what finish() adds by closing the open page.
 */
#include <gtest/gtest.h>

#include "suite/report_runner/pages/Paginator.h"

using namespace suite::report_runner;

namespace {

Line line(LineKind kind, double keepWithNext = 0) {
  Line l;
  l.kind = kind;
  l.keepWithNext = keepWithNext;
  return l;
}

class PaginatorTest : public ::testing::Test {
 protected:
  // A page whose body holds exactly ten rows.
  PageMetrics metrics() const {
    PageMetrics m;
    // With nothing taken by margin, header or footer, the height of 100 that make() passes leaves
    // 100 / 10 = 10 rows; the counts expected below depend on both numbers.
    m.margin = 0;
    m.headerHeight = 0;
    m.footerHeight = 0;
    m.rowHeight = 10;
    m.groupHeaderHeight = 10;
    m.groupFooterHeight = 10;
    return m;
  }
  Paginator make() {
    // The callback captures the fixture, so the paginator must not outlive it.
    return Paginator(metrics(), 100, [this](Page&& p) { pages.push_back(std::move(p)); });
  }
  std::vector<Page> pages;
};

TEST_F(PaginatorTest, HandsOverEachPageWhenFullAndNumbersThem) {
  Paginator p = make();
  for (int i = 0; i < 25; ++i) p.add(line(LineKind::Row));
  EXPECT_EQ(pages.size(), 2u);  // the third is still open
  p.finish();
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(p.pageCount(), 3);
  EXPECT_EQ(pages[0].lines.size(), 10u);
  EXPECT_EQ(pages[2].lines.size(), 5u);
  EXPECT_EQ(pages[2].number, 3);
}

TEST_F(PaginatorTest, AReportWithoutLinesStillHasOnePage) {
  Paginator p = make();
  p.finish();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(p.pageCount(), 1);
}

TEST_F(PaginatorTest, AHeaderIsNeverLeftAloneAtTheFootOfAPage) {
  Paginator p = make();
  for (int i = 0; i < 9; ++i) p.add(line(LineKind::Row));
  // Nine rows use 90, so the header would end at 100, but its keepWithNext of 10 asks for 110 and
  // moves it to page 2.
  p.add(line(LineKind::GroupHeader, 10));  // fits, but its row would not
  p.add(line(LineKind::Row));
  p.finish();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].lines.size(), 9u);
  EXPECT_EQ(pages[1].lines.front().kind, LineKind::GroupHeader);
}

TEST_F(PaginatorTest, EveryPageAfterTheFirstOpensWithThePageStartLines) {
  Paginator p = make();
  p.setPageStart([] { return std::vector<Line>{line(LineKind::GroupHeader)}; });
  for (int i = 0; i < 19; ++i) p.add(line(LineKind::Row));
  p.finish();
  // 10 rows, then a repeated header and 9 rows: the header's height counts against the page.
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].lines.front().kind, LineKind::Row);
  EXPECT_EQ(pages[1].lines.front().kind, LineKind::GroupHeader);
  EXPECT_EQ(pages[1].lines.size(), 10u);
}

}  // namespace
