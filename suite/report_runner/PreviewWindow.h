#pragma once

#include <QMainWindow>
#include <memory>

#include "Page.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QScrollArea;
class QSpinBox;
class QToolBar;
class QToolButton;

namespace suite::report_runner {

class PageProduction;
class PageView;

// The report on screen: a window of its own beside the report window (several may be open), a view over a
// page production that goes on making the pages in the background. Pages through, zooms, finds text (Ctrl+F),
// prints with a choice of printer, exports PDF and CSV (through the export module the printer path uses too),
// shows progress and cancels. Closing the window cancels the production, down to the database.
//
// While the pages are being counted the page number reads "de …"; the total is filled in when it is known,
// on the page shown too. A cancelled report, or one whose read failed, keeps its pages and says that it is
// incomplete; what is printed or exported of it is marked so.
class PreviewWindow : public QMainWindow {
  Q_OBJECT

 public:
  enum class Zoom { FitWidth, FitPage, Actual };

  // The production has been started and has opened (its frame is known); the window takes it over.
  PreviewWindow(std::unique_ptr<PageProduction> production, const QString& name, QWidget* parent = nullptr);
  ~PreviewWindow() override;

  void cancel();

  const PageProduction& production() const { return *production_; }
  int pageCount() const;
  // The report's pages once known; 0 until then.
  int totalPages() const;
  bool isFinished() const;
  bool isIncomplete() const;
  // Why the report's read failed, once it has; empty otherwise.
  QString error() const;
  int currentPage() const { return current_ + 1; }
  // Read back from the page store; an empty page (number 0) when there is no such page.
  Page page(int number) const;

  void showPage(int number);
  void setZoom(Zoom zoom);
  // Finds the next line holding the text (case ignored) after the one found last; false when none.
  bool findNext(const QString& text);
  // The pages there are, to a file; false with the path and the reason in *error when it cannot be written.
  bool exportPdf(const QString& path, QString* error = nullptr) const;
  bool exportCsv(const QString& path, QString* error = nullptr) const;

 signals:
  void pageAdded(int count);
  // The last page is in; not emitted for a cancelled or failed run.
  void finished();
  void failed(const QString& description);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void pagesAdded(int count);
  void ended();
  void updateControls();
  void printWithDialog();
  void exportWithDialog(const QString& title, const QString& suffix, const QString& filter,
                        bool (PreviewWindow::*write)(const QString&, QString*) const);

  std::unique_ptr<PageProduction> production_;
  QString name_;
  int current_ = 0;
  bool firstShown_ = false;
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
