/*
 * Shows a report in a window while its pages are still being made, and sends the stored pages to a
 * PDF, a CSV or a printer. The production's signals drive the window: new pages come in through
 * pagesAdded(), the end of the run through ended(), and both bring the controls up to date in
 * updateControls(). showPage() fetches a page from the production's store and hands it to the
 * view, which paints it at the scale that setZoom() works out. Page positions count from 0 in
 * current_ and foundPage_, but from 1 in the store and the number box.
 */
#include "PreviewWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include "PagePainter.h"
#include "PageProduction.h"
#include "PageStore.h"
#include "PageView_p.h"
#include "ReportExport.h"

namespace suite::report_runner {

PageView::PageView(const ReportFrame& frame, const PageMetrics& metrics, QWidget* parent)
    : QWidget(parent), frame_(frame), metrics_(metrics) {
  // Qt then leaves the background unpainted, so paintEvent() has to cover the whole widget, also
  // when there is no page.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void PageView::setPage(std::shared_ptr<const Page> page, int markedLine) {
  page_ = std::move(page);
  marked_ = markedLine;
  update();
}

// The scroll area isn't told to resize its widget, so the view must resize itself for the scroll
// bars to follow a new scale.
void PageView::setScale(double pixelsPerPoint) {
  scale_ = pixelsPerPoint;
  resize(sizeHint());
  update();
}

// The extra pixel makes up for the fraction that int() drops: a page 595 points wide at a scale of
// 1.5 is 892.5 pixels, and gets 893.
QSize PageView::sizeHint() const {
  return QSize(int(frame_.pageWidth * scale_) + 1, int(frame_.pageHeight * scale_) + 1);
}

void PageView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  if (!page_) {
    return;
  }
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(scale_, scale_);
  if (marked_ >= 0 && marked_ < int(page_->lines.size())) {
    double y = metrics_.margin + metrics_.headerHeight;
    for (int i = 0; i < marked_; ++i) y += metrics_.height(page_->lines[size_t(i)].kind);
    const double h = metrics_.height(page_->lines[size_t(marked_)].kind);
    // Filled before the page is painted, so that the text lands on top of the colour.
    p.fillRect(QRectF(metrics_.margin, y, frame_.pageWidth - 2 * metrics_.margin, h), QColor(255, 236, 140));
  }
  paintPage(p, frame_, metrics_, *page_);
}

PreviewWindow::PreviewWindow(std::unique_ptr<PageProduction> production, const QString& name, QWidget* parent)
    : QMainWindow(parent), production_(std::move(production)), name_(name) {
  // Closing deletes the window, and with it the production it owns, so the window has to be
  // created with new.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("reportPreview"));
  setWindowTitle(name);
  resize(900, 1000);

  // The view paints from the production's frame, so the total filled in later reaches it at its next paint.
  view_ = new PageView(production_->frame(), production_->metrics());
  view_->setObjectName(QStringLiteral("pageView"));
  scroll_ = new QScrollArea;
  scroll_->setWidget(view_);
  scroll_->setAlignment(Qt::AlignHCenter);
  scroll_->setBackgroundRole(QPalette::Dark);
  scroll_->viewport()->installEventFilter(this);
  setCentralWidget(scroll_);

  QToolBar* bar = addToolBar(QStringLiteral("Informe"));
  bar->setObjectName(QStringLiteral("previewToolbar"));
  bar->setMovable(false);
  auto action = [&](const QString& objectName, const QString& text, QKeySequence key, auto slot) {
    QAction* a = bar->addAction(text);
    a->setObjectName(objectName);
    if (!key.isEmpty()) a->setShortcut(key);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  auto withIcon = [this](QAction* a, QStyle::StandardPixmap icon) {
    a->setIcon(style()->standardIcon(icon));
    a->setToolTip(a->text());
  };
  withIcon(action(QStringLiteral("firstPage"), QStringLiteral("Primera página"),
                  QKeySequence(Qt::CTRL | Qt::Key_Home), [this] { showPage(1); }),
           QStyle::SP_MediaSkipBackward);
  withIcon(action(QStringLiteral("previousPage"), QStringLiteral("Página anterior"),
                  QKeySequence(Qt::Key_PageUp), [this] { showPage(currentPage() - 1); }),
           QStyle::SP_MediaSeekBackward);
  pageNumber_ = new QSpinBox;
  pageNumber_->setObjectName(QStringLiteral("pageNumber"));
  pageNumber_->setRange(1, 1);
  // Without keyboard tracking, typing 12 goes straight to page 12 once the entry is finished,
  // instead of first showing page 1.
  pageNumber_->setKeyboardTracking(false);
  connect(pageNumber_, &QSpinBox::valueChanged, this, [this](int n) { showPage(n); });
  bar->addWidget(pageNumber_);
  pageTotal_ = new QLabel;
  pageTotal_->setObjectName(QStringLiteral("pageTotal"));
  bar->addWidget(pageTotal_);
  withIcon(action(QStringLiteral("nextPage"), QStringLiteral("Página siguiente"),
                  QKeySequence(Qt::Key_PageDown), [this] { showPage(currentPage() + 1); }),
           QStyle::SP_MediaSeekForward);
  withIcon(action(QStringLiteral("lastPage"), QStringLiteral("Última página"),
                  QKeySequence(Qt::CTRL | Qt::Key_End), [this] { showPage(pageCount()); }),
           QStyle::SP_MediaSkipForward);
  bar->addSeparator();
  zoom_ = new QComboBox;
  zoom_->setObjectName(QStringLiteral("zoom"));
  // The entries stand in the order of the Zoom values, since an index is cast to Zoom and back.
  zoom_->addItems(
      {QStringLiteral("Ajustar al ancho"), QStringLiteral("Página entera"), QStringLiteral("100 %")});
  // Connected after the entries are added: the first one to go in changes the current index, which
  // would call setZoom() on a half-built window.
  connect(zoom_, &QComboBox::currentIndexChanged, this, [this](int i) { setZoom(Zoom(i)); });
  bar->addWidget(zoom_);
  bar->addSeparator();
  action(QStringLiteral("find"), QStringLiteral("Buscar"), QKeySequence::Find, [this] {
    findBar_->show();
    findEdit_->setFocus();
    findEdit_->selectAll();
  });
  whenDone_ << action(QStringLiteral("print"), QStringLiteral("Imprimir…"), QKeySequence::Print,
                      [this] { printWithDialog(); });
  whenDone_ << action(QStringLiteral("exportPdf"), QStringLiteral("PDF…"), QKeySequence(), [this] {
    exportWithDialog(QStringLiteral("Exportar PDF"), QStringLiteral(".pdf"), QStringLiteral("PDF (*.pdf)"),
                     &PreviewWindow::exportPdf);
  });
  whenDone_ << action(QStringLiteral("exportCsv"), QStringLiteral("CSV…"), QKeySequence(), [this] {
    exportWithDialog(QStringLiteral("Exportar CSV"), QStringLiteral(".csv"), QStringLiteral("CSV (*.csv)"),
                     &PreviewWindow::exportCsv);
  });

  findBar_ = new QToolBar(QStringLiteral("Buscar"));
  findBar_->setObjectName(QStringLiteral("findBar"));
  addToolBar(Qt::BottomToolBarArea, findBar_);
  findEdit_ = new QLineEdit;
  findEdit_->setObjectName(QStringLiteral("findEdit"));
  findEdit_->setPlaceholderText(QStringLiteral("Texto a buscar"));
  findBar_->addWidget(findEdit_);
  connect(findEdit_, &QLineEdit::returnPressed, this, [this] {
    if (!findNext(findEdit_->text())) {
      status_->setText(QStringLiteral("No se encontró «%1».").arg(findEdit_->text()));
    }
  });
  findBar_->hide();

  status_ = new QLabel;
  status_->setObjectName(QStringLiteral("status"));
  statusBar()->addWidget(status_, 1);
  progress_ = new QProgressBar;
  progress_->setObjectName(QStringLiteral("progress"));
  statusBar()->addPermanentWidget(progress_);
  cancelButton_ = new QToolButton;
  cancelButton_->setObjectName(QStringLiteral("cancel"));
  cancelButton_->setText(QStringLiteral("Cancelar"));
  connect(cancelButton_, &QToolButton::clicked, this, &PreviewWindow::cancel);
  statusBar()->addPermanentWidget(cancelButton_);

  connect(production_.get(), &PageProduction::pagesAdded, this, &PreviewWindow::pagesAdded);
  connect(production_.get(), &PageProduction::totalChanged, this, [this] {
    updateControls();
    view_->update();
  });
  connect(production_.get(), &PageProduction::ended, this, &PreviewWindow::ended);
  status_->setText(QStringLiteral("Leyendo el informe…"));
  updateControls();
  // What the production made before the window took it over.
  if (production_->pageCount() > 0) pagesAdded(production_->pageCount());
  // A production that stopped before the connections were made has already sent its signal, so its
  // end is handled here, after its pages, when the first one is on screen.
  if (!production_->isRunning()) ended();
}

PreviewWindow::~PreviewWindow() = default;

int PreviewWindow::pageCount() const {
  return production_->pageCount();
}

int PreviewWindow::totalPages() const {
  return production_->totalPages();
}

bool PreviewWindow::isFinished() const {
  return production_->isFinished();
}

bool PreviewWindow::isIncomplete() const {
  return production_->isIncomplete();
}

QString PreviewWindow::error() const {
  return production_->failure() ? production_->failure()->description() : QString();
}

Page PreviewWindow::page(int number) const {
  if (number < 1 || number > pageCount()) return {};
  const std::shared_ptr<const Page> stored = production_->store().page(number);
  return stored ? *stored : Page();
}

void PreviewWindow::cancel() {
  production_->cancel();
}

// Passes the event on in all cases, so that the scroll area still handles its own resize. Before
// the first page there is nothing to fit; pagesAdded() does the first fit.
bool PreviewWindow::eventFilter(QObject* watched, QEvent* event) {
  // The fit follows the viewport itself, which is laid out after the window's own resize (and after its
  // show).
  if (watched == scroll_->viewport() && event->type() == QEvent::Resize && pageCount() > 0 &&
      zoom_->currentIndex() != int(Zoom::Actual)) {
    setZoom(Zoom(zoom_->currentIndex()));
  }
  return QMainWindow::eventFilter(watched, event);
}

void PreviewWindow::closeEvent(QCloseEvent* event) {
  production_->cancel();
  event->accept();
}

// The first pages to arrive fit the zoom and show page 1; later calls leave the page on screen
// alone, so that a reader isn't moved while pages keep coming.
void PreviewWindow::pagesAdded(int count) {
  updateControls();
  if (count >= 1 && !firstShown_) {
    firstShown_ = true;
    setZoom(Zoom(zoom_->currentIndex()));
    showPage(1);
  }
  emit pageAdded(count);
}

// Runs from the production's signal, or from the constructor when the run was over by then. A
// cancelled run changes the status text but emits neither finished() nor failed().
void PreviewWindow::ended() {
  const PageProduction& p = *production_;
  switch (p.state()) {
    case PageProduction::State::Finished:
      status_->setText(QStringLiteral("%1 artículos.").arg(p.rowCount()));
      break;
    case PageProduction::State::Cancelled:
      status_->setText(
          QStringLiteral("Cancelado: el informe está incompleto, con %1 páginas.").arg(p.pageCount()));
      break;
    case PageProduction::State::Failed:
      status_->setText(
          QStringLiteral("El informe está incompleto, con %1 páginas: %2").arg(p.pageCount()).arg(error()));
      break;
    case PageProduction::State::Opening:
    case PageProduction::State::Producing:
      return;
  }
  progress_->hide();
  cancelButton_->hide();
  updateControls();
  view_->update();  // an incomplete report's page is marked
  if (p.state() == PageProduction::State::Failed) {
    emit failed(error());
  } else if (p.isFinished()) {
    emit finished();
  }
}

void PreviewWindow::updateControls() {
  const int total = totalPages();
  pageNumber_->setRange(1, std::max(1, pageCount()));
  pageTotal_->setText(total > 0 ? QStringLiteral(" de %1 ").arg(total) : QStringLiteral(" de … "));
  progress_->setRange(0, total);  // busy until the total is known
  if (total > 0) progress_->setValue(std::min(pageCount(), total));
  // A cancelled or failed run counts as done too: the pages it did make can be printed and
  // exported, as long as there is at least one.
  const bool done = !production_->isRunning();
  for (QAction* a : whenDone_) a->setEnabled(done && pageCount() > 0);
}

// Numbers out of range are clamped, so the previous button can ask for page 0 and stay on page 1.
// The early return also keeps std::clamp from getting an upper limit of 0 below its lower limit of
// 1, which is undefined.
void PreviewWindow::showPage(int number) {
  if (pageCount() == 0) return;
  number = std::clamp(number, 1, pageCount());
  current_ = number - 1;
  std::shared_ptr<const Page> page = production_->store().page(number);
  if (!page) status_->setText(QStringLiteral("No se pudo leer la página %1.").arg(number));
  view_->setPage(std::move(page), foundPage_ == current_ ? foundLine_ : -1);
  // Without the block, a changed value would emit valueChanged and call showPage() a second time.
  const QSignalBlocker block(pageNumber_);
  pageNumber_->setValue(number);
  scroll_->verticalScrollBar()->setValue(0);
}

void PreviewWindow::setZoom(Zoom zoom) {
  const ReportFrame& f = production_->frame();
  // Keeps a fitted page, with its extra pixel, smaller than the viewport: one 804 pixels wide
  // leaves 800 to fit into, and the view comes to at most 801.
  const QSize area = scroll_->viewport()->size() - QSize(4, 4);
  // Actual size: pages are measured in points, 72 to the inch, so at 96 dpi a point takes 96 / 72
  // = 1.33 pixels.
  double scale = logicalDpiX() / 72.0;
  if (zoom == Zoom::FitWidth) {
    scale = area.width() / f.pageWidth;
  } else if (zoom == Zoom::FitPage) {
    scale = std::min(area.width() / f.pageWidth, area.height() / f.pageHeight);
  }
  view_->setScale(std::max(0.1, scale));
  if (zoom_->currentIndex() != int(zoom)) {
    const QSignalBlocker block(zoom_);
    zoom_->setCurrentIndex(int(zoom));
  }
}

bool PreviewWindow::findNext(const QString& text) {
  if (text.isEmpty() || pageCount() == 0) return false;
  auto matches = [&](const Line& line) {
    if (line.label.contains(text, Qt::CaseInsensitive)) return true;
    for (const QString& c : line.cells) {
      if (c.contains(text, Qt::CaseInsensitive)) return true;
    }
    return false;
  };
  // After a hit the search goes on from the line below it, even if another page has been opened
  // since; before the first hit it starts at the top of the page on screen.
  int startPage = foundPage_ >= 0 ? foundPage_ : current_;
  int startLine = foundPage_ >= 0 ? foundLine_ + 1 : 0;
  const int n = pageCount();
  Page page;
  // Runs n + 1 times, so that the starting page is visited twice: first from startLine, at the end
  // from its top. With 5 pages and a hit on index 3, the order is 3, 4, 0, 1, 2, 3. A text that
  // occurs just once is therefore found again in the same place.
  for (int k = 0; k <= n; ++k) {
    const int p = (startPage + k) % n;
    // Pages that the store rules out are skipped without being read; for the others its answer is
    // only a maybe, so their lines are compared below.
    if (!production_->store().mayContain(p + 1, text)) continue;
    // Read past the cache, which keeps the pages around the one on screen.
    if (!production_->store().read(p + 1, page)) {
      status_->setText(QStringLiteral("No se pudo leer la página %1.").arg(p + 1));
      return false;
    }
    const auto& lines = page.lines;
    for (int i = (k == 0 ? startLine : 0); i < int(lines.size()); ++i) {
      if (matches(lines[size_t(i)])) {
        // Set before showPage(), which takes the line to mark from these two.
        foundPage_ = p;
        foundLine_ = i;
        showPage(p + 1);
        status_->setText(QStringLiteral("Encontrado en la página %1.").arg(p + 1));
        return true;
      }
    }
  }
  return false;
}

bool PreviewWindow::exportPdf(const QString& path, QString* error) const {
  try {
    // The namespace is spelled out because the plain name would find this member function instead.
    report_runner::exportPdf(production_->stored(), path);
    return true;
  } catch (const OutputError& e) {
    if (error) *error = e.message();
    return false;
  }
}

bool PreviewWindow::exportCsv(const QString& path, QString* error) const {
  try {
    report_runner::exportCsv(production_->stored(), path);
    return true;
  } catch (const OutputError& e) {
    if (error) *error = e.message();
    return false;
  }
}

void PreviewWindow::exportWithDialog(const QString& title, const QString& suffix, const QString& filter,
                                     bool (PreviewWindow::*write)(const QString&, QString*) const) {
  const QString path = QFileDialog::getSaveFileName(this, title, name_ + suffix, filter);
  if (path.isEmpty()) return;
  QString error;
  if (!(this->*write)(path, &error)) QMessageBox::warning(this, windowTitle(), error + u'.');
}

void PreviewWindow::printWithDialog() {
  QPrinter printer(QPrinter::HighResolution);
  printer.setFullPage(true);  // the page draws its own margins, from the paper's corner
  preparePagedDevice(printer, production_->frame());
  printer.setDocName(name_);
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() != QDialog::Accepted) return;
  try {
    // The dialog leaves its page range, order and copies in the printer itself, where
    // pagesToPrint() reads them.
    printPages(production_->stored(), printer);
  } catch (const OutputError&) {
    QMessageBox::warning(this, windowTitle(), QStringLiteral("La impresora no aceptó el informe."));
  }
}

}  // namespace suite::report_runner
