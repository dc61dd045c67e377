#include "LookupCellDelegate.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

namespace suite::lookup {

namespace {

// Values are one line: a line break in one would otherwise start a second line below the row. A control
// character (NUL among them) shows as the replacement mark, and so does a bidirectional control, which would
// otherwise reorder what follows it ("gnp.exe" after a right-to-left override shows as "exe.png").
QString shownText(const QString& text) {
  QString line = text;
  for (QChar& c : line) {
    const char16_t u = c.unicode();
    if (u == u'\n' || u == u'\r' || u == u'\t') {
      c = u' ';
    } else if (u < 0x20 || (u >= 0x7f && u < 0xa0) || (u >= 0x202a && u <= 0x202e) ||
               (u >= 0x2066 && u <= 0x2069)) {
      c = QChar(u'\ufffd');
    }
  }
  return line;
}

}  // namespace

QString LookupCellDelegate::displayed(const QString& text) {
  return shownText(text);
}

const QStaticText& LookupCellDelegate::laidOut(const QString& text, const QFont& font) const {
  if (font != font_ || texts_.size() >= kMostKept) {
    texts_.clear();
    font_ = font;
  }
  auto it = texts_.find(text);
  if (it == texts_.end()) {
    QStaticText laid(text);
    laid.setTextFormat(Qt::PlainText);
    laid.setPerformanceHint(QStaticText::AggressiveCaching);
    laid.prepare(QTransform(), font);
    it = texts_.insert(text, laid);
  }
  return *it;
}

void LookupCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  const QWidget* widget = opt.widget;
  QStyle* style = widget != nullptr ? widget->style() : QApplication::style();

  // The background as the style paints an item's, with no text of its own.
  const QString text = opt.text;
  opt.text.clear();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
  if (text.isEmpty()) return;

  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
  const QRectF room = QRectF(opt.rect).adjusted(margin, 0, -margin, 0);
  if (room.width() <= 0) return;

  const QString line = shownText(text);
  const QStaticText* laid = &laidOut(line, opt.font);
  if (laid->size().width() > room.width()) {
    const QString cut = QFontMetricsF(opt.font).elidedText(line, Qt::ElideRight, room.width());
    laid = &laidOut(cut, opt.font);
  }

  const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                     : (opt.state & QStyle::State_Active) ? QPalette::Active
                                                                          : QPalette::Inactive;
  const QPalette::ColorRole role =
      (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
  const qreal x = opt.direction == Qt::RightToLeft ? room.right() - laid->size().width() : room.left();
  const qreal y = room.top() + (room.height() - laid->size().height()) / 2;

  painter->save();
  painter->setPen(opt.palette.color(group, role));
  painter->setFont(opt.font);
  painter->setClipRect(opt.rect);
  painter->drawStaticText(QPointF(x, y), *laid);
  painter->restore();
}

}  // namespace suite::lookup
