#include "PreviewWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTextStream>
#include <QThread>
#include <QToolBar>
#include <QToolButton>

#include "PagePainter.h"
#include "PageView_p.h"
#include "ReportProducer.h"
#include "suite/odbc/Error.h"

namespace suite::report_runner {

PageView::PageView(const ReportFrame& frame, const PageMetrics& metrics, QWidget* parent)
    : QWidget(parent), frame_(frame), metrics_(metrics) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void PageView::setPage(std::shared_ptr<const Page> page, int markedLine) {
  page_ = std::move(page);
  marked_ = markedLine;
  update();
}

void PageView::setScale(double pixelsPerPoint) {
  scale_ = pixelsPerPoint;
  resize(sizeHint());
  update();
}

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
    p.fillRect(QRectF(metrics_.margin, y, frame_.pageWidth - 2 * metrics_.margin, h), QColor(255, 236, 140));
  }
  paintPage(p, frame_, metrics_, *page_);
}

PreviewWindow::PreviewWindow(std::unique_ptr<ReportProducer> producer, const QString& name,
                             std::function<void(int)> pageHook, QWidget* parent)
    : QMainWindow(parent), producer_(std::move(producer)), pageHook_(std::move(pageHook)), name_(name) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("reportPreview"));
  setWindowTitle(name);
  resize(900, 1000);

  view_ = new PageView(producer_->frame(), producer_->plan().metrics);
  view_->setObjectName(QStringLiteral("pageView"));
  scroll_ = new QScrollArea;
  scroll_->setWidget(view_);
  scroll_->setAlignment(Qt::AlignHCenter);
  scroll_->setBackgroundRole(QPalette::Dark);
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
  zoom_->addItems(
      {QStringLiteral("Ajustar al ancho"), QStringLiteral("Página entera"), QStringLiteral("100 %")});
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
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Exportar PDF"), name_ + QStringLiteral(".pdf"), QStringLiteral("PDF (*.pdf)"));
    if (!path.isEmpty() && !exportPdf(path)) {
      QMessageBox::warning(this, windowTitle(), QStringLiteral("No se pudo escribir %1.").arg(path));
    }
  });
  whenDone_ << action(QStringLiteral("exportCsv"), QStringLiteral("CSV…"), QKeySequence(), [this] {
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Exportar CSV"), name_ + QStringLiteral(".csv"), QStringLiteral("CSV (*.csv)"));
    if (!path.isEmpty() && !exportCsv(path)) {
      QMessageBox::warning(this, windowTitle(), QStringLiteral("No se pudo escribir %1.").arg(path));
    }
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
  progress_->setRange(0, std::max(1, producer_->pageCount()));
  statusBar()->addPermanentWidget(progress_);
  cancelButton_ = new QToolButton;
  cancelButton_->setObjectName(QStringLiteral("cancel"));
  cancelButton_->setText(QStringLiteral("Cancelar"));
  connect(cancelButton_, &QToolButton::clicked, this, &PreviewWindow::cancel);
  statusBar()->addPermanentWidget(cancelButton_);
  updateControls();
}

PreviewWindow::~PreviewWindow() {
  stopWorker();
}

Page PreviewWindow::page(int number) const {
  if (number < 1 || number > pageCount_) return {};
  const std::shared_ptr<const Page> stored = store_.page(number);
  return stored ? *stored : Page();
}

int PreviewWindow::totalPages() const {
  return finished_ ? pageCount() : producer_->pageCount();
}

void PreviewWindow::start() {
  ReportProducer* producer = producer_.get();
  worker_ = QThread::create([this, producer] {
    QString error;
    try {
      // The page goes to the store here, not through the event queue: a busy window would let pages pile up
      // in the queue, in memory.
      producer->produce(
          [this](Page&& page) {
            store_.append(page);
            const int number = store_.count();
            QMetaObject::invokeMethod(
                this, [this, number] { pageStored(number); }, Qt::QueuedConnection);
            if (pageHook_) pageHook_(page.number);
          },
          cancelled_);
    } catch (const odbc::Error& e) {
      error = e.description();
    } catch (const std::exception& e) {
      error = QString::fromUtf8(e.what());
    }
    const bool cancelled = cancelled_.load();
    QMetaObject::invokeMethod(
        this, [this, error, cancelled] { producerDone(error, cancelled); }, Qt::QueuedConnection);
  });
  worker_->setParent(this);
  worker_->start();
  status_->setText(QStringLiteral("Leyendo el informe…"));
}

void PreviewWindow::cancel() {
  cancelled_ = true;
}

void PreviewWindow::stopWorker() {
  if (worker_) {
    cancelled_ = true;
    worker_->wait();
    worker_ = nullptr;
  }
}

void PreviewWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (pageCount_ > 0 && zoom_->currentIndex() != int(Zoom::Actual)) {
    setZoom(Zoom(zoom_->currentIndex()));
  }
}

void PreviewWindow::closeEvent(QCloseEvent* event) {
  stopWorker();
  event->accept();
}

void PreviewWindow::pageStored(int number) {
  pageCount_ = number;
  if (number == 1) {
    setZoom(Zoom(zoom_->currentIndex()));
    showPage(1);
  }
  progress_->setValue(std::min(pageCount(), progress_->maximum()));
  updateControls();
  emit pageAdded(pageCount());
}

void PreviewWindow::producerDone(const QString& error, bool cancelled) {
  finished_ = error.isEmpty() && !cancelled;
  error_ = error;
  if (!error.isEmpty()) {
    status_->setText(QStringLiteral("El informe no se pudo leer entero: %1").arg(error));
  } else if (cancelled) {
    status_->setText(QStringLiteral("Cancelado: %1 páginas.").arg(pageCount()));
  } else {
    status_->setText(QStringLiteral("%1 artículos.").arg(producer_->rowCount()));
  }
  progress_->hide();
  cancelButton_->hide();
  updateControls();
  if (!error.isEmpty()) {
    emit failed(error);
  } else if (finished_) {
    emit finished();
  }
}

void PreviewWindow::updateControls() {
  const int total = totalPages();
  pageNumber_->setRange(1, std::max(1, pageCount()));
  pageTotal_->setText(total > 0 ? QStringLiteral(" de %1 ").arg(total) : QString());
  const bool done = finished_ || !error_.isEmpty() || (worker_ && worker_->isFinished());
  for (QAction* a : whenDone_) a->setEnabled(done && pageCount() > 0);
}

void PreviewWindow::showPage(int number) {
  if (pageCount_ == 0) return;
  number = std::clamp(number, 1, pageCount());
  current_ = number - 1;
  std::shared_ptr<const Page> page = store_.page(number);
  if (!page) status_->setText(QStringLiteral("No se pudo leer la página %1.").arg(number));
  view_->setPage(std::move(page), foundPage_ == current_ ? foundLine_ : -1);
  const QSignalBlocker block(pageNumber_);
  pageNumber_->setValue(number);
  scroll_->verticalScrollBar()->setValue(0);
}

void PreviewWindow::setZoom(Zoom zoom) {
  const ReportFrame& f = producer_->frame();
  const QSize area = scroll_->viewport()->size() - QSize(4, 4);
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
  if (text.isEmpty() || pageCount_ == 0) return false;
  auto matches = [&](const Line& line) {
    if (line.label.contains(text, Qt::CaseInsensitive)) return true;
    for (const QString& c : line.cells) {
      if (c.contains(text, Qt::CaseInsensitive)) return true;
    }
    return false;
  };
  int startPage = foundPage_ >= 0 ? foundPage_ : current_;
  int startLine = foundPage_ >= 0 ? foundLine_ + 1 : 0;
  const int n = pageCount();
  Page page;
  for (int k = 0; k <= n; ++k) {
    const int p = (startPage + k) % n;
    if (!store_.mayContain(p + 1, text)) continue;
    // Read past the cache, which keeps the pages around the one on screen.
    if (!store_.read(p + 1, page)) {
      status_->setText(QStringLiteral("No se pudo leer la página %1.").arg(p + 1));
      return false;
    }
    const auto& lines = page.lines;
    for (int i = (k == 0 ? startLine : 0); i < int(lines.size()); ++i) {
      if (matches(lines[size_t(i)])) {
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

namespace {

bool paintAll(QPagedPaintDevice& device, const ReportFrame& frame, const PageMetrics& metrics,
              const PageStore& store, int pages) {
  QPainter painter;
  if (!painter.begin(&device)) return false;
  painter.scale(pointScale(device), pointScale(device));
  PagePainter pagePainter(frame, metrics);
  Page page;
  for (int n = 1; n <= pages; ++n) {
    if (!store.read(n, page)) {
      painter.end();
      return false;
    }
    if (n > 1) device.newPage();
    pagePainter.paint(painter, page);
  }
  return painter.end();
}

QString csvField(const QString& text) {
  if (!text.contains(u';') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
    return text;
  QString quoted = text;
  quoted.replace(u'"', QStringLiteral("\"\""));
  return u'"' + quoted + u'"';
}

}  // namespace

bool PreviewWindow::exportPdf(const QString& path) const {
  QPdfWriter pdf(path);
  pdf.setTitle(producer_->frame().title);
  pdf.setCreator(QStringLiteral("Dalvemo"));
  preparePagedDevice(pdf, producer_->frame());
  return paintAll(pdf, producer_->frame(), producer_->plan().metrics, store_, pageCount_);
}

bool PreviewWindow::exportCsv(const QString& path) const {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  QTextStream out(&file);
  out.setEncoding(QStringConverter::Utf8);
  out.setGenerateByteOrderMark(true);  // so that spreadsheets read the accents right
  QStringList header;
  for (const FrameColumn& c : producer_->frame().columns) header << csvField(c.caption);
  out << header.join(u';') << "\r\n";
  Page page;
  for (int n = 1; n <= pageCount_; ++n) {
    if (!store_.read(n, page)) return false;
    for (const Line& line : page.lines) {
      if (line.kind != LineKind::Row) continue;
      QStringList cells;
      for (const QString& c : line.cells) cells << csvField(c);
      out << cells.join(u';') << "\r\n";
    }
  }
  out.flush();
  return file.error() == QFile::NoError;
}

void PreviewWindow::printWithDialog() {
  QPrinter printer(QPrinter::HighResolution);
  printer.setFullPage(true);  // the page draws its own margins, from the paper's corner
  preparePagedDevice(printer, producer_->frame());
  printer.setDocName(name_);
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() != QDialog::Accepted) return;
  if (!paintAll(printer, producer_->frame(), producer_->plan().metrics, store_, pageCount_)) {
    QMessageBox::warning(this, windowTitle(), QStringLiteral("La impresora no aceptó el informe."));
  }
}

}  // namespace suite::report_runner
