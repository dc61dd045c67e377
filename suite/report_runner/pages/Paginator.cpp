/*
 * Breaks a stream of lines into pages by adding up fixed heights. add() fills the current page and
 * flush() moves it to held_, one page behind, so that keepLastRowsWith() can still take rows from
 * it before the report's closing lines arrive. The sink receives pages in order, through release()
 * and at last finish().
 */
#include "Paginator.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace suite::report_runner {

PageMetrics PageMetrics::forFont(int fontPoints) {
  PageMetrics m;
  // The default heights are for 8 points: 10 points scale a row from 12 to 15, and anything under
  // 6 counts as 6. The margin is not scaled.
  const double scale = std::max(6, fontPoints) / 8.0;
  m.headerHeight *= scale;
  m.criteriaLineHeight *= scale;
  m.footerHeight *= scale;
  m.rowHeight *= scale;
  m.groupHeaderHeight *= scale;
  m.groupFooterHeight *= scale;
  m.totalHeight *= scale;
  m.messageHeight *= scale;
  return m;
}

double PageMetrics::height(LineKind kind) const {
  switch (kind) {
    case LineKind::Row:
    case LineKind::UnitTotal:
      return rowHeight;
    case LineKind::GroupHeader:
      return groupHeaderHeight;
    case LineKind::GroupFooter:
      return groupFooterHeight;
    case LineKind::Total:
      return totalHeight;
    case LineKind::Message:
      return messageHeight;
  }
  return rowHeight;
}

Paginator::Paginator(const PageMetrics& metrics, double pageHeight, Sink sink)
    : metrics_(metrics), body_(metrics.bodyHeight(pageHeight)), sink_(std::move(sink)) {
  page_.number = 1;
  pending_ = true;
}

void Paginator::add(Line line) {
  const double h = metrics_.height(line.kind);
  // keepWithNext is room the line asks for below itself, tested here but not added to used_: a
  // 16-point header asking for 12 needs 28 free and uses 16. An empty page takes any line, however
  // tall, so a break never leaves an empty page behind.
  if (!page_.lines.empty() && used_ + h + line.keepWithNext > body_) {
    flush();
    if (pageStart_) {
      for (Line& first : pageStart_()) {
        used_ += metrics_.height(first.kind);
        page_.lines.push_back(std::move(first));
        ++startLines_;
      }
    }
  }
  used_ += h;
  page_.lines.push_back(std::move(line));
  pending_ = true;
  if (held_ && page_.lines.size() >= startLines_ + kHeldFor) release();
}

void Paginator::release() {
  if (!held_) return;
  Page held = std::move(*held_);
  // Emptied before the sink runs, so a sink that throws does not get the same page twice.
  held_.reset();
  sink_(std::move(held));
}

void Paginator::keepLastRowsWith(double height, int rows) {
  if (used_ + height <= body_) {
    takeRowsBack(height, rows);
    return;
  }
  std::vector<Line>& lines = page_.lines;
  size_t from = lines.size();
  int taken = 0;
  while (from > 0 && taken < rows && lines[from - 1].kind == LineKind::Row) {
    --from;
    ++taken;
  }
  if (taken == 0) return;
  while (from > 0 && lines[from - 1].kind == LineKind::GroupHeader) --from;
  // Moving everything would leave this page empty, so nothing moves.
  if (from == 0) return;
  // A header that goes over opens its group there; only the levels above it go on as "(continuación)".
  int continued = std::numeric_limits<int>::max();
  // With a level 1 header carried over, only opening lines of level 0 are repeated; with none
  // carried, the limit stays at the maximum and all are.
  for (size_t i = from; i < lines.size(); ++i) {
    if (lines[i].kind == LineKind::GroupHeader) continued = std::min(continued, lines[i].level);
  }
  std::vector<Line> carried(std::make_move_iterator(lines.begin() + std::ptrdiff_t(from)),
                            std::make_move_iterator(lines.end()));
  lines.erase(lines.begin() + std::ptrdiff_t(from), lines.end());
  flush();
  if (pageStart_) {
    for (Line& first : pageStart_()) {
      if (first.level >= continued) continue;
      used_ += metrics_.height(first.kind);
      page_.lines.push_back(std::move(first));
    }
  }
  for (Line& line : carried) {
    used_ += metrics_.height(line.kind);
    page_.lines.push_back(std::move(line));
  }
  pending_ = true;
}

// This page opened with fewer rows than the end keeps, rows of a group that began on the page before: the
// rows that page ended with come over.
void Paginator::takeRowsBack(double height, int rows) {
  if (!held_) return;
  std::vector<Line>& lines = page_.lines;
  const auto own = std::ptrdiff_t(lines.size() - startLines_);
  if (own <= 0 || own >= rows ||
      !std::all_of(lines.begin() + std::ptrdiff_t(startLines_), lines.end(),
                   [](const Line& l) { return l.kind == LineKind::Row; })) {
    return;
  }
  std::vector<Line>& before = held_->lines;
  size_t from = before.size();
  // Room left once the closing lines are counted. With one row here, 3 wanted and room for both,
  // two come over: 1 + 0 and 1 + 1 are below 3, 1 + 2 is not. Stopping at from 1 leaves the
  // earlier page a line.
  double room = body_ - used_ - height;
  while (from > 1 && own + std::ptrdiff_t(before.size() - from) < rows &&
         before[from - 1].kind == LineKind::Row && metrics_.height(LineKind::Row) <= room) {
    room -= metrics_.height(LineKind::Row);
    --from;
  }
  for (size_t i = from; i < before.size(); ++i) used_ += metrics_.height(before[i].kind);
  lines.insert(lines.begin() + std::ptrdiff_t(startLines_),
               std::make_move_iterator(before.begin() + std::ptrdiff_t(from)),
               std::make_move_iterator(before.end()));
  before.erase(before.begin() + std::ptrdiff_t(from), before.end());
}

void Paginator::flush() {
  // There is one held_ slot, so the page in it must go out before this one takes its place.
  release();
  const int next = page_.number + 1;
  held_ = std::move(page_);
  page_ = Page{};
  page_.number = next;
  used_ = 0;
  startLines_ = 0;
  pending_ = false;
}

void Paginator::finish() {
  release();
  // True from the constructor on, which is how a report without lines still yields page 1.
  if (pending_) {
    sink_(std::move(page_));
    pending_ = false;
  } else {
    --page_.number;  // the page opened by the last flush holds nothing
  }
}

}  // namespace suite::report_runner
