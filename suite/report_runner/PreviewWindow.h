#pragma once

#include <QMainWindow>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>

#include "Page.h"
#include "PageStore.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QScrollArea;
class QSpinBox;
class QThread;
class QToolBar;
class QToolButton;

namespace suite::report_runner {

class PageView;
class ReportProducer;

// The report on screen: a window of its own beside the report window (several may be open), showing page 1
// while a worker thread reads the rest. Pages through, zooms, finds text (Ctrl+F), prints with a choice of
// printer, exports PDF and CSV, shows progress and cancels.
class PreviewWindow : public QMainWindow {
  Q_OBJECT

 public:
  enum class Zoom { FitWidth, FitPage, Actual };

  // pageHook, when set, is called in the worker after each page is handed over.
  PreviewWindow(std::unique_ptr<ReportProducer> producer, const QString& name,
                std::function<void(int)> pageHook = {}, QWidget* parent = nullptr);
  ~PreviewWindow() override;

  // Starts the worker. Call once, after show().
  void start();
  void cancel();

  int pageCount() const { return pageCount_; }
  int totalPages() const;
  bool isFinished() const { return finished_; }
  QString error() const { return error_; }
  int currentPage() const { return current_ + 1; }
  // Read back from the page store; an empty page (number 0) when there is no such page.
  Page page(int number) const;

  void showPage(int number);
  void setZoom(Zoom zoom);
  // Finds the next line holding the text (case ignored) after the one found last; false when none.
  bool findNext(const QString& text);
  bool exportPdf(const QString& path) const;
  bool exportCsv(const QString& path) const;

 signals:
  void pageAdded(int count);
  // The last page is in; not emitted for a cancelled or failed run.
  void finished();
  void failed(const QString& description);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void pageStored(int number);
  void producerDone(const QString& error, bool cancelled);
  void updateControls();
  void printWithDialog();
  void stopWorker();

  std::unique_ptr<ReportProducer> producer_;
  std::function<void(int)> pageHook_;
  QString name_;
  QThread* worker_ = nullptr;
  std::atomic_bool cancelled_ = false;
  PageStore store_;    // the worker appends, this thread reads
  int pageCount_ = 0;  // the pages this thread has been told of: the store may already hold more
  int current_ = 0;
  bool finished_ = false;
  QString error_;
  int foundPage_ = -1;
  int foundLine_ = -1;

  PageView* view_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QSpinBox* pageNumber_ = nullptr;
  QLabel* pageTotal_ = nullptr;
  QComboBox* zoom_ = nullptr;
  QToolBar* findBar_ = nullptr;
  QLineEdit* findEdit_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QToolButton* cancelButton_ = nullptr;
  QLabel* status_ = nullptr;
  QList<QAction*> whenDone_;
};

}  // namespace suite::report_runner
