#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>

#include "suite/jobs/Tracker.h"
#include "suite/report_runner/output/ReportExport.h"
#include "suite/report_runner/pages/Page.h"

class QComboBox;
class QDockWidget;
class QLabel;
class QMenu;
class QToolBar;
class QPrinter;
class QProgressBar;
class QScreen;
class QScrollArea;
class QSpinBox;
class QToolButton;

namespace suite::report_runner {

class FindBar;
class MatchCount;
class PageProduction;
class PageView;
class ThumbnailModel;
class ThumbnailView;

// The report on screen: a window of its own beside the report window (several may be open), a view over a
// page production that goes on making the pages in the background. Pages through (with thumbnails of the
// pages in a side panel that can be hidden), zooms, finds text as a document viewer does, prints through the
// print dialog (its printer, range, copies and collation), exports PDF, XLSX and CSV (through the export
// module the printer path uses too), shows progress and cancels. Closing the window cancels the production,
// down to the database, and any export or print under way.
//
// It opens centred on the screen of the report window, within its free area, at the size the user last left
// it (kept per user with its zoom and whether the thumbnails show).
//
// While the pages are being counted the page number reads "de …"; the total is filled in when it is known,
// on the page shown too. A cancelled report, or one whose read failed, keeps its pages and says that it is
// incomplete; what is printed or exported of it is marked so.
class PreviewWindow : public QMainWindow {
  Q_OBJECT

 public:
  enum class Zoom { FitWidth, FitPage };
  // The zoom steps in per cent, Ctrl++ and Ctrl+- going from one to the next.
  static const std::vector<int>& zoomSteps();

  // The production has been started and has opened (its frame is known); the window takes it over.
  PreviewWindow(std::unique_ptr<PageProduction> production, const QString& name, QWidget* parent = nullptr);
  ~PreviewWindow() override;

  // Where the save dialog opens (the folder PDFs go to); the user's documents when it does not exist.
  void setExportFolder(const QString& folder) { exportFolder_ = folder; }
  QString exportFolder() const;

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
  void setZoomPercent(int percent);
  // The page's size on screen against its size on paper.
  int zoomPercent() const;
  void zoomIn();
  void zoomOut();

  // Find: the text (case ignored), then the next or previous match; the count of matches runs in the
  // background. The next match after the last is the first again.
  void setFindText(const QString& text);
  void findNext();
  void findPrevious();
  // What the find bar shows of the matches: "3 de 17", "3 de …" while they are counted, "Sin coincidencias".
  QString findCount() const;
  // The current match: its page, and which of that page's matches it is; page 0 for none.
  int foundPage() const { return found_.page; }
  int foundIndex() const { return found_.index; }

  // The pages there are, to a file, in this thread; false with the path and the reason in *error when it
  // cannot be written.
  bool exportPdf(const QString& path, QString* error = nullptr) const;
  bool exportCsv(const QString& path, QString* error = nullptr) const;
  bool exportXlsx(const QString& path, QString* error = nullptr) const;
  // The same in the background, as the window's own commands do; outputEnded tells how it went.
  enum class Format { Pdf, Csv, Xlsx };
  void startExport(Format format, const QString& path);
  // Prints as a printer set up already (by the print dialog) says, in the background: to its file, or to its
  // queue once the whole print is written.
  void startPrint(const QPrinter& printer);
  // True until the export or print has ended, cancelled or not.
  bool isWritingOutput() const;
  // Called in the output's thread at each page an export or a print reports, before the window looks for a
  // cancel, and with 0 once the output is written (tests hold the output with it).
  using OutputHook = std::function<void(int page)>;
  void setOutputHook(OutputHook hook) { outputHook_ = std::move(hook); }

  // The screen the preview opens on: that of the report window (the active window, or the program's other
  // window), the primary screen when there is none.
  static QScreen* screenForPreview();
  // That window: the active one, or the program's other window; null when there is none.
  static QWidget* programWindow();

 signals:
  void pageAdded(int count);
  // The last page is in; not emitted for a cancelled or failed run.
  void finished();
  void failed(const QString& description);
  // An export or print has ended: written (with what the status bar says), or not (with why).
  void outputEnded(bool written, const QString& message);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Found {
    int page = 0;    // 0: none
    int index = -1;  // among the page's matches
  };
  enum class Direction { None, Next, Previous };
  // The commands the menus, the toolbars and the thumbnails' panel offer, as the constructor builds them.
  struct Commands {
    QAction* print = nullptr;
    QAction* pdf = nullptr;
    QAction* xlsx = nullptr;
    QAction* csv = nullptr;
    QAction* closeWindow = nullptr;
    QAction* zoomIn = nullptr;
    QAction* zoomOut = nullptr;
    QAction* actualSize = nullptr;
    QAction* fitPage = nullptr;
    QAction* fitWidth = nullptr;
    QAction* thumbnails = nullptr;
    QAction* first = nullptr;
    QAction* previous = nullptr;
    QAction* next = nullptr;
    QAction* last = nullptr;
    QAction* find = nullptr;
    QAction* findNext = nullptr;
    QAction* findPrevious = nullptr;
  };

  // The constructor's parts, in the order it calls them.
  void buildView();
  Commands buildActions();
  template <typename Slot>
  QAction* addCommand(const char* objectName, const QString& text, const QList<QKeySequence>& keys,
                      Slot slot);
  void addOutputCommands(Commands& c);
  void addViewCommands(Commands& c);
  void addFindCommands(Commands& c);
  void addWindowKeys();
  void buildMenus(const Commands& c);
  void buildToolbars(const Commands& c);
  void buildFindBar();
  void buildThumbnails(QAction* toggle);
  void buildStatus();
  void nameOverflowButtons();
  void restoreSettings(QAction* thumbnailsToggle);
  void followProduction();

  void pagesAdded(int count);
  void ended();
  void updateControls();
  void applyZoom();
  void placeOnScreen(QScreen* screen, QSize remembered);
  void saveSettings() const;
  static QString screenKey(const QScreen* screen);
  bool openFindBar();
  void closeFindBar();
  void printWithDialog();
  void exportWithDialog(Format format);
  void runOutput(const QString& busy,
                 std::function<QString(const StoredReport&, const ExportProgress&)> work);
  void outputDone(bool written, const QString& message);
  void cancelOutput();
  // Goes to the match after or before `from`; false while the count has not reached where it would be.
  bool step(Direction direction, Found from);
  void resolvePending();
  void showFound(Found found);
  void updateFindCount();
  int matchesOnPage(int page) const;

  std::unique_ptr<PageProduction> production_;
  QString name_;
  QString exportFolder_;
  int current_ = 0;
  bool firstShown_ = false;
  int zoomIndex_ = 0;  // in the zoom box: the two fits, then the steps

  Found found_;
  Direction pending_ = Direction::None;
  Found pendingFrom_;
  MatchCount* matches_ = nullptr;

  PageView* view_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QSpinBox* pageNumber_ = nullptr;
  QLabel* pageTotal_ = nullptr;
  QComboBox* zoom_ = nullptr;
  FindBar* findBar_ = nullptr;
  ThumbnailModel* thumbnailModel_ = nullptr;
  ThumbnailView* thumbnails_ = nullptr;
  QDockWidget* thumbnailDock_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QToolButton* cancelButton_ = nullptr;
  QToolBar* outputs_ = nullptr;
  QMenu* contextMenu_ = nullptr;
  QLabel* status_ = nullptr;
  QList<QAction*> whenDone_;
  jobs::Tracker output_{this};
  // The Cancel button's own flag for the output: cancelling through the tracker would drop the job's word of
  // how it ended, and a file that went into place before the cancel reached the job is saved all the same.
  jobs::CancelToken outputCancel_;
  OutputHook outputHook_;
  bool outputRunning_ = false;
};

}  // namespace suite::report_runner
