/*
 * Shows one page as a widget, marks the matches of a search text behind its characters and gives
 * the page's text to screen readers. A new page or a new search text runs locateMatches(), which
 * fills two parallel lists, the matches and their boxes; paintEvent() fills the boxes and then has
 * the page painted over them. Boxes are kept in points, so a change of scale repaints without
 * searching again. setPage() clears the current match, so setFound() has to follow it for one to
 * be marked. The accessible interface asks the view for its text at each call.
 */
#include "PageView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>

#include "PageMatches.h"
#include "suite/lookup/LookupSearch.h"
#include "suite/report_runner/pages/PageLayout.h"
#include "suite/report_runner/pages/PagePainter.h"
#include "suite/report_runner/pages/PageTexts.h"

namespace suite::report_runner {

namespace {

const QColor kMatchColour(255, 236, 140);
const QColor kCurrentColour(255, 160, 60);

// The characters [from, to) of a text as laid out, with the text's glyphs one per character.
QRectF glyphSpan(const PageLayout& layout, Style style, const PageLayout::Glyphs& g,
                 const PageLayout::Glyphs::Text& t, qsizetype from, qsizetype to) {
  const Face& face = layout.face(style);
  const qsizetype shown = t.text.size();
  // A match in what the ellipsis hides is shown at the ellipsis.
  if (from >= shown && t.elided) from = shown;
  // An elided text has one more glyph, the ellipsis. With 10 characters shown and a match at [12,
  // 15), from becomes 10 and to becomes 11, which is the ellipsis alone.
  to = std::min(to, shown + (t.elided ? 1 : 0));
  if (from >= to) from = std::max<qsizetype>(0, to - 1);
  const qsizetype first = t.begin + from, last = t.begin + to - 1;
  // An empty rectangle tells locateMatches() that the glyphs gave no place, and it goes on to its
  // fallbacks.
  if (first >= t.end || last >= t.end || first > last) return {};
  quint32 glyph = g.indexes[last];
  QPointF advance;
  face.raw().advancesForGlyphIndexes(&glyph, &advance, 1, QRawFont::UseDesignMetrics);
  const QPointF start = g.positions[first];
  // The right edge is where the next glyph starts; the text's last glyph has no next one, so its
  // own advance is added.
  const double right = (last + 1 < t.end ? g.positions[last + 1].x() : g.positions[last].x() + advance.x());
  return QRectF(start.x(), start.y() - face.ascent(), right - start.x(), face.height());
}

// What a screen reader is told of the page: the text interface of a read-only document.
class PageAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit PageAccessible(PageView* view) : QAccessibleWidget(view, QAccessible::Document) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    // Qt reaches the text methods below through this cast; the base class does not know of them.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text kind) const override {
    const auto* v = view();
    // While a page is shown its page number is the name, so turning pages changes what is
    // announced; the widget's own name serves when there is none.
    if (kind == QAccessible::Name) {
      if (!v->accessibleName().isEmpty() && !v->page()) return v->accessibleName();
      return v->page() ? pageNumberText(v->frame(), v->page()->number) : v->accessibleName();
    }
    if (kind == QAccessible::Value) return v->accessibleText();
    return QAccessibleWidget::text(kind);
  }

  // Read-only, without a cursor or a selection of its own.
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QString text(int start, int end) const override { return view()->accessibleText().mid(start, end - start); }
  int characterCount() const override { return int(view()->accessibleText().size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return {};
  }

 private:
  const PageView* view() const { return static_cast<const PageView*>(widget()); }
};

QAccessibleInterface* pageAccessibleFactory(const QString& className, QObject* object) {
  // The meta-object's class name includes the namespace, so renaming or moving PageView means
  // changing this string too. A null result leaves other classes to other factories.
  if (className == QLatin1String("suite::report_runner::PageView") && object && object->isWidgetType()) {
    return new PageAccessible(static_cast<PageView*>(object));
  }
  return nullptr;
}

}  // namespace

void installPageAccessibility() {
  // The static's initialiser runs once per process, so each view's constructor can call this
  // without registering the factory again.
  static const bool installed = [] {
    QAccessible::installFactory(pageAccessibleFactory);
    return true;
  }();
  (void)installed;
}

// The frame and metrics are held by reference and must outlive the view. The painter and the
// layout get the same two, so that the boxes fit what is drawn.
PageView::PageView(const ReportFrame& frame, const PageMetrics& metrics, QWidget* parent)
    : QWidget(parent),
      frame_(frame),
      metrics_(metrics),
      painter_(std::make_unique<PagePainter>(frame, metrics)),
      layout_(std::make_unique<PageLayout>(frame, metrics)) {
  installPageAccessibility();
  // Qt then does not clear the background, which obliges paintEvent() to fill the whole widget,
  // even without a page.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);  // so that a screen reader's user reaches the page by the keyboard
}

// Defined here because the unique_ptr members need PagePainter and PageLayout complete to delete
// them; the header only declares them.
PageView::~PageView() = default;

void PageView::setPage(std::shared_ptr<const Page> page) {
  page_ = std::move(page);
  // The index counted the previous page's matches and means nothing on this one.
  current_ = -1;
  locateMatches();
  update();
  if (QAccessible::isActive()) {
    QAccessibleEvent named(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleEvent value(this, QAccessible::ValueChanged);
    QAccessible::updateAccessibility(&value);
  }
}

void PageView::setFound(const QString& text, int current) {
  if (text != found_) {
    found_ = text;
    locateMatches();
  }
  // Not checked against the matches: an index that fits none, such as -1, just leaves them all in
  // the ordinary colour.
  current_ = current;
  update();
}

void PageView::setScale(double pixelsPerPoint) {
  scale_ = pixelsPerPoint;
  resize(sizeHint());
  update();
}

QSize PageView::sizeHint() const {
  // The cast drops the fraction, and the extra pixel makes up for it: 595.5 points at a scale of
  // 1.5 is 893.25, giving 894.
  return QSize(int(frame_.pageWidth * scale_) + 1, int(frame_.pageHeight * scale_) + 1);
}

// Each match is found in the page's lines, then where its characters were placed: the layout's texts point
// into the page's own strings, which tells which line and field each one is.
void PageView::locateMatches() {
  // Cleared before the early returns, so that a null page or an empty text leaves no old marks.
  matches_.clear();
  boxes_.clear();
  if (!page_ || found_.isEmpty()) return;
  matches_ = matchesOn(frame_, *page_, found_);
  if (matches_.empty()) return;
  layout_->layOut(*page_);
  struct Placed {
    Style style;
    size_t text;
  };
  // Keyed by the address of the characters, not by what they say, so that two cells both reading
  // "10" keep their own places.
  QHash<const QChar*, Placed> placed;
  for (int s = 0; s < kStyles; ++s) {
    const auto& texts = layout_->glyphs()[size_t(s)].texts;
    for (size_t i = 0; i < texts.size(); ++i) placed.insert(texts[i].text.data(), {Style(s), i});
  }
  // The top of each line, for a text the text engine drew instead.
  std::vector<double> tops;
  // Lines stack from below the header by the height of their kind: with a margin of 30, a header
  // of 70 and lines of 12, their tops are 100, 112, 124.
  double y = metrics_.margin + metrics_.headerHeight;
  for (const Line& line : page_->lines) {
    tops.push_back(y);
    y += metrics_.height(line.kind);
  }
  const double footerTop = frame_.pageHeight - metrics_.margin - metrics_.footerHeight;
  const QString folded = lookup::LookupSearch::folded(found_);
  for (const PageMatch& m : matches_) {
    const bool header = m.line == PageMatch::kHeader, footer = m.line == PageMatch::kFooter;
    // Read through constData() below: a detached copy would have another address and miss the
    // lookup in placed.
    const QString field = matchedText(frame_, *page_, m);
    // The band the text is in: the header's, the line's or the footer's.
    const double top = header ? metrics_.margin : footer ? footerTop : tops[size_t(m.line)];
    const double height = header   ? metrics_.headerHeight
                          : footer ? metrics_.footerHeight
                                   : metrics_.height(page_->lines[size_t(m.line)].kind);
    QRectF box;
    auto glyphBox = [&](Style style, size_t index) {
      const PageLayout::Glyphs& g = layout_->glyphs()[size_t(style)];
      return glyphSpan(*layout_, style, g, g.texts[index], m.offset, m.offset + found_.size());
    };
    if (header || footer) {
      // The header's texts are the layout's own copies: found by what they say and where they stand.
      for (int s = 0; s < kStyles && box.isEmpty(); ++s) {
        const PageLayout::Glyphs& g = layout_->glyphs()[size_t(s)];
        for (size_t i = 0; i < g.texts.size(); ++i) {
          const PageLayout::Glyphs::Text& t = g.texts[i];
          // A text without glyphs has no position of its own to read at t.begin.
          if (t.begin >= t.end) continue;
          const double at = g.positions[t.begin].y();
          // The same words may stand in both header and footer, so the baseline must lie in this
          // match's band, give or take 4 points below it.
          if (at < top || at > top + height + 4) continue;
          // An elided text holds just its visible beginning, so it is compared as a prefix of the
          // full field.
          if (t.text == field || (t.elided && field.startsWith(t.text))) {
            box = glyphBox(Style(s), i);
            break;
          }
        }
      }
    } else if (const auto it = placed.constFind(field.constData()); it != placed.cend()) {
      box = glyphBox(it->style, it->text);
    }
    // No glyphs were found for the match: look among the texts drawn by the text engine, taking
    // the first in the band that contains the search text under the same folding.
    if (box.isEmpty()) {
      for (const PageLayout::EngineText& t : layout_->engineTexts()) {
        if (t.box.top() < top - 1 || t.box.top() > top + height ||
            !lookup::LookupSearch::folded(t.text).contains(folded)) {
          continue;
        }
        const QFontMetricsF fm(layout_->face(t.style).font());
        const double whole = fm.horizontalAdvance(t.text);
        // The start follows the alignment: in a box from 100 to 200, a text 40 wide starts at 100,
        // at 160 when right-aligned and at 130 when centred.
        double left = t.box.left();
        if (t.align & Qt::AlignRight) left = t.box.right() - whole;
        if (t.align & Qt::AlignHCenter) left = t.box.center().x() - whole / 2;
        const double x = left + fm.horizontalAdvance(t.text.left(m.offset));
        box = QRectF(x, t.box.center().y() - fm.height() / 2,
                     fm.horizontalAdvance(t.text.mid(m.offset, found_.size())), fm.height())
                  .intersected(t.box.adjusted(0, -2, 0, 2));
        break;
      }
      // Last resort: the whole band between the margins, so that a match whose characters were not
      // located is still marked and can be scrolled to.
      if (box.isEmpty()) box = QRectF(metrics_.margin, top, frame_.pageWidth - 2 * metrics_.margin, height);
    }
    // One box is added for each match, whichever way it was found; paintEvent() compares current_,
    // a match's index, with the box's.
    boxes_.push_back(box.adjusted(-0.5, 0, 0.5, 0));
  }
}

QString PageView::accessibleText() const {
  if (!page_) return {};
  QStringList lines{frame_.company, frame_.title, pageNumberText(frame_, page_->number), frame_.sortCaption};
  lines += frame_.criteriaLines;
  if (frame_.incomplete) lines << kIncompleteMark;
  QStringList captions;
  for (const FrameColumn& c : frame_.columns) captions << c.caption;
  lines << captions.join(u'\t');
  for (const Line& line : page_->lines) {
    QStringList fields;
    if (!line.label.isEmpty()) fields << line.label;
    for (const QString& cell : line.cells) {
      // Empty cells are left out, so a field's place in the line does not tell its column: "A",
      // "", "5" reads as "A", a tab, "5".
      if (!cell.isEmpty()) fields << cell;
    }
    lines << fields.join(u'\t');
  }
  // Drops blank entries, such as an unset company or a line with no fields. Character offsets
  // given to the accessible interface count in the text after this.
  lines.removeAll(QString());
  return lines.join(u'\n');
}

void PageView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Done before scaling, as rect() is in widget pixels while the boxes and the page are in points.
  p.fillRect(rect(), Qt::white);
  if (!page_) return;
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(scale_, scale_);
  for (size_t i = 0; i < boxes_.size(); ++i) {
    p.fillRect(boxes_[i], int(i) == current_ ? kCurrentColour : kMatchColour);
  }
  // Painted after the boxes, which would otherwise cover the characters they mark.
  painter_->paint(p, *page_);
}

}  // namespace suite::report_runner
