#pragma once

#include <QAbstractListModel>
#include <QCache>
#include <QListView>
#include <QPixmap>
#include <QTimer>
#include <memory>
#include <vector>

#include "suite/report_runner/pages/Page.h"
#include "suite/report_runner/pages/Paginator.h"

namespace suite::report_runner {

class PagePainter;
class PageStore;

// The pages as small pictures, made only when the view shows them and after whatever is waiting in the event
// loop (the first page on screen comes before any), from the page store, a few kept.
class ThumbnailModel : public QAbstractListModel {
  Q_OBJECT

 public:
  ThumbnailModel(const ReportFrame& frame, const PageMetrics& metrics, std::shared_ptr<const PageStore> store,
                 QObject* parent = nullptr);
  ~ThumbnailModel() override;

  void setPageCount(int pages);
  // The pictures' width in device-independent pixels, and the pixel ratio they are drawn at.
  void setWidth(int width, double pixelRatio);
  // The pages are to be drawn again (the total of pages they show came in, or the report became incomplete).
  void refresh();
  QSize pictureSize() const;
  int rendered() const { return rendered_; }
  // The page's picture is drawn and kept: the view shows it, not a blank sheet.
  bool isDrawn(int page) const { return cache_.contains(page); }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  void renderPending();
  QPixmap render(int page) const;

  const ReportFrame& frame_;
  std::shared_ptr<const PageStore> store_;
  std::unique_ptr<PagePainter> painter_;
  int pages_ = 0;
  int width_ = 110;
  double pixelRatio_ = 1;
  mutable QCache<int, QPixmap> cache_{240};
  mutable std::vector<int> pending_;  // asked for, most recent last
  mutable QTimer renderTimer_;
  int rendered_ = 0;
};

// The side panel's list of pages: a click or the keyboard goes to a page.
class ThumbnailView : public QListView {
  Q_OBJECT

 public:
  explicit ThumbnailView(ThumbnailModel* model, QWidget* parent = nullptr);

  void setCurrentPage(int page);

 signals:
  void pageChosen(int page);

 protected:
  void initViewItemOption(QStyleOptionViewItem* option) const override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  ThumbnailModel* model_;
};

}  // namespace suite::report_runner
