#pragma once

#include <QWidget>
#include <memory>

#include "Page.h"
#include "Paginator.h"

namespace suite::report_runner {

// Draws one page at a scale, with the line that a search found marked.
class PageView : public QWidget {
  Q_OBJECT

 public:
  PageView(const ReportFrame& frame, const PageMetrics& metrics, QWidget* parent = nullptr);

  void setPage(std::shared_ptr<const Page> page, int markedLine = -1);
  void setScale(double pixelsPerPoint);
  double scale() const { return scale_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const ReportFrame& frame_;
  const PageMetrics& metrics_;
  std::shared_ptr<const Page> page_;  // held here: the store's cache may drop it meanwhile
  int marked_ = -1;
  double scale_ = 1;
};

}  // namespace suite::report_runner
