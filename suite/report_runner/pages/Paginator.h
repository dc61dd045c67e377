#pragma once

#include <functional>
#include <optional>

#include "Page.h"

namespace suite::report_runner {

// The heights of the parts of a page, in points. Fixed heights are what make the page count computable ahead
// of the rows: the count pass runs this same paginator over group sizes alone.
struct PageMetrics {
  double margin = 28.35;     // 10 mm
  double headerHeight = 84;  // with one line of criteria; each further line adds criteriaLineHeight
  double criteriaLineHeight = 11;
  double footerHeight = 16;
  double rowHeight = 12;
  double groupHeaderHeight = 16;
  double groupFooterHeight = 15;
  double totalHeight = 18;
  double messageHeight = 24;

  static PageMetrics forFont(int fontPoints);
  double height(LineKind kind) const;
  double bodyHeight(double pageHeight) const { return pageHeight - 2 * margin - headerHeight - footerHeight; }
};

// Fills pages with lines and hands each page over as soon as it is full.
class Paginator {
 public:
  using Sink = std::function<void(Page&&)>;
  Paginator(const PageMetrics& metrics, double pageHeight, Sink sink);

  // Lines that open every page after the first, e.g. the headers of the groups that go on across the break.
  // The count pass must give lines of the same kinds, so that both passes break in the same places.
  void setPageStart(std::function<std::vector<Line>()> pageStart) { pageStart_ = std::move(pageStart); }

  void add(Line line);
  // Lines of `height` points come next that end the report (the last subtotals and the total): when they
  // would not fit on this page, its last rows (up to `rows`, with the group headers right above them) go on
  // to the next page first, so that the total never stands there alone. The page keeps at least one line.
  void keepLastRowsWith(double height, int rows);
  // Hands over the last page; a report without lines still has one (empty) page.
  void finish();
  int pageCount() const { return page_.number; }

 private:
  void flush();
  void release();
  void takeRowsBack(double height, int rows);

  PageMetrics metrics_;
  double body_;
  Sink sink_;
  std::function<std::vector<Line>()> pageStart_;
  Page page_;
  double used_ = 0;
  bool pending_ = false;
  // The page before this one, handed over once this one has lines of its own: until then the end of the
  // report may take its last rows (takeRowsBack).
  std::optional<Page> held_;
  size_t startLines_ = 0;  // this page's opening lines, from pageStart
  static constexpr size_t kHeldFor = 2;
};

}  // namespace suite::report_runner
