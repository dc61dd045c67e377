#pragma once

#include <QRectF>
#include <functional>
#include <vector>

#include "Page.h"
#include "Paginator.h"

namespace suite::report_runner {

// Where one text of a body line goes.
struct PlacedText {
  int column = -1;  // the cell's column; -1 for a footer's label
  QRectF box;
  int align = 0;       // Qt::Alignment, horizontal
  bool whole = false;  // a number, or a footer's label with its number of articles: never elided
  // Below 1 when a whole text is wider than all the room its line leaves it: its glyphs are set closer by
  // this factor, never cut.
  double squeeze = 1;
};

// The texts of a row, a group footer, the total or a line of a total per unit, in points on the page. A text
// that fits its column stays in it; a number wider than its column takes the empty room beside it (a right-
// aligned one the room to its left first) up to the next text of the line, and only when that is not enough
// is it set narrower; other texts are elided in their column. A footer's label runs from its indent to the
// first text after it. `width(column)` tells how wide a cell's text is drawn (-1: the label), 0 for an empty
// cell.
std::vector<PlacedText> placeLine(const ReportFrame& frame, const PageMetrics& metrics, const Line& line,
                                  double top, const std::function<double(int column)>& width);

}  // namespace suite::report_runner
