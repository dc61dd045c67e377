#pragma once

#include <QRectF>
#include <QWidget>
#include <memory>
#include <vector>

#include "PageMatches.h"
#include "suite/report_runner/pages/Page.h"
#include "suite/report_runner/pages/Paginator.h"

namespace suite::report_runner {

class PageLayout;
class PagePainter;

// Draws one page at a scale, with every occurrence of the text searched for marked and the current one
// marked more strongly. To assistive technology it is a document whose text is the page's lines.
class PageView : public QWidget {
  Q_OBJECT

 public:
  PageView(const ReportFrame& frame, const PageMetrics& metrics, QWidget* parent = nullptr);
  ~PageView() override;

  void setPage(std::shared_ptr<const Page> page);
  const Page* page() const { return page_.get(); }
  // The text to mark, and which of its matches on this page is the current one (-1 for none).
  void setFound(const QString& text, int current);
  const std::vector<PageMatch>& matches() const { return matches_; }
  // Where each match is on the page, in points: its characters as drawn (an elided one at the ellipsis).
  const std::vector<QRectF>& matchBoxes() const { return boxes_; }
  void setScale(double pixelsPerPoint);
  double scale() const { return scale_; }
  QSize sizeHint() const override;

  // The page as assistive technology reads it: the page header, the captions, then a line for each line of
  // the page, its fields apart by tabs.
  QString accessibleText() const;
  const ReportFrame& frame() const { return frame_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void locateMatches();

  const ReportFrame& frame_;
  const PageMetrics& metrics_;
  std::unique_ptr<PagePainter> painter_;
  std::unique_ptr<PageLayout> layout_;  // for where the matches are drawn
  std::shared_ptr<const Page> page_;    // held here: the store's cache may drop it meanwhile
  QString found_;
  int current_ = -1;
  std::vector<PageMatch> matches_;
  std::vector<QRectF> boxes_;
  double scale_ = 1;
};

// Makes the page view's accessible interface known to Qt. Idempotent.
void installPageAccessibility();

}  // namespace suite::report_runner
