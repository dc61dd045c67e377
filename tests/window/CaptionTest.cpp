// Every caption of the window whole in its room, measured with the font in use, at whatever scale factor the
// test runs (CTest runs it at 1 and at 2): a label's text before the control drawn over it, a frame's title
// above its controls, a button's text beside its indicator, and every indicator inside its button.
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <cmath>

#include "WindowFixture.h"
#include "report_window/Dalvemo_Controls.h"

using namespace Qt::StringLiterals;
using report_window::ControlEntry;
using report_window::ControlKind;

namespace window_test {
namespace {

// A label's text keeps this far from a control drawn over it, so that the two do not touch.
constexpr int kClearance = 2;

QString withoutAccessKey(const QString& caption) {
  QString text;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption.at(i) == u'&' && i + 1 < caption.size()) ++i;
    text += caption.at(i);
  }
  return text;
}

std::vector<const ControlEntry*> captioned() {
  std::vector<const ControlEntry*> controls;
  for (const ControlEntry& entry : report_window::DalvemoControls()) {
    if (!entry.caption.isEmpty()) controls.push_back(&entry);
  }
  return controls;
}

QWidget* widgetOf(QWidget& window, const ControlEntry& control) {
  for (QWidget* widget : window.findChildren<QWidget*>(control.name.toString())) {
    const QVariant index = widget->property("Index");
    if (control.index < 0 ? !index.isValid() : index == control.index) return widget;
  }
  return nullptr;
}

struct Measure {
  QString text;
  QRectF needed;  // where the text is drawn, at its full size
  QRectF room;    // where it can be seen
};

Measure ofLabel(QWidget& window, const ControlEntry& entry, QLabel& label) {
  const QFontMetricsF metrics(label.font());
  Measure m{label.text(), {}, QRectF(label.rect())};
  m.needed =
      QRectF(0, (label.height() - metrics.height()) / 2, metrics.horizontalAdvance(m.text), metrics.height());
  // Controls drawn over the label end its room, a little before them.
  for (const report_window::ControlOverlap& overlap : report_window::ControlOverlaps()) {
    if (overlap.beneath != &entry) continue;
    const QWidget* above = widgetOf(window, *overlap.above);
    const QRect over(label.mapFrom(&window, above->mapTo(&window, QPoint(0, 0))), above->size());
    m.room.setRight(std::min(m.room.right(), over.left() - kClearance - 0.0));
  }
  return m;
}

Measure ofFrame(QGroupBox& frame) {
  QStyleOptionGroupBox option;
  option.initFrom(&frame);
  option.text = frame.title();
  option.textAlignment = frame.alignment();
  option.lineWidth = 1;
  option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  const QRect label =
      frame.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &frame);
  const QFontMetricsF metrics(frame.font());
  const QString text = withoutAccessKey(frame.title());
  Measure m{text, QRectF(label.topLeft(), QSizeF(metrics.horizontalAdvance(text), metrics.height())), {}};
  // Above the frame's first row of controls.
  int top = frame.height();
  for (const QWidget* child : frame.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    top = std::min(top, child->y());
  }
  m.room = QRectF(0, 0, frame.width(), top);
  return m;
}

Measure ofButton(QAbstractButton& button, bool isCheckBox) {
  QStyleOptionButton option;
  option.initFrom(&button);
  option.text = button.text();
  const QRect contents = button.style()->subElementRect(
      isCheckBox ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, &button);
  const QFontMetricsF metrics(button.font());
  const QString text = withoutAccessKey(button.text());
  return {text,
          QRectF(contents.left(), contents.top() + (contents.height() - metrics.height()) / 2,
                 metrics.horizontalAdvance(text), metrics.height()),
          QRectF(contents & button.rect())};
}

// Within a hundredth of a pixel: the measures are fractions of a pixel at any scale factor.
bool fits(const QRectF& needed, const QRectF& room) {
  constexpr double slack = 0.01;
  return needed.left() >= room.left() - slack && needed.top() >= room.top() - slack &&
         needed.right() <= room.right() + slack && needed.bottom() <= room.bottom() + slack;
}

std::string describe(const QRectF& r) {
  return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

class Caption : public WindowTest, public ::testing::WithParamInterface<const ControlEntry*> {};

TEST_P(Caption, IsWholeInItsRoom) {
  const ControlEntry& entry = *GetParam();
  open();
  show();
  QWidget* control = widgetOf(*window, entry);
  ASSERT_NE(control, nullptr);

  Measure m;
  switch (entry.kind) {
    case ControlKind::Label:
      m = ofLabel(*window, entry, *qobject_cast<QLabel*>(control));
      break;
    case ControlKind::Frame:
      m = ofFrame(*qobject_cast<QGroupBox*>(control));
      break;
    case ControlKind::CheckBox:
    case ControlKind::OptionButton: {
      auto* button = qobject_cast<QAbstractButton*>(control);
      const bool isCheckBox = entry.kind == ControlKind::CheckBox;
      m = ofButton(*button, isCheckBox);
      QStyleOptionButton option;
      option.initFrom(button);
      const QRect indicator = button->style()->subElementRect(
          isCheckBox ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &option, button);
      EXPECT_TRUE(button->rect().contains(indicator))
          << "the indicator at " << describe(indicator) << " is cut by the button, "
          << describe(button->rect());
      break;
    }
    default:
      FAIL() << "no caption expected on this kind of control";
  }
  EXPECT_TRUE(fits(m.needed, m.room))
      << "\"" << m.text.toStdString() << "\" needs " << describe(m.needed) << ", has " << describe(m.room)
      << " in " << QFontInfo(control->font()).family().toStdString() << " " << control->font().pointSizeF()
      << " pt at scale " << control->devicePixelRatioF();
}

INSTANTIATE_TEST_SUITE_P(, Caption, ::testing::ValuesIn(captioned()), [](const auto& info) {
  std::string name = info.param->name.toString().toStdString();
  if (info.param->index >= 0) name += "_" + std::to_string(info.param->index);
  return name;
});

TEST_F(WindowTest, TheCaptionsFontIsInstalled) {
  open();
  // Without the font package, fontconfig substitutes another font and the measures above mean little.
  EXPECT_EQ(QFontInfo(window->frmCodigo->font()).family(), u"Liberation Sans"_s)
      << "install fonts-liberation2 (scripts/install-deps.sh)";
  EXPECT_EQ(QFontInfo(window->TBarRep1->font()).family() == u"Liberation Sans"_s,
            window->TBarRep1->font().family() == u"Liberation Sans"_s)
      << "the toolbar keeps a font of its own";
  EXPECT_EQ(window->TBarRep1->font().family(), u"MS Sans Serif"_s);
}

}  // namespace
}  // namespace window_test
