/*
 * Turns a stream of lines into pages by adding up fixed line heights until the next one would not
 * fit the body, then hands the page to the sink and starts another. The scaled metrics give the
 * heights; add() decides the breaks and finish() delivers what is left.
 */
#include "Paginator.h"

#include <algorithm>

namespace suite::report_runner {

PageMetrics PageMetrics::forFont(int fontPoints) {
  PageMetrics m;
  // The heights are for 8 points: a font of 10 gives 1.25 and rows of 15, while the margin stays
  // as it is.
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
  // An empty page takes even a line taller than the body. keepWithNext asks for room below the
  // line, without counting as used.
  if (!page_.lines.empty() && used_ + h + line.keepWithNext > body_) {
    flush();
    if (pageStart_) {
      for (Line& first : pageStart_()) {
        used_ += metrics_.height(first.kind);
        page_.lines.push_back(std::move(first));
      }
    }
  }
  used_ += h;
  page_.lines.push_back(std::move(line));
  pending_ = true;
}

void Paginator::flush() {
  sink_(std::move(page_));
  const int next = page_.number + 1;
  page_ = Page{};
  page_.number = next;
  used_ = 0;
  pending_ = false;
}

void Paginator::finish() {
  if (pending_) {
    sink_(std::move(page_));
    pending_ = false;
  } else {
    --page_.number;  // the page opened by the last flush holds nothing
  }
}

}  // namespace suite::report_runner
