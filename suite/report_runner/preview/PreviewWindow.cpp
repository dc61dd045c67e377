#include "PreviewWindow.h"

#include <malloc.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

#include "FindBar.h"
#include "PageMatches.h"
#include "PageView.h"
#include "Thumbnails.h"
#include "suite/report_runner/pages/PagePainter.h"
#include "suite/report_runner/pages/PageStore.h"
#include "suite/report_runner/production/PageProduction.h"

namespace suite::report_runner {

namespace {

// Per user, beside the window settings of the suite's other windows.
const QString kOrganisation = QStringLiteral("Kelvorn");
const QString kSettingsName = QStringLiteral("reportPreview");
const QString kSize = QStringLiteral("size");
const QString kZoom = QStringLiteral("zoom");
const QString kThumbnails = QStringLiteral("thumbnails");
const QString kScreen = QStringLiteral("screen");  // the free area and scale the size was left on
constexpr int kFits = 2;                           // the zoom box's first items: fit width, fit page
constexpr int kThumbnailPanelWidth = 150;

QString zoomKey(int index) {
  if (index == 0) return QStringLiteral("ancho");
  if (index == 1) return QStringLiteral("pagina");
  return QString::number(PreviewWindow::zoomSteps()[size_t(index - kFits)]);
}

int zoomIndexOf(const QString& key) {
  if (key == QStringLiteral("pagina")) return 1;
  const auto& steps = PreviewWindow::zoomSteps();
  for (size_t i = 0; i < steps.size(); ++i) {
    if (key == QString::number(steps[i])) return int(i) + kFits;
  }
  return 0;
}

// Room left around the window for a window manager's frame and a panel it does not count.
constexpr QSize kFrameAllowance(16, 48);
constexpr int kOverflowButton = 16;

// A toolbar given just the width it asks for still counts itself out of room by about its overflow button's
// width and puts its last command there: it asks for that much more.
class CommandBar : public QToolBar {
 public:
  using QToolBar::QToolBar;
  QSize sizeHint() const override { return QToolBar::sizeHint() + QSize(kOverflowButton, 0); }
};

}  // namespace

const std::vector<int>& PreviewWindow::zoomSteps() {
  static const std::vector<int> steps{50, 75, 100, 125, 150, 200, 300, 400};
  return steps;
}

PreviewWindow::PreviewWindow(std::unique_ptr<PageProduction> production, const QString& name, QWidget* parent)
    : QMainWindow(parent), production_(std::move(production)), name_(name) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("reportPreview"));
  // In the report window's letters, as a window of the same program.
  if (const QWidget* reference = programWindow()) {
    QFont letters = font();
    letters.setFamily(reference->font().family());
    setFont(letters);
  }
  setWindowTitle(name);

  // The order is the Tab order's and the menus': the page, the commands, then the bars that offer them.
  buildView();
  const Commands commands = buildActions();
  buildMenus(commands);
  buildToolbars(commands);
  buildFindBar();
  buildThumbnails(commands.thumbnails);
  buildStatus();
  nameOverflowButtons();
  restoreSettings(commands.thumbnails);
  followProduction();
}

void PreviewWindow::buildView() {
  // The view paints from the production's frame, so the total filled in later reaches it at its next paint.
  view_ = new PageView(production_->frame(), production_->metrics());
  view_->setObjectName(QStringLiteral("pageView"));
  view_->setAccessibleName(QStringLiteral("Página del informe"));
  scroll_ = new QScrollArea;
  scroll_->setObjectName(QStringLiteral("pageArea"));
  scroll_->setWidget(view_);
  scroll_->setAlignment(Qt::AlignHCenter);
  scroll_->setBackgroundRole(QPalette::Dark);
  scroll_->viewport()->installEventFilter(this);
  // The page takes the focus itself; the area around it is no stop of its own in the Tab order.
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->setAccessibleName(QStringLiteral("Informe"));
  setCentralWidget(scroll_);
}

// One action per command, shared by the menus, the toolbars and the page's context menu, so that a command
// has the same name, keys and state wherever it is offered; its keys show in the menus and its tooltip.
template <typename Slot>
QAction* PreviewWindow::addCommand(const char* objectName, const QString& text,
                                   const QList<QKeySequence>& keys, Slot slot) {
  auto* a = new QAction(text, this);
  a->setObjectName(QString::fromLatin1(objectName));
  a->setShortcuts(keys);
  connect(a, &QAction::triggered, this, slot);
  addAction(a);  // its keys work whether or not a menu or toolbar shows it
  return a;
}

PreviewWindow::Commands PreviewWindow::buildActions() {
  Commands c;
  addOutputCommands(c);
  addViewCommands(c);
  addFindCommands(c);
  addWindowKeys();

  // The tooltips say the command and its first key, as the menus do.
  for (QAction* a : actions()) {
    QString tip = a->property("tip").toString();
    if (tip.isEmpty()) tip = QString(a->text()).remove(u'&').remove(u'…');
    if (!a->shortcut().isEmpty())
      tip += QStringLiteral(" (%1)").arg(a->shortcut().toString(QKeySequence::NativeText));
    a->setToolTip(tip);
  }
  return c;
}

void PreviewWindow::addOutputCommands(Commands& c) {
  c.print = addCommand("print", QStringLiteral("&Imprimir…"), {QKeySequence(Qt::CTRL | Qt::Key_P)},
                       [this] { printWithDialog(); });
  c.pdf = addCommand("exportPdf", QStringLiteral("Exportar a &PDF…"),
                     {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), QKeySequence(Qt::CTRL | Qt::Key_E)},
                     [this] { exportWithDialog(Format::Pdf); });
  c.pdf->setIconText(QStringLiteral("PDF…"));
  c.xlsx = addCommand("exportXlsx", QStringLiteral("Exportar a &Excel…"), {},
                      [this] { exportWithDialog(Format::Xlsx); });
  c.xlsx->setIconText(QStringLiteral("Excel…"));
  c.csv = addCommand("exportCsv", QStringLiteral("Exportar a &CSV…"), {},
                     [this] { exportWithDialog(Format::Csv); });
  c.csv->setIconText(QStringLiteral("CSV…"));
  whenDone_ << c.print << c.pdf << c.xlsx << c.csv;
  c.closeWindow = addCommand("closePreview", QStringLiteral("&Cerrar"), {QKeySequence(Qt::CTRL | Qt::Key_W)},
                             [this] { close(); });
}

void PreviewWindow::addViewCommands(Commands& c) {
  auto withIcon = [this](QAction* a, QStyle::StandardPixmap icon) {
    a->setIcon(style()->standardIcon(icon));
    return a;
  };

  c.zoomIn = addCommand("zoomIn", QStringLiteral("A&cercar"),
                        {QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)}, [this] { zoomIn(); });
  c.zoomIn->setIconText(QStringLiteral("+"));
  c.zoomOut =
      addCommand("zoomOut", QStringLiteral("A&lejar"), {QKeySequence::ZoomOut}, [this] { zoomOut(); });
  c.zoomOut->setIconText(QStringLiteral("−"));
  c.actualSize = addCommand("zoomActual", QStringLiteral("&Tamaño real"),
                            {QKeySequence(Qt::CTRL | Qt::Key_0)}, [this] { setZoomPercent(100); });
  c.fitPage =
      addCommand("fitPage", QStringLiteral("Ajustar a la &página"), {}, [this] { setZoom(Zoom::FitPage); });
  c.fitWidth =
      addCommand("fitWidth", QStringLiteral("Ajustar al &ancho"), {}, [this] { setZoom(Zoom::FitWidth); });
  c.thumbnails = addCommand("showThumbnails", QStringLiteral("&Miniaturas"), {QKeySequence(Qt::Key_F9)},
                            [] {});  // the panel follows its toggled state (buildThumbnails)
  c.thumbnails->setCheckable(true);
  c.thumbnails->setProperty("tip", QStringLiteral("Miniaturas de las páginas"));
  c.first = withIcon(addCommand("firstPage", QStringLiteral("P&rimera página"),
                                {QKeySequence(Qt::CTRL | Qt::Key_Home)}, [this] { showPage(1); }),
                     QStyle::SP_MediaSkipBackward);
  c.previous = withIcon(addCommand("previousPage", QStringLiteral("Página a&nterior"),
                                   {QKeySequence(Qt::Key_PageUp)}, [this] { showPage(currentPage() - 1); }),
                        QStyle::SP_MediaSeekBackward);
  c.next = withIcon(addCommand("nextPage", QStringLiteral("Página &siguiente"),
                               {QKeySequence(Qt::Key_PageDown)}, [this] { showPage(currentPage() + 1); }),
                    QStyle::SP_MediaSeekForward);
  c.last = withIcon(addCommand("lastPage", QStringLiteral("Ú&ltima página"),
                               {QKeySequence(Qt::CTRL | Qt::Key_End)}, [this] { showPage(pageCount()); }),
                    QStyle::SP_MediaSkipForward);
}

void PreviewWindow::addFindCommands(Commands& c) {
  c.find = addCommand("find", QStringLiteral("&Buscar…"), {QKeySequence(Qt::CTRL | Qt::Key_F)},
                      [this] { openFindBar(); });
  c.find->setIconText(QStringLiteral("Buscar"));
  c.findNext = addCommand("findNextMatch", QStringLiteral("Coincidencia &siguiente"),
                          {QKeySequence(Qt::Key_F3)}, [this] {
                            if (findBar_->isHidden() && openFindBar()) return;
                            findNext();
                          });
  c.findPrevious = addCommand("findPreviousMatch", QStringLiteral("Coincidencia &anterior"),
                              {QKeySequence(Qt::SHIFT | Qt::Key_F3)}, [this] {
                                if (findBar_->isHidden() && openFindBar()) return;
                                findPrevious();
                              });
}

// Keys with no menu entry or button of their own.
void PreviewWindow::addWindowKeys() {
  // Esc closes the find bar when it is open, and then the preview, as a document viewer does.
  addCommand("escape", QStringLiteral("Cerrar"), {QKeySequence(Qt::Key_Escape)}, [this] {
    if (findBar_->isVisible()) {
      closeFindBar();
    } else {
      close();
    }
  });
  // F10 opens the menu bar, Shift+F10 the page's context menu, as the desktop's programs do.
  addCommand("openMenuBar", QStringLiteral("Menú"), {QKeySequence(Qt::Key_F10)}, [this] {
    menuBar()->setFocus(Qt::MenuBarFocusReason);
    menuBar()->setActiveAction(menuBar()->actions().value(0));
  });
  addCommand(
      "contextMenu", QStringLiteral("Menú contextual"), {QKeySequence(Qt::SHIFT | Qt::Key_F10)},
      [this] { contextMenu_->popup(view_->mapToGlobal(view_->visibleRegion().boundingRect().center())); });
}

void PreviewWindow::buildMenus(const Commands& c) {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&Archivo"));
  file->setObjectName(QStringLiteral("fileMenu"));
  file->addAction(c.print);
  file->addSeparator();
  file->addActions({c.pdf, c.xlsx, c.csv});
  file->addSeparator();
  file->addAction(c.closeWindow);
  QMenu* viewMenu = menuBar()->addMenu(QStringLiteral("&Ver"));
  viewMenu->setObjectName(QStringLiteral("viewMenu"));
  viewMenu->addActions({c.zoomIn, c.zoomOut, c.actualSize});
  viewMenu->addSeparator();
  viewMenu->addActions({c.fitPage, c.fitWidth});
  viewMenu->addSeparator();
  viewMenu->addAction(c.thumbnails);
  viewMenu->addSeparator();
  viewMenu->addActions({c.first, c.previous, c.next, c.last});
  QMenu* findMenu = menuBar()->addMenu(QStringLiteral("&Buscar"));
  findMenu->setObjectName(QStringLiteral("findMenu"));
  findMenu->addActions({c.find, c.findNext, c.findPrevious});

  contextMenu_ = new QMenu(this);
  contextMenu_->setObjectName(QStringLiteral("pageMenu"));
  contextMenu_->addActions({c.print, c.pdf, c.xlsx, c.csv});
  contextMenu_->addSeparator();
  contextMenu_->addActions({c.zoomIn, c.zoomOut, c.fitPage, c.fitWidth});
  contextMenu_->addSeparator();
  contextMenu_->addAction(c.find);
  view_->installEventFilter(this);  // the page's right click opens that menu
}

// Two toolbars, the page's and the outputs', side by side where the window is wide enough and one above the
// other where it is not, so that no command ends in an overflow menu.
void PreviewWindow::buildToolbars(const Commands& c) {
  QToolBar* bar = new CommandBar(QStringLiteral("Informe"));
  addToolBar(bar);
  bar->setObjectName(QStringLiteral("previewToolbar"));
  bar->setMovable(false);
  bar->addAction(c.thumbnails);
  bar->addSeparator();
  bar->addActions({c.first, c.previous});
  pageNumber_ = new QSpinBox;
  pageNumber_->setObjectName(QStringLiteral("pageNumber"));
  pageNumber_->setAccessibleName(QStringLiteral("Número de página"));
  pageNumber_->setRange(1, 1);
  pageNumber_->setKeyboardTracking(false);
  connect(pageNumber_, &QSpinBox::valueChanged, this, [this](int n) { showPage(n); });
  bar->addWidget(pageNumber_);
  pageTotal_ = new QLabel;
  pageTotal_->setObjectName(QStringLiteral("pageTotal"));
  pageTotal_->setAccessibleName(QStringLiteral("Total de páginas"));
  // Room for the total the count brings later, which would otherwise push the last commands out.
  pageTotal_->setMinimumWidth(pageTotal_->fontMetrics().horizontalAdvance(QStringLiteral(" de 00.000 ")));
  bar->addWidget(pageTotal_);
  bar->addActions({c.next, c.last});
  bar->addSeparator();
  bar->addAction(c.zoomOut);
  zoom_ = new QComboBox;
  zoom_->setObjectName(QStringLiteral("zoom"));
  zoom_->setAccessibleName(QStringLiteral("Zoom"));
  zoom_->addItems({QStringLiteral("Ajustar al ancho"), QStringLiteral("Página entera")});
  for (int step : zoomSteps()) zoom_->addItem(QStringLiteral("%1 %").arg(step));
  connect(zoom_, &QComboBox::currentIndexChanged, this, [this](int i) {
    zoomIndex_ = i;
    applyZoom();
  });
  bar->addWidget(zoom_);
  bar->addAction(c.zoomIn);
  outputs_ = new CommandBar(QStringLiteral("Salida"));
  addToolBar(outputs_);
  outputs_->setObjectName(QStringLiteral("outputToolbar"));
  outputs_->setMovable(false);
  outputs_->addActions({c.find, c.print, c.pdf, c.xlsx, c.csv});
  // The toolbars' buttons take part in the Tab order, named as their commands.
  for (QToolBar* t : {bar, outputs_}) {
    for (QAction* a : t->actions()) {
      if (QWidget* w = t->widgetForAction(a); w && qobject_cast<QToolButton*>(w)) {
        w->setFocusPolicy(Qt::TabFocus);
        w->setAccessibleName(QString(a->text()).remove(u'&').remove(u'…'));
      }
    }
  }
}

void PreviewWindow::buildFindBar() {
  findBar_ = new FindBar;
  addToolBar(Qt::BottomToolBarArea, findBar_);
  findBar_->hide();
  matches_ = new MatchCount(production_->sharedStore(), production_->frame(), this);
  connect(findBar_, &FindBar::textChanged, this, &PreviewWindow::setFindText);
  connect(findBar_, &FindBar::next, this, &PreviewWindow::findNext);
  connect(findBar_, &FindBar::previous, this, &PreviewWindow::findPrevious);
  connect(findBar_, &FindBar::closeRequested, this, &PreviewWindow::closeFindBar);
  connect(matches_, &MatchCount::progressed, this, [this] {
    resolvePending();
    updateFindCount();
  });
}

void PreviewWindow::buildThumbnails(QAction* toggle) {
  thumbnailModel_ =
      new ThumbnailModel(production_->frame(), production_->metrics(), production_->sharedStore(), this);
  thumbnails_ = new ThumbnailView(thumbnailModel_);
  connect(thumbnails_, &ThumbnailView::pageChosen, this, &PreviewWindow::showPage);
  thumbnailDock_ = new QDockWidget(QStringLiteral("Miniaturas"));
  thumbnailDock_->setObjectName(QStringLiteral("thumbnailPanel"));
  thumbnailDock_->setAccessibleName(QStringLiteral("Miniaturas de las páginas"));
  thumbnailDock_->setFeatures(QDockWidget::DockWidgetClosable);
  thumbnailDock_->setWidget(thumbnails_);
  addDockWidget(Qt::LeftDockWidgetArea, thumbnailDock_);
  resizeDocks({thumbnailDock_}, {kThumbnailPanelWidth}, Qt::Horizontal);
  connect(thumbnailDock_, &QDockWidget::visibilityChanged, toggle,
          [this, toggle] { toggle->setChecked(!thumbnailDock_->isHidden()); });
  connect(toggle, &QAction::toggled, thumbnailDock_, [this](bool on) { thumbnailDock_->setVisible(on); });
}

void PreviewWindow::buildStatus() {
  status_ = new QLabel;
  status_->setObjectName(QStringLiteral("status"));
  status_->setAccessibleName(QStringLiteral("Estado"));
  statusBar()->addWidget(status_, 1);
  progress_ = new QProgressBar;
  progress_->setObjectName(QStringLiteral("progress"));
  progress_->setAccessibleName(QStringLiteral("Progreso"));
  statusBar()->addPermanentWidget(progress_);
  cancelButton_ = new QToolButton;
  cancelButton_->setObjectName(QStringLiteral("cancel"));
  cancelButton_->setText(QStringLiteral("Cancelar"));
  cancelButton_->setAccessibleName(QStringLiteral("Cancelar"));
  connect(cancelButton_, &QToolButton::clicked, this, [this] {
    if (outputRunning_) {
      cancelOutput();
    } else {
      cancel();
    }
  });
  statusBar()->addPermanentWidget(cancelButton_);
}

// The toolbars' own button for what does not fit; every toolbar (the find bar's too) must exist by now.
void PreviewWindow::nameOverflowButtons() {
  for (QToolBar* t : findChildren<QToolBar*>()) {
    if (auto* more = t->findChild<QWidget*>(QStringLiteral("qt_toolbar_ext_button"))) {
      more->setAccessibleName(QStringLiteral("Más botones"));
    }
  }
}

void PreviewWindow::restoreSettings(QAction* thumbnailsToggle) {
  const QSettings settings(kOrganisation, kSettingsName);
  zoomIndex_ = zoomIndexOf(settings.value(kZoom).toString());
  {
    const QSignalBlocker block(zoom_);
    zoom_->setCurrentIndex(zoomIndex_);
  }
  const bool showThumbnails = settings.value(kThumbnails, true).toBool();
  thumbnailDock_->setVisible(showThumbnails);
  thumbnailsToggle->setChecked(showThumbnails);
  QScreen* screen = screenForPreview();
  // A size left on another screen, or at another scale, is no size for this one.
  const bool sameScreen = settings.value(kScreen).toString() == screenKey(screen);
  placeOnScreen(screen, sameScreen ? settings.value(kSize).toSize() : QSize());
}

void PreviewWindow::followProduction() {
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
  if (!production_->isRunning()) ended();
}

// The heap keeps what a closed preview freed (its pages, its page images, its thumbnails, much of it freed in
// the pool's threads, each with an arena of its own) unless told to give it back: ten previews opened and
// closed again and again would otherwise hold the process at its highest. Once the window's members are
// gone, the free pages go back to the system.
PreviewWindow::~PreviewWindow() {
  QTimer::singleShot(0, QCoreApplication::instance(), [] { malloc_trim(0); });
}

QWidget* PreviewWindow::programWindow() {
  QWidget* reference = QApplication::activeWindow();
  if (!reference || qobject_cast<PreviewWindow*>(reference)) {
    reference = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->isVisible() && w->windowType() == Qt::Window && !qobject_cast<PreviewWindow*>(w)) {
        reference = w;
        break;
      }
    }
  }
  return reference;
}

QScreen* PreviewWindow::screenForPreview() {
  QWidget* reference = programWindow();
  QScreen* screen = reference ? reference->screen() : nullptr;
  return screen ? screen : QGuiApplication::primaryScreen();
}

// Centred on the screen's free area, within it at any scale factor (the geometry is in device-independent
// pixels); the size the user left it at on a screen of the same free area and scale, or most of the screen's
// height with room for a page and the panel. Wide enough for every command where the screen has the room;
// where it has not, the outputs' toolbar goes under the page's.
void PreviewWindow::placeOnScreen(QScreen* screen, QSize remembered) {
  if (!screen) return;
  const QRect free = screen->availableGeometry();
  const QSize room = (free.size() - kFrameAllowance).expandedTo(QSize(200, 200));
  auto* pageBar = findChild<QToolBar*>(QStringLiteral("previewToolbar"));
  const int commands = pageBar->sizeHint().width() + outputs_->sizeHint().width() + 16;
  QSize size = remembered;
  if (!size.isValid() || size.width() < 200 || size.height() < 150) {
    const int height = room.height() * 9 / 10;
    const int width = int(height * 0.78) + (thumbnailDock_->isHidden() ? 0 : kThumbnailPanelWidth);
    size = QSize(width, height);
  }
  size = size.expandedTo(QSize(std::min(commands, room.width()), 0)).boundedTo(room);
  if (size.width() < commands) {
    insertToolBarBreak(outputs_);
  } else {
    removeToolBarBreak(outputs_);
  }
  setScreen(screen);
  resize(size);
  const QRect placed = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, free);
  move(placed.topLeft());
}

QString PreviewWindow::screenKey(const QScreen* screen) {
  if (!screen) return {};
  const QSize free = screen->availableGeometry().size();
  return QStringLiteral("%1x%2@%3").arg(free.width()).arg(free.height()).arg(screen->devicePixelRatio());
}

void PreviewWindow::saveSettings() const {
  QSettings settings(kOrganisation, kSettingsName);
  settings.setValue(kSize, size());
  settings.setValue(kScreen, screenKey(screen()));
  settings.setValue(kZoom, zoomKey(zoomIndex_));
  settings.setValue(kThumbnails, !thumbnailDock_->isHidden());
}

QString PreviewWindow::exportFolder() const {
  if (!exportFolder_.isEmpty() && QFileInfo(exportFolder_).isDir()) return exportFolder_;
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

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

// Open again, the bar finds its text once more (from the page on screen); true when it did.
bool PreviewWindow::openFindBar() {
  findBar_->open();
  if (findBar_->text().isEmpty() || matches_->text() == findBar_->text()) return false;
  setFindText(findBar_->text());
  return true;
}

// The highlights go with the bar: the page shows no match it no longer says anything of.
void PreviewWindow::closeFindBar() {
  findBar_->hide();
  found_ = {};
  pending_ = Direction::None;
  matches_->setText(QString());
  view_->setFound(QString(), -1);
  view_->setFocus();
}

void PreviewWindow::cancel() {
  production_->cancel();
}

bool PreviewWindow::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == view_ || watched == scroll_->viewport()) && event->type() == QEvent::ContextMenu) {
    contextMenu_->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
    return true;
  }
  if (watched == scroll_->viewport()) {
    // The fit follows the viewport itself, which is laid out after the window's own resize (and after its
    // show).
    if (event->type() == QEvent::Resize && pageCount() > 0 && zoomIndex_ < kFits) applyZoom();
    if (event->type() == QEvent::Wheel) {
      auto* wheel = static_cast<QWheelEvent*>(event);
      if (wheel->modifiers() & Qt::ControlModifier) {
        const int delta = wheel->angleDelta().y();
        if (delta > 0) zoomIn();
        if (delta < 0) zoomOut();
        return true;
      }
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void PreviewWindow::closeEvent(QCloseEvent* event) {
  production_->cancel();
  output_.cancel();
  matches_->setText(QString());
  saveSettings();
  event->accept();
}

void PreviewWindow::pagesAdded(int count) {
  updateControls();
  thumbnailModel_->setPageCount(count);
  matches_->setPages(count, !production_->isRunning());
  if (count >= 1 && !firstShown_) {
    firstShown_ = true;
    applyZoom();
    showPage(1);
  }
  emit pageAdded(count);
}

void PreviewWindow::ended() {
  const PageProduction& p = *production_;
  // Figures as the report writes them, whatever the system's language.
  const QLocale& locale = p.stored().locale;
  switch (p.state()) {
    case PageProduction::State::Finished:
      status_->setText(QStringLiteral("%1 artículos.").arg(locale.toString(p.rowCount())));
      break;
    case PageProduction::State::Cancelled:
      status_->setText(QStringLiteral("Cancelado: el informe está incompleto, con %1 páginas.")
                           .arg(locale.toString(p.pageCount())));
      break;
    case PageProduction::State::Failed:
      status_->setText(QStringLiteral("El informe está incompleto, con %1 páginas: %2")
                           .arg(locale.toString(p.pageCount()), error()));
      break;
    case PageProduction::State::Opening:
    case PageProduction::State::Producing:
      return;
  }
  progress_->hide();
  cancelButton_->hide();
  updateControls();
  matches_->setPages(p.pageCount(), true);
  view_->update();             // an incomplete report's page is marked
  thumbnailModel_->refresh();  // and so are its thumbnails, with the total of pages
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
  if (!outputRunning_) {
    progress_->setRange(0, total);  // busy until the total is known
    if (total > 0) progress_->setValue(std::min(pageCount(), total));
  }
  const bool done = !production_->isRunning();
  for (QAction* a : whenDone_) a->setEnabled(done && pageCount() > 0 && !outputRunning_);
}

void PreviewWindow::showPage(int number) {
  if (pageCount() == 0) return;
  number = std::clamp(number, 1, pageCount());
  current_ = number - 1;
  std::shared_ptr<const Page> page = production_->store().page(number);
  if (!page) status_->setText(QStringLiteral("No se pudo leer la página %1.").arg(number));
  view_->setPage(std::move(page));
  view_->setFound(matches_->text(), found_.page == number ? found_.index : -1);
  {
    const QSignalBlocker block(pageNumber_);
    pageNumber_->setValue(number);
  }
  thumbnails_->setCurrentPage(number);
  scroll_->verticalScrollBar()->setValue(0);
  updateFindCount();
}

void PreviewWindow::setZoom(Zoom zoom) {
  zoom_->setCurrentIndex(zoom == Zoom::FitWidth ? 0 : 1);
}

void PreviewWindow::setZoomPercent(int percent) {
  const auto& steps = zoomSteps();
  const auto it = std::find(steps.begin(), steps.end(), percent);
  if (it == steps.end()) return;
  zoom_->setCurrentIndex(kFits + int(it - steps.begin()));
}

int PreviewWindow::zoomPercent() const {
  return qRound(view_->scale() / (logicalDpiX() / 72.0) * 100);
}

void PreviewWindow::zoomIn() {
  const int now = zoomPercent();
  for (int step : zoomSteps()) {
    if (step > now) return setZoomPercent(step);
  }
  setZoomPercent(zoomSteps().back());
}

void PreviewWindow::zoomOut() {
  const int now = zoomPercent();
  const auto& steps = zoomSteps();
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    if (*it < now) return setZoomPercent(*it);
  }
  setZoomPercent(steps.front());
}

void PreviewWindow::applyZoom() {
  const ReportFrame& f = production_->frame();
  const QSize area = scroll_->viewport()->size() - QSize(4, 4);
  double scale = logicalDpiX() / 72.0;
  if (zoomIndex_ == 0) {
    scale = area.width() / f.pageWidth;
  } else if (zoomIndex_ == 1) {
    scale = std::min(area.width() / f.pageWidth, area.height() / f.pageHeight);
  } else {
    scale *= zoomSteps()[size_t(zoomIndex_ - kFits)] / 100.0;
  }
  // A fit keeps the page between the steps' ends too.
  const double actual = logicalDpiX() / 72.0;
  scale = std::clamp(scale, actual * zoomSteps().front() / 200.0, actual * zoomSteps().back() / 100.0);
  view_->setScale(scale);
}

// Find.

void PreviewWindow::setFindText(const QString& text) {
  found_ = {};
  matches_->setText(text);
  view_->setFound(text, -1);
  pending_ = Direction::None;
  // As in a document viewer, typing goes to the first match from the page on screen.
  if (!text.isEmpty()) step(Direction::Next, {currentPage(), -1});
  updateFindCount();
}

void PreviewWindow::findNext() {
  if (matches_->text().isEmpty()) return;
  step(Direction::Next, found_.page > 0 ? found_ : Found{currentPage(), -1});
  updateFindCount();
}

void PreviewWindow::findPrevious() {
  if (matches_->text().isEmpty()) return;
  step(Direction::Previous, found_.page > 0 ? found_ : Found{currentPage(), matchesOnPage(currentPage())});
  updateFindCount();
}

int PreviewWindow::matchesOnPage(int page) const {
  if (page == currentPage() && view_->page()) return int(view_->matches().size());
  if (page <= matches_->counted()) return matches_->on(page);
  return countMatches(production_->store(), production_->frame(), page, matches_->text());
}

// Walks the counted pages from `from`; a page past what is counted so far leaves the step pending, to be
// taken again when the count has gone on.
bool PreviewWindow::step(Direction direction, Found from) {
  pending_ = Direction::None;
  const int pages = pageCount();
  if (pages == 0 || matches_->text().isEmpty()) return true;
  if (direction == Direction::Next) {
    if (from.index + 1 < matchesOnPage(from.page)) {
      showFound({from.page, from.index + 1});
      return true;
    }
    for (int k = 1; k <= pages; ++k) {
      const int p = (from.page - 1 + k) % pages + 1;
      if (p > matches_->counted()) {
        pending_ = direction;
        pendingFrom_ = from;
        return false;
      }
      if (matches_->on(p) > 0 && (p != from.page || from.index >= 0)) {
        showFound({p, 0});
        return true;
      }
    }
  } else {
    if (from.index - 1 >= 0 && from.index - 1 < matchesOnPage(from.page)) {
      showFound({from.page, from.index - 1});
      return true;
    }
    for (int k = 1; k <= pages; ++k) {
      const int p = (from.page - 1 - k + 2 * pages) % pages + 1;
      if (p > matches_->counted()) {
        pending_ = direction;
        pendingFrom_ = from;
        return false;
      }
      if (matches_->on(p) > 0) {
        showFound({p, matches_->on(p) - 1});
        return true;
      }
    }
  }
  return true;  // no match anywhere
}

void PreviewWindow::resolvePending() {
  if (pending_ == Direction::None) return;
  step(pending_, pendingFrom_);
}

void PreviewWindow::showFound(Found found) {
  found_ = found;
  if (currentPage() != found.page) {
    showPage(found.page);
  } else {
    view_->setFound(matches_->text(), found.index);
  }
  // The match in view: the scroll area brings its box on screen.
  const std::vector<QRectF>& boxes = view_->matchBoxes();
  if (found.index >= 0 && found.index < int(boxes.size())) {
    const QRectF box = boxes[size_t(found.index)];
    const double s = view_->scale();
    scroll_->ensureVisible(int(box.center().x() * s), int(box.center().y() * s), int(box.width() * s) + 20,
                           int(box.height() * s) + 40);
  }
  updateFindCount();
}

QString PreviewWindow::findCount() const {
  return findBar_->count();
}

void PreviewWindow::updateFindCount() {
  QString text;
  if (!matches_->text().isEmpty()) {
    const int total = matches_->total();
    const QLocale& locale = production_->stored().locale;
    const QString of = total >= 0 ? locale.toString(total) : QStringLiteral("…");
    if (total == 0) {
      text = QStringLiteral("Sin coincidencias");
    } else if (found_.page > 0 && found_.page - 1 <= matches_->counted()) {
      text = QStringLiteral("%1 de %2")
                 .arg(locale.toString(matches_->before(found_.page) + found_.index + 1), of);
    } else if (pending_ != Direction::None || matches_->isCounting()) {
      text = QStringLiteral("Buscando…");
    } else {
      text = QStringLiteral("%1 coincidencias").arg(of);
    }
  }
  findBar_->setCount(text);
}

// Exports and printing.

bool PreviewWindow::exportPdf(const QString& path, QString* error) const {
  try {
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

bool PreviewWindow::exportXlsx(const QString& path, QString* error) const {
  try {
    report_runner::exportXlsx(production_->stored(), path);
    return true;
  } catch (const OutputError& e) {
    if (error) *error = e.message();
    return false;
  }
}

bool PreviewWindow::isWritingOutput() const {
  return outputRunning_;
}

void PreviewWindow::startExport(Format format, const QString& path) {
  runOutput(QStringLiteral("Exportando…"),
            [format, path](const StoredReport& report, const ExportProgress& p) {
              switch (format) {
                case Format::Pdf:
                  report_runner::exportPdf(report, path, p);
                  break;
                case Format::Csv:
                  report_runner::exportCsv(report, path, p);
                  break;
                case Format::Xlsx:
                  report_runner::exportXlsx(report, path, p);
                  break;
              }
              return QStringLiteral("Guardado en %1").arg(QDir::toNativeSeparators(path));
            });
}

void PreviewWindow::startPrint(const QPrinter& printer) {
  PrintOrder order = printOrder(printer, pageCount(), PrintChoice{currentPage()});
  runOutput(QStringLiteral("Imprimiendo…"), [order = std::move(order), submitter = printSubmitter()](
                                                const StoredReport& report, const ExportProgress& p) {
    const int job = printPages(report, order, *submitter, p);
    if (!order.file.isEmpty())
      return QStringLiteral("Impreso en %1").arg(QDir::toNativeSeparators(order.file));
    const QString sent =
        QStringLiteral("Enviado a la impresora %1 (trabajo %2)").arg(order.job.printer).arg(job);
    const QString notice = submitter->queueNotice(order.job.printer);
    return notice.isEmpty() ? sent : sent + QStringLiteral(". ") + notice;
  });
}

// The stored pages are read in a job of the window's own, so that a long report's export leaves the window
// responsive; the job reads a copy of the frame and keeps the store while it runs.
void PreviewWindow::runOutput(const QString& busy,
                              std::function<QString(const StoredReport&, const ExportProgress&)> work) {
  if (outputRunning_) return;
  outputRunning_ = true;
  const int pages = pageCount();
  status_->setText(busy);
  progress_->setRange(0, pages);
  progress_->setValue(0);
  progress_->show();
  cancelButton_->show();
  updateControls();
  outputCancel_ = jobs::CancelToken();
  output_.start(
      [store = production_->sharedStore(), frame = production_->frame(), metrics = production_->metrics(),
       locale = production_->stored().locale, pages, work = std::move(work), stop = outputCancel_,
       hook = outputHook_, this](jobs::Job& job) {
        const StoredReport report{*store, pages, frame, metrics, locale};
        QString message;
        try {
          message = work(report, [&](int done) {
            if (hook) hook(done);
            job.throwIfCancelled();
            stop.throwIfCancelled();
            if (done % 16 == 0)
              job.post([this, done] { progress_->setValue(std::min(done, progress_->maximum())); });
          });
        } catch (const jobs::Cancelled&) {
          // Stopped before its file went into place, which leaves none (a closed window hears nothing).
          job.post([this] { outputDone(false, QStringLiteral("Cancelado: no se escribió nada.")); });
          return;
        }
        if (hook) hook(0);
        job.post([this, message] { outputDone(true, message); });
      },
      [this](std::exception_ptr failure) {
        QString message;
        try {
          std::rethrow_exception(failure);
        } catch (const OutputError& e) {
          message = e.path().isEmpty()
                        ? QStringLiteral("La impresora no aceptó el informe: %1.").arg(e.reason())
                        : e.message() + u'.';
        } catch (const std::exception& e) {
          message = QString::fromUtf8(e.what());
        }
        outputDone(false, message);
      });
}

// The output stops at its next page, or just before its file goes into place; what the status says then
// waits for the job's own word, since the file may be in place already.
void PreviewWindow::cancelOutput() {
  outputCancel_.markCancelled();
  cancelButton_->setEnabled(false);
  status_->setText(QStringLiteral("Cancelando…"));
}

void PreviewWindow::outputDone(bool written, const QString& message) {
  if (!outputRunning_) return;
  outputRunning_ = false;
  progress_->hide();
  cancelButton_->hide();
  cancelButton_->setEnabled(true);
  // In the status label only: a status bar message would hide it, and the next output's word with it.
  status_->setText(message);
  updateControls();
  emit outputEnded(written, message);
}

void PreviewWindow::exportWithDialog(Format format) {
  struct Kind {
    QString title, suffix, filter;
  };
  static const Kind kinds[] = {
      {QStringLiteral("Exportar a PDF"), QStringLiteral(".pdf"), QStringLiteral("PDF (*.pdf)")},
      {QStringLiteral("Exportar a CSV"), QStringLiteral(".csv"),
       QStringLiteral("CSV separado por comas (*.csv)")},
      {QStringLiteral("Exportar a Excel"), QStringLiteral(".xlsx"),
       QStringLiteral("Libro de Excel (*.xlsx)")},
  };
  const Kind& kind = kinds[int(format)];
  QString path = QFileDialog::getSaveFileName(
      this, kind.title, QDir(exportFolder()).filePath(name_ + kind.suffix), kind.filter);
  if (path.isEmpty()) return;
  if (!path.endsWith(kind.suffix, Qt::CaseInsensitive) && QFileInfo(path).suffix().isEmpty())
    path += kind.suffix;
  startExport(format, path);
}

void PreviewWindow::printWithDialog() {
  QPrinter printer(QPrinter::HighResolution);
  // The dialog offers the report's paper and orientation, which the job asks the printer for.
  preparePagedDevice(printer, production_->frame());
  printer.setDocName(name_);
  QPrintDialog dialog(&printer, this);
  dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                    QAbstractPrintDialog::PrintCollateCopies | QAbstractPrintDialog::PrintCurrentPage |
                    QAbstractPrintDialog::PrintShowPageSize);
  dialog.setMinMax(1, pageCount());
  if (dialog.exec() != QDialog::Accepted) return;
  startPrint(printer);
}

}  // namespace suite::report_runner
