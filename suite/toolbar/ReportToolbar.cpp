#include "ReportToolbar.h"

#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QPixmap>
#include <QShortcut>
#include <QToolButton>

#include "runtime/KeyCodes.h"

using namespace Qt::StringLiterals;

namespace suite::toolbar {

namespace {

constexpr int kDefaultStyle = 1;
constexpr int kIconSize = 20;

// Each picture is bundled at the button's icon size and at twice it, rendered when the program was built.
// Only the one the screen's pixel ratio needs is decoded: each picture costs the start-up time, and a small PNG
// file costs less to decode than its SVG original costs to draw.
QIcon iconNamed(const QString& name) {
  const int scale = qGuiApp && qGuiApp->devicePixelRatio() > 1.0 ? 2 : 1;
  QPixmap picture(u":/toolbar/"_s + name + u'/' + QString::number(scale * kIconSize) + u".png"_s, "PNG");
  picture.setDevicePixelRatio(scale);
  return QIcon(picture);
}

QString keyName(short keyCode) {
  return QKeySequence(runtime::QtKeyOf(keyCode)).toString(QKeySequence::NativeText);
}

}  // namespace

ReportToolbar::ReportToolbar(QWidget* parent) : components::TBarRep(parent) {
  // The toolbar's own font, whatever the window's is.
  QFont font(u"MS Sans Serif"_s);
  font.setPointSizeF(8.25);
  font.setWeight(QFont::Normal);
  setFont(font);
  setAutoFillBackground(true);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 1, 2, 1);
  layout->setSpacing(1);
  addButton(u"PANTALLA"_s, u"Pantalla"_s, u"screen"_s, kScreenKey);
  addButton(u"IMPRESORA"_s, u"Impresora"_s, u"printer"_s, kPrinterKey);
  lookup_ = addButton(u"CONSULTAR"_s, u"Consultar"_s, u"lookup"_s, kLookupKey);
  auto* separator = new QFrame(this);
  separator->setFrameShape(QFrame::VLine);
  separator->setFrameShadow(QFrame::Sunken);
  layout->addWidget(separator);
  addButton(u"CERRAR"_s, u"Cerrar"_s, u"close"_s, kCloseKey);
  layout->addStretch();
  SetStyleBar(QVariant());
}

QToolButton* ReportToolbar::addButton(const QString& key, const QString& caption, const QString& iconName,
                                      short keyCode) {
  auto* button = new QToolButton(this);
  button->setObjectName(key);
  button->setText(caption);
  button->setToolTip(caption + u" ("_s + keyName(keyCode) + u')');
  button->setIcon(iconNamed(iconName));
  button->setIconSize(QSize(kIconSize, kIconSize));
  // A toolbar takes no focus: the window's fields keep it while the user runs a command.
  button->setFocusPolicy(Qt::NoFocus);
  connect(button, &QToolButton::clicked, this, [this, key] { emit ButtonClick(key); });
  // Where the focus is on a field, the field takes the key itself and hands it to HandleKey.
  auto* shortcut = new QShortcut(QKeySequence(runtime::QtKeyOf(keyCode)), this);
  shortcut->setContext(Qt::WindowShortcut);
  connect(shortcut, &QShortcut::activated, button, [button] {
    if (button->isEnabled()) button->click();
  });
  layout()->addWidget(button);
  buttons_.push_back({button, keyCode});
  return button;
}

bool ReportToolbar::LookupButtonEnabled() const {
  return lookup_->isEnabled();
}

void ReportToolbar::SetLookupButtonEnabled(bool enabled) {
  lookup_->setEnabled(enabled);
}

QVariant ReportToolbar::StyleBar() const {
  return style_;
}

int ReportToolbar::drawnStyle(const QVariant& style) {
  bool ok = false;
  const double number = style.toDouble(&ok);
  if (!ok || (number != 0 && number != 1 && number != 2)) return kDefaultStyle;
  return static_cast<int>(number);
}

void ReportToolbar::SetStyleBar(const QVariant& style) {
  style_ = style;
  const int drawn = drawnStyle(style);
  for (const Button& entry : buttons_) {
    entry.button->setAutoRaise(drawn != 0);
    entry.button->setToolButtonStyle(drawn == 2 ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextUnderIcon);
  }
}

void ReportToolbar::HandleKey(short keyCode) {
  for (const Button& entry : buttons_) {
    if (entry.keyCode != keyCode) continue;
    if (entry.button->isEnabled()) entry.button->click();
    return;
  }
}

}  // namespace suite::toolbar
