/*
 * Shows report pages as a list of small pictures without holding up the window. When the view asks
 * for a picture that is not cached, data() hands back a blank sheet, queues the page number and
 * starts a timer; renderPending() then draws one page per timeout, caches it and emits
 * dataChanged, so the view asks again and finds it. Rows count from 0, pages from 1. The view
 * feeds its width back into the model, which sets the size of every picture.
 */
#include "Thumbnails.h"

#include <QIcon>
#include <QPainter>
#include <QScrollBar>
#include <QWindow>

#include "suite/report_runner/pages/PagePainter.h"
#include "suite/report_runner/pages/PageStore.h"

namespace suite::report_runner {

// The frame is held by reference: it must outlive the model, and later changes to it show in the
// next pictures drawn.
ThumbnailModel::ThumbnailModel(const ReportFrame& frame, const PageMetrics& metrics,
                               std::shared_ptr<const PageStore> store, QObject* parent)
    : QAbstractListModel(parent),
      frame_(frame),
      store_(std::move(store)),
      painter_(std::make_unique<PagePainter>(frame, metrics)) {
  renderTimer_.setSingleShot(true);
  renderTimer_.setInterval(0);
  connect(&renderTimer_, &QTimer::timeout, this, &ThumbnailModel::renderPending);
}

ThumbnailModel::~ThumbnailModel() = default;

void ThumbnailModel::setPageCount(int pages) {
  // Rows are only ever added: going from 3 pages to 5 inserts rows 3 and 4, and a count that is
  // equal or lower is ignored.
  if (pages <= pages_) return;
  beginInsertRows({}, pages_, pages - 1);
  pages_ = pages;
  endInsertRows();
}

void ThumbnailModel::setWidth(int width, double pixelRatio) {
  if (width == width_ && pixelRatio == pixelRatio_) return;
  width_ = std::max(32, width);
  pixelRatio_ = pixelRatio;
  refresh();
}

void ThumbnailModel::refresh() {
  // Nothing is redrawn here: dataChanged makes the view ask again for the rows it shows, and only
  // those are queued.
  cache_.clear();
  if (pages_ > 0) emit dataChanged(index(0), index(pages_ - 1), {Qt::DecorationRole});
}

QSize ThumbnailModel::pictureSize() const {
  // Keeps the page's proportions: width 110 for a 210 by 297 page gives height 155. The floor of
  // 1.0 avoids dividing by zero while the frame has no page width.
  return QSize(width_, int(width_ * frame_.pageHeight / std::max(1.0, frame_.pageWidth)));
}

int ThumbnailModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : pages_;
}

QVariant ThumbnailModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= pages_) return {};
  const int page = index.row() + 1;
  switch (role) {
    case Qt::DisplayRole:
      return QString::number(page);
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:
      return QStringLiteral("Página %1").arg(page);
    case Qt::DecorationRole: {
      // The same picture when selected: the view would tint the page otherwise.
      auto icon = [](const QPixmap& picture) {
        QIcon i;
        i.addPixmap(picture, QIcon::Normal);
        i.addPixmap(picture, QIcon::Selected);
        return i;
      };
      if (const QPixmap* done = cache_.object(page)) return icon(*done);
      // Drawn later, once the event loop is idle; a blank sheet meanwhile.
      if (std::find(pending_.begin(), pending_.end(), page) == pending_.end()) pending_.push_back(page);
      renderTimer_.start();
      // Same logical size as the finished picture, so the row does not change size when that one
      // arrives.
      QPixmap blank(pictureSize() * pixelRatio_);
      blank.setDevicePixelRatio(pixelRatio_);
      blank.fill(Qt::white);
      return icon(blank);
    }
    default:
      return {};
  }
}

void ThumbnailModel::renderPending() {
  if (pending_.empty()) return;
  // The page asked for last is the one in view: scrolling through leaves the ones passed by undrawn.
  const int page = pending_.back();
  pending_.pop_back();
  // Drops the oldest requests: with 70 waiting, the first 6 go. A dropped page is queued again
  // when the view next asks for it.
  if (pending_.size() > 64) pending_.erase(pending_.begin(), pending_.end() - 64);
  if (!cache_.contains(page) && page <= pages_) {
    // The cache owns the pixmap and evicts the least recently used once it holds 240, each
    // counting as one.
    cache_.insert(page, new QPixmap(render(page)));
    ++rendered_;
    emit dataChanged(index(page - 1), index(page - 1), {Qt::DecorationRole});
  }
  if (!pending_.empty()) renderTimer_.start();
}

QPixmap ThumbnailModel::render(int page) const {
  const QSize size = pictureSize();
  QImage image(size * pixelRatio_, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(pixelRatio_);
  image.fill(Qt::white);
  Page content;
  if (store_->read(page, content)) {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // In logical pixels, since the painter already applies the image's pixel ratio.
    const double scale = size.width() / frame_.pageWidth;
    p.scale(scale, scale);
    painter_->paint(p, content);
  }
  // The page's painter has ended with its block: an image takes one active painter at a time. A
  // page the store cannot read still gets this border, on a white sheet.
  QPainter border(&image);
  border.setPen(QColor(150, 150, 150));
  border.drawRect(QRectF(0, 0, size.width() - 1, size.height() - 1));
  return QPixmap::fromImage(image);
}

ThumbnailView::ThumbnailView(ThumbnailModel* model, QWidget* parent) : QListView(parent), model_(model) {
  setObjectName(QStringLiteral("thumbnails"));
  setAccessibleName(QStringLiteral("Miniaturas de las páginas"));
  setModel(model);
  setViewMode(QListView::ListMode);
  setUniformItemSizes(true);  // no size asked of each of a million-article report's pages
  setSelectionMode(QAbstractItemView::SingleSelection);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setSpacing(4);
  setMinimumWidth(90);
  setIconSize(model->pictureSize());
  connect(this, &QListView::activated, this, [this](const QModelIndex& i) { emit pageChosen(i.row() + 1); });
  connect(this, &QListView::clicked, this, [this](const QModelIndex& i) { emit pageChosen(i.row() + 1); });
  // Must follow setModel(), which creates the selection model. The focus test lets keyboard moves
  // through.
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& i) {
    if (i.isValid() && hasFocus()) emit pageChosen(i.row() + 1);
  });
}

void ThumbnailView::setCurrentPage(int page) {
  const QModelIndex i = model_->index(page - 1);
  if (!i.isValid()) return;
  // Keeps currentChanged from sending pageChosen back when the page is set from outside.
  const QSignalBlocker block(selectionModel());
  setCurrentIndex(i);
  scrollTo(i);
}

void ThumbnailView::initViewItemOption(QStyleOptionViewItem* option) const {
  QListView::initViewItemOption(option);
  option->decorationPosition = QStyleOptionViewItem::Top;
  option->displayAlignment = Qt::AlignHCenter;
  option->decorationAlignment = Qt::AlignHCenter;
}

void ThumbnailView::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  // A viewport 130 wide gives 130 - 8 - 12 = 110.
  const int width = viewport()->width() - 2 * spacing() - 12;
  const double ratio =
      window()->windowHandle() ? window()->windowHandle()->devicePixelRatio() : devicePixelRatioF();
  model_->setWidth(width, ratio);
  // After setWidth(), because pictureSize() is derived from the new width.
  setIconSize(model_->pictureSize());
}

}  // namespace suite::report_runner
