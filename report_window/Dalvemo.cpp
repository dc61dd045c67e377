// The window's controls and life cycle.
#include "Dalvemo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QRadioButton>
#include <QScreen>
#include <QStyleFactory>
#include <QWindow>
#include <algorithm>
#include <map>
#include <type_traits>
#include <vector>

#include "Dalvemo_Controls.h"
#include "HandlerGuard.h"
#include "ProperCase.h"
#include "TextBox.h"
#include "Twips.h"
#include "components/Components.h"
#include "runtime/CheckValue.h"
#include "runtime/KeyCodes.h"
#include "session/ModGlobal.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kClientWidth = 7380;
constexpr int kLaidOutClientHeight = 4620;
constexpr int kShortOuterHeight = 4995;  // "&Ficha de Control": the price-class frame out of view
constexpr int kTallOuterHeight = 5865;   // "Valorizado": the price-class frame in view
// The outer height that the program asked for, kept so that the client area can follow once the window system
// reports the real frame.
constexpr char kOuterHeightProperty[] = "OuterHeightTwips";
// The window manager's frame (left, top, right and bottom) when it was last looked at.
constexpr char kFrameProperty[] = "FrameMarginsSeen";

void place(QWidget& control, const report_window::ControlEntry& entry) {
  const int dpiX = control.logicalDpiX();
  const int dpiY = control.logicalDpiY();
  control.setGeometry(
      report_window::TwipsToPixels(entry.left, dpiX), report_window::TwipsToPixels(entry.top, dpiY),
      report_window::TwipsToPixels(entry.width, dpiX), report_window::TwipsToPixels(entry.height, dpiY));
}

// The check boxes and option buttons of the layout are as short as 195 twips (13 pixels at 96 dpi), the
// height of the classic indicator; Qt's styles draw a larger one, whose lower edge the box would cut off.
// Their indicators are kept within that height, at any resolution, and drawn by the application's style
// otherwise.
class ClassicIndicators final : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    const int size = QProxyStyle::pixelMetric(metric, option, widget);
    switch (metric) {
      case PM_IndicatorWidth:
      case PM_IndicatorHeight:
      case PM_ExclusiveIndicatorWidth:
      case PM_ExclusiveIndicatorHeight:
        return std::min(
            size, report_window::TwipsToPixels(kShortestButtonTwips, widget ? widget->logicalDpiY() : 96));
      default:
        return size;
    }
  }

  static constexpr int kShortestButtonTwips = 195;
};

// One style for the buttons of every window, alive as long as the application: a widget holds its style by a
// guarded pointer, so a style deleted first leaves no widget pointing at it.
QStyle* buttonStyle() {
  static QPointer<QStyle> style;
  if (!style) {
    style = new ClassicIndicators(QStyleFactory::create(QApplication::style()->name()));
    style->setParent(qApp);
  }
  return style;
}

// The font of every control but the toolbar. The layout was drawn for an 8-point sans serif with narrow
// letters; Liberation Sans (metrics of Arial) at 8 points keeps every caption whole in its room, at any scale
// factor, where the toolkit's default font (DejaVu Sans, wider) cuts several.
QFont windowFont() {
  QFont font(u"Liberation Sans"_s);
  font.setPointSizeF(8);
  return font;
}

QFont toolbarFont() {
  // Qt has no character set to give (the toolbar's is 0, Western).
  QFont font(u"MS Sans Serif"_s);
  font.setPointSizeF(8.25);
  font.setWeight(QFont::Normal);
  return font;
}

QWidget* createControl(const report_window::ControlEntry& entry, QWidget* container) {
  using report_window::ControlKind;
  const QString caption = entry.caption.toString();
  switch (entry.kind) {
    case ControlKind::Toolbar: {
      components::TBarRep* toolbar = components::TBarRep::Create(container);
      toolbar->setFont(toolbarFont());
      return toolbar;
    }
    case ControlKind::Frame: {
      auto* frame = new QGroupBox(caption, container);
      frame->setProperty("Tag", QString());
      return frame;
    }
    case ControlKind::TextBox: {
      auto* box = new QLineEdit(container);
      box->setProperty("Tag", entry.tag.toString());
      report_window::SetTypingLimit(*box, entry.maxLength);
      box->setProperty("DataField", entry.dataField.toString());
      return box;
    }
    case ControlKind::Label: {
      auto* label = new QLabel(caption, container);
      label->setProperty("Tag", QString());
      // A label only names what lies beside it; a press on it belongs to the control it overlaps, or to its
      // frame.
      label->setAttribute(Qt::WA_TransparentForMouseEvents);
      return label;
    }
    case ControlKind::CheckBox: {
      auto* box = new QCheckBox(caption, container);
      box->setProperty("Tag", entry.tag.toString());
      runtime::KeepUserClicksTwoState(*box);
      box->setStyle(buttonStyle());
      return box;
    }
    case ControlKind::OptionButton: {
      auto* option = new QRadioButton(caption, container);
      option->setProperty("Tag", entry.tag.toString());
      option->setChecked(entry.selected);
      option->setStyle(buttonStyle());
      return option;
    }
  }
  return nullptr;
}

// A caption as a screen reader says it: without the access key's marker ("&&" is an ampersand).
QString withoutAccessKey(const QString& caption) {
  QString text;
  text.reserve(caption.size());
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption.at(i) == u'&' && i + 1 < caption.size()) ++i;
    text += caption.at(i);
  }
  return text;
}

QString captionOf(const QWidget& control) {
  if (const auto* frame = qobject_cast<const QGroupBox*>(&control)) return withoutAccessKey(frame->title());
  if (const auto* label = qobject_cast<const QLabel*>(&control)) return withoutAccessKey(label->text());
  if (const auto* button = qobject_cast<const QAbstractButton*>(&control))
    return withoutAccessKey(button->text());
  return {};
}

// Puts the control that lies beneath under the one above, through their containers: the two that are
// siblings are restacked.
void stackBeneath(QWidget* beneath, QWidget* above) {
  for (QWidget* low = beneath; low != nullptr; low = low->parentWidget()) {
    for (QWidget* high = above; high != nullptr; high = high->parentWidget()) {
      if (low->parentWidget() != high->parentWidget()) continue;
      if (low != high) low->stackUnder(high);
      return;
    }
  }
}

// An option group is one stop of the tab order, at its selected option. Qt's auto-exclusive buttons make the
// focused one the group's stop only once one of them has had the focus, and not when code selects another, so
// the stop follows the selection here; with none selected the group's first option in tab order is the stop.
void keepOneTabStop(const std::vector<QRadioButton*>& group) {
  const auto fix = [group] {
    QRadioButton* stop = group.front();
    for (QRadioButton* member : group) {
      if (member->isChecked()) stop = member;
    }
    for (QRadioButton* member : group) {
      const Qt::FocusPolicy policy = member->focusPolicy();
      member->setFocusPolicy(member == stop ? Qt::FocusPolicy(policy | Qt::TabFocus)
                                            : Qt::FocusPolicy(policy & ~Qt::TabFocus));
    }
  };
  for (QRadioButton* member : group) QObject::connect(member, &QRadioButton::toggled, member, fix);
  fix();
}

int frameHeight(const QWidget& window) {
  const QWindow* handle = window.windowHandle();
  const QMargins frame = handle ? handle->frameMargins() : QMargins();
  // The window's outer heights count a title bar and borders. Without a window manager (a bare X server) no
  // frame is reported at all, and before the window is first shown none is known; the offscreen platform
  // reports a thin border and no title bar. In these cases the window takes the frame its heights were chosen
  // for, 375 twips (4995 outer for a client area of 4620), so that at the shorter height the client area is
  // as laid out.
  if (frame.top() > frame.bottom()) return frame.top() + frame.bottom();
  return report_window::TwipsToPixels(kShortOuterHeight - kLaidOutClientHeight, window.logicalDpiY());
}

// Moves the window up as far as needed for its frame to lie within the available area of its screen, and no
// higher than the area's top: a window grown below the screen's edge would hide the controls it grew for. (A
// frame beyond the area's left or right edge is brought in as well.) True when it moved the window.
bool keepOnScreen(QWidget& window) {
  const QScreen* screen = window.screen();
  if (!window.isVisible() || screen == nullptr) return false;
  const QRect area = screen->availableGeometry();
  const QWindow* handle = window.windowHandle();
  const QMargins frame = handle ? handle->frameMargins() : QMargins();
  const QSize outer = window.size().grownBy(frame);
  const QPoint at = window.pos();
  const auto within = [](int from, int length, int areaFrom, int areaLength) {
    return std::max(areaFrom, std::min(from, areaFrom + areaLength - length));
  };
  const QPoint to(within(at.x(), outer.width(), area.x(), area.width()),
                  within(at.y(), outer.height(), area.y(), area.height()));
  if (to == at) return false;
  window.move(to);
  return true;
}

// Whether the frame the window system reports differs from the one seen last; remembers it.
bool frameChanged(QWidget& window) {
  const QWindow* handle = window.windowHandle();
  const QMargins margins = handle ? handle->frameMargins() : QMargins();
  const QRect frame(QPoint(margins.left(), margins.top()), QPoint(margins.right(), margins.bottom()));
  if (window.property(kFrameProperty).toRect() == frame) return false;
  window.setProperty(kFrameProperty, frame);
  return true;
}

bool isShort(const QWidget& window) {
  return window.property(kOuterHeightProperty).toInt() == kShortOuterHeight;
}

// Fixes the window's size to the laid-out client width and to the client height that gives the outer height
// asked for. True when the size changed.
bool fitToOuterHeight(QWidget& window) {
  const QVariant outer = window.property(kOuterHeightProperty);
  if (!outer.isValid()) return false;
  const int dpiY = window.logicalDpiY();
  int height = report_window::TwipsToPixels(outer.toInt(), dpiY) - frameHeight(window);
  // A frame thinner than the one the heights were chosen for (a window manager's title bar is not scaled with
  // the program) would open the short window's client area below its laid-out height, onto the price-class
  // options.
  if (isShort(window)) height = std::min(height, report_window::TwipsToPixels(kLaidOutClientHeight, dpiY));
  const QSize size(report_window::TwipsToPixels(kClientWidth, window.logicalDpiX()), height);
  if (window.minimumSize() == size && window.maximumSize() == size) return false;
  window.setFixedSize(size);
  return true;
}

// Set while the window is being placed after it was shown or grew: a window manager reports the place it gave
// the window only in steps (a frame, a move), and the place is checked again at each until it holds.
constexpr char kPlacingProperty[] = "PlacingOnScreen";

void placeOnScreen(QWidget& window) {
  window.setProperty(kPlacingProperty, keepOnScreen(window));
}

void setOuterHeight(QWidget& window, int twips) {
  window.setProperty(kOuterHeightProperty, twips);
  if (fitToOuterHeight(window) && window.isVisible()) {
    window.setProperty(kPlacingProperty, true);
    placeOnScreen(window);
  }
}

// The unload handler ignores every failure of a step (failures are exceptions derived from std::exception).
template <class Step>
void ignoringFailure(Step step) {
  try {
    step();
  } catch (const std::exception&) {
  }
}

}  // namespace

Dalvemo::Dalvemo(QWidget* parent) : QWidget(parent) {
  TheDalvemo = this;
  createControls();
  connect(TBarRep1, &components::TBarRep::ButtonClick, this, [this](const QString& key) {
    QString Key = key;
    report_window::RunHandler([&] { TBarRep1_ButtonClick(Key); });
  });
  installEventFilter(this);
  for (int index : txtFields.Indexes()) txtFields(index).installEventFilter(this);
  for (int index : OptTipoReporte.Indexes()) {
    OptTipoReporte(index).installEventFilter(this);
    connect(&OptTipoReporte(index), &QRadioButton::clicked, this, [this, index] {
      report_window::RunHandler([&] { OptTipoReporte_Click(static_cast<int16_t>(index)); });
    });
  }
  Frame4->installEventFilter(this);
  report_window::RunHandler([this] { Form_Load(); });
  nameControls();
}

Dalvemo::~Dalvemo() {
  if (TheDalvemo == this) TheDalvemo = nullptr;
}

void Dalvemo::Form_Load() {
  ModGlobal::StartSession();
  QVariant mode = QVariant::fromValue<int16_t>(0);
  components::generalTools().PrepareWindow(*this, mode);
  ModGlobal::DressForm(*this);
  TBarRep1->SetLookupButtonEnabled(false);
  TablaPrincipal = u"V_MA_ARTICULOS"_s;
  OptTipoReporte_MouseDown(0, runtime::mouse::kLeftButton, 0, 0, 0);
  frmCodigo->setTitle(report_window::ArticleCodeTitle(ModGlobal::Cfg(u"NombreArticulos"_s)));
  components::generalTools().ApplyWindowSettings(*this);
  // From 0, not from the array's lower bound: a missing member 0 is an error, as it is in the suite.
  for (int i = 0; i <= OptTipoReporte.UBound(); ++i) {
    if (OptTipoReporte(i).isChecked()) {
      OptTipoReporte_MouseDown(static_cast<int16_t>(i), runtime::mouse::kLeftButton, 0, 0, 0);
      break;
    }
  }
}

void Dalvemo::Form_Unload(int16_t& Cancel) {
  (void)Cancel;  // never set: an unload is never refused
  ignoringFailure([this] { components::generalTools().ReleaseWindow(*this); });
  ignoringFailure([this] { hide(); });
  ignoringFailure([] { TheDalvemo = nullptr; });
  ignoringFailure([] { components::platform().EndProgram(0); });
}

void Dalvemo::OptTipoReporte_MouseDown(int16_t Index, int16_t, int16_t, float, float) {
  setOuterHeight(*this, Index == 0 ? kShortOuterHeight : kTallOuterHeight);
  Frame4->update();
}

// An option chosen by any means (a click, the arrow keys within the group, its access key) sets the height as
// a press does: chosen from the keyboard, "Valorizado" would otherwise leave its price class and VAT out of
// view while they take the focus and the keys.
void Dalvemo::OptTipoReporte_Click(int16_t Index) {
  OptTipoReporte_MouseDown(Index, runtime::mouse::kLeftButton, 0, 0, 0);
}

bool Dalvemo::eventFilter(QObject* watched, QEvent* event) {
  if (watched == this) {
    // The window manager's frame becomes known only after the window is shown: with its first moves, or,
    // where the manager leaves the window where it was, by the time the framed window is painted or
    // activated. The size and the place follow it once the event is handled.
    switch (event->type()) {
      case QEvent::Show:
        frameChanged(*this);
        fitToOuterHeight(*this);
        setProperty(kPlacingProperty, true);
        placeOnScreen(*this);
        break;
      case QEvent::Move:
      case QEvent::Paint:
      case QEvent::WindowActivate:
        if (frameChanged(*this) || property(kPlacingProperty).toBool()) {
          QMetaObject::invokeMethod(
              this,
              [this] {
                fitToOuterHeight(*this);
                placeOnScreen(*this);
              },
              Qt::QueuedConnection);
        }
        break;
      default:
        break;
    }
    return false;
  }
  // In the short window only the price-class frame's upper edge falls inside the client area, its options
  // below it: the edge alone would be a stray line under the additional filters.
  if (watched == Frame4 && event->type() == QEvent::Paint) return isShort(*this);
  for (int index : txtFields.Indexes()) {
    if (watched == &txtFields(index)) {
      bool consumed = false;
      report_window::RunHandler([&] { consumed = routeFieldEvent(txtFields(index), event); });
      return consumed;
    }
  }
  if (event->type() == QEvent::MouseButtonPress) {
    for (int index : OptTipoReporte.Indexes()) {
      if (watched != &OptTipoReporte(index)) continue;
      // Before the option's own handling: a press runs the handler whether or not it ends in a click.
      const auto& press = static_cast<const QMouseEvent&>(*event);
      const QPointF at = press.position();
      report_window::RunHandler([&] {
        OptTipoReporte_MouseDown(static_cast<int16_t>(index), runtime::MouseButtonOf(press.button()),
                                 runtime::ShiftStateOf(press.modifiers()),
                                 report_window::PixelsToTwips(at.x(), logicalDpiX()),
                                 report_window::PixelsToTwips(at.y(), logicalDpiY()));
      });
      break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void Dalvemo::closeEvent(QCloseEvent* event) {
  int16_t Cancel = 0;
  report_window::RunHandler([&] { Form_Unload(Cancel); });
  if (Cancel != 0) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void Dalvemo::createControls() {
  using report_window::ControlEntry;
  setObjectName(u"Dalvemo"_s);
  setWindowTitle(u"Dalvemo"_s);
  // A fixed border: no maximise button, and the size is fixed by the report type.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setOuterHeight(*this, kShortOuterHeight);
  setFont(windowFont());

  std::map<const ControlEntry*, QWidget*> created;
  std::map<QStringView, QWidget*> containers;
  for (const ControlEntry& entry : report_window::DalvemoControls()) {
    QWidget* container = entry.container.isEmpty() ? this : containers.at(entry.container);
    QWidget* control = createControl(entry, container);
    created[&entry] = control;
    tableControls_.push_back(control);
    place(*control, entry);
    if (entry.index < 0) {
      control->setObjectName(entry.name.toString());
      containers[entry.name] = control;
      continue;
    }
    if (txtFields.Name() == entry.name) {
      txtFields.Add(entry.index, static_cast<QLineEdit*>(control));
    } else if (optOrden.Name() == entry.name) {
      optOrden.Add(entry.index, static_cast<QRadioButton*>(control));
    } else if (OptTipoReporte.Name() == entry.name) {
      OptTipoReporte.Add(entry.index, static_cast<QRadioButton*>(control));
    } else if (Label4.Name() == entry.name) {
      Label4.Add(entry.index, static_cast<QLabel*>(control));
    } else if (Label3.Name() == entry.name) {
      Label3.Add(entry.index, static_cast<QLabel*>(control));
    } else if (ChkFiltro.Name() == entry.name) {
      ChkFiltro.Add(entry.index, static_cast<QCheckBox*>(control));
    } else if (OptClPrecio.Name() == entry.name) {
      OptClPrecio.Add(entry.index, static_cast<QRadioButton*>(control));
    }
  }
  const auto take = [&containers](auto*& member, QStringView name) {
    member = static_cast<std::remove_reference_t<decltype(member)>>(containers.at(name));
  };
  take(TBarRep1, u"TBarRep1");
  take(frmCodigo, u"frmCodigo");
  take(Label1, u"Label1");
  take(Label2, u"Label2");
  take(frmOrden, u"frmOrden");
  take(chkorden, u"chkorden");
  take(Frame2, u"Frame2");
  take(frmProveedores, u"frmProveedores");
  take(Label6, u"Label6");
  take(Label5, u"Label5");
  take(Frame5, u"Frame5");
  take(frmRubros, u"frmRubros");
  take(Frame1, u"Frame1");
  take(Frame3, u"Frame3");
  take(Frame4, u"Frame4");
  take(ChkIVA, u"ChkIVA");
  take(ChkFiltroRubro, u"ChkFiltroRubro");
  take(ChkFiltroTipo, u"ChkFiltroTipo");

  for (const report_window::ControlOverlap& overlap : report_window::ControlOverlaps()) {
    stackBeneath(created.at(overlap.beneath), created.at(overlap.above));
  }

  // The window's tab order, and each option group (the options of one frame) as one stop.
  std::vector<const ControlEntry*> byTab;
  for (const ControlEntry& entry : report_window::DalvemoControls()) byTab.push_back(&entry);
  std::sort(byTab.begin(), byTab.end(), [](const auto* a, const auto* b) { return a->tab < b->tab; });
  std::map<QStringView, std::vector<QRadioButton*>> optionGroups;
  QWidget* previous = nullptr;
  for (const ControlEntry* entry : byTab) {
    QWidget* control = created.at(entry);
    if (entry->kind == report_window::ControlKind::OptionButton) {
      optionGroups[entry->container].push_back(static_cast<QRadioButton*>(control));
    }
    // Frames, labels and a toolbar without a focusable part hold a place but take no focus.
    if (control->focusPolicy() == Qt::NoFocus) continue;
    if (previous) setTabOrder(previous, control);
    previous = control;
  }
  for (const auto& [container, group] : optionGroups) keepOneTabStop(group);
}

void Dalvemo::nameControls() {
  using report_window::ControlEntry;
  using report_window::ControlKind;
  const auto controls = report_window::DalvemoControls();
  const auto widgetOf = [&](const ControlEntry& entry) {
    return tableControls_.at(&entry - controls.data());
  };
  for (const ControlEntry& entry : controls) {
    QWidget* control = widgetOf(entry);
    QString name = captionOf(*control);
    switch (entry.kind) {
      case ControlKind::Toolbar:
        name = u"Barra de informes"_s;
        break;
      case ControlKind::Frame:
        // The price-class frame has no caption on screen; its options and the VAT box say what it holds.
        if (name.isEmpty()) name = u"Precio e IVA"_s;
        break;
      case ControlKind::TextBox: {
        // A range box is its frame's caption and the label of its row: "Artículos desde", "Artículos hasta".
        const ControlEntry* rowLabel = nullptr;
        for (const ControlEntry& other : controls) {
          if (other.kind != ControlKind::Label || other.container != entry.container) continue;
          const int middle = entry.top + entry.height / 2;
          if (middle < other.top || middle >= other.top + other.height || other.left >= entry.left) continue;
          if (rowLabel == nullptr || other.left > rowLabel->left) rowLabel = &other;
        }
        name = captionOf(*control->parentWidget());
        if (rowLabel != nullptr) {
          auto* label = static_cast<QLabel*>(widgetOf(*rowLabel));
          label->setBuddy(control);
          QString bound = captionOf(*label);
          if (bound.endsWith(u':')) bound.chop(1);
          name += u' ' + bound.toLower();
        }
        break;
      }
      default:
        break;
    }
    control->setAccessibleName(name);
  }
}
