#include "CellLayout.h"

#include <algorithm>
#include <optional>

namespace suite::report_runner {

namespace {

// The space kept between two texts of a line, and between a text and its column's edge.
constexpr double kGap = 4;
constexpr double kInset = 2;

struct Item {
  double left = 0, right = 0;  // the column's room, inset
  double natural = 0;          // the text's width
  double from = 0, to = 0;     // where the text stands
  int align = Qt::AlignLeft;
  int column = -1;
  bool whole = false;
  bool isText = true;  // false: the line of a blank column, which holds its place but shows no text
};

void standInRoom(Item& item) {
  const double w = std::min(item.natural, item.right - item.left);
  if (item.align & Qt::AlignRight) {
    item.from = item.right - w;
  } else if (item.align & Qt::AlignHCenter) {
    item.from = item.left + (item.right - item.left - w) / 2;
  } else {
    item.from = item.left;
  }
  item.to = item.from + w;
}

// Each filled column's text where its alignment puts it within the column, and a row's blank columns as the
// lines they print.
std::vector<Item> itemsInColumns(const ReportFrame& frame, const Line& line, double left,
                                 const std::function<double(int column)>& width) {
  const bool row = line.kind == LineKind::Row;
  std::vector<Item> items;
  double x = left;
  for (size_t i = 0; i < frame.columns.size(); ++i) {
    const FrameColumn& c = frame.columns[i];
    const bool filled = i < size_t(line.cells.size()) && !line.cells[qsizetype(i)].isEmpty();
    if (row && c.blank) {
      Item blank;
      blank.left = blank.from = x + 2 * kInset;
      blank.right = blank.to = x + c.widthPoints - 2 * kInset;
      blank.isText = false;
      items.push_back(blank);
    } else if (filled) {
      Item item;
      item.left = x + kInset;
      item.right = x + c.widthPoints - kInset;
      item.natural = width(int(i));
      item.align = c.align & (Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter);
      if (item.align == 0) item.align = Qt::AlignLeft;
      item.column = int(i);
      item.whole = c.numeric;
      standInRoom(item);
      items.push_back(item);
    }
    x += c.widthPoints;
  }
  return items;
}

// A footer's label, from its indent; it carries the number of articles, so it is whole too.
std::optional<Item> footerLabel(const Line& line, double left,
                                const std::function<double(int column)>& width) {
  if (line.kind == LineKind::Row || line.label.isEmpty()) return std::nullopt;
  Item l;
  l.from = left + kInset + 10 * (line.kind == LineKind::Total ? 0 : line.level);
  l.natural = width(-1);
  l.to = l.from + l.natural;
  l.whole = true;
  return l;
}

// Numbers too wide for their column take the room beside it, up to the next text on either side (the
// label's own width counts as taken), from left to right, each after the ones before it have spread. What
// still does not fit is set narrower: the factor each text is squeezed by.
std::vector<double> spreadWideNumbers(std::vector<Item>& items, const std::optional<Item>& label, double left,
                                      double right) {
  auto leftLimit = [&](size_t i) {
    double limit = label ? label->from + label->natural + kGap : left + kInset;
    for (size_t j = 0; j < i; ++j) limit = std::max(limit, items[j].to + kGap);
    return limit;
  };
  auto rightLimit = [&](size_t i) {
    double limit = right - kInset;
    for (size_t j = i + 1; j < items.size(); ++j) limit = std::min(limit, items[j].from - kGap);
    return limit;
  };
  std::vector<double> squeeze(items.size(), 1.0);
  for (size_t i = 0; i < items.size(); ++i) {
    Item& item = items[i];
    if (!item.whole || item.natural <= item.right - item.left) continue;
    double from = item.from, to = item.to;
    const double lo = std::min(leftLimit(i), item.left), hi = std::max(rightLimit(i), item.right);
    double missing = item.natural - (to - from);
    // First towards the side the text grows from its alignment, then towards the other.
    auto growLeft = [&] {
      const double take = std::clamp(from - lo, 0.0, missing);
      from -= take;
      missing -= take;
    };
    auto growRight = [&] {
      const double take = std::clamp(hi - to, 0.0, missing);
      to += take;
      missing -= take;
    };
    if (item.align & Qt::AlignLeft) {
      growRight();
      growLeft();
    } else {
      growLeft();
      growRight();
    }
    item.from = from;
    item.to = to;
    if (missing > 0) squeeze[i] = (to - from) / item.natural;
  }
  return squeeze;
}

// The label's room ends at the first text after it, wherever the numbers stand now.
PlacedText placeLabel(const Item& label, const std::vector<Item>& items, double right, double textTop,
                      double textHeight) {
  double limit = right - kInset;
  for (const Item& item : items) {
    if (item.to > label.from) limit = std::min(limit, item.from - kGap);
  }
  const double room = std::max(0.0, limit - label.from);
  PlacedText t;
  t.box = QRectF(label.from, textTop, std::min(room, label.natural), textHeight);
  t.align = Qt::AlignLeft;
  t.whole = true;
  if (label.natural > room) t.squeeze = room / label.natural;
  return t;
}

}  // namespace

std::vector<PlacedText> placeLine(const ReportFrame& frame, const PageMetrics& metrics, const Line& line,
                                  double top, const std::function<double(int column)>& width) {
  const bool row = line.kind == LineKind::Row;
  const double height = metrics.height(line.kind);
  const double left = metrics.margin;
  const double right = frame.pageWidth - metrics.margin;

  std::vector<Item> items = itemsInColumns(frame, line, left, width);
  const std::optional<Item> label = footerLabel(line, left, width);
  const std::vector<double> squeeze = spreadWideNumbers(items, label, left, right);

  const double textTop = row ? top : top + 2;
  const double textHeight = row ? height : height - 2;
  std::vector<PlacedText> placed;
  if (label) placed.push_back(placeLabel(*label, items, right, textTop, textHeight));
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    if (!item.isText) continue;
    PlacedText t;
    t.column = item.column;
    t.align = item.align;
    t.whole = item.whole;
    t.squeeze = squeeze[i];
    // A text that fits is set in its column as before; one that spreads, in the room it took.
    t.box = item.whole && item.natural > item.right - item.left
                ? QRectF(item.from, textTop, item.to - item.from, textHeight)
                : QRectF(item.left, textTop, item.right - item.left, textHeight);
    placed.push_back(t);
  }
  return placed;
}

}  // namespace suite::report_runner
