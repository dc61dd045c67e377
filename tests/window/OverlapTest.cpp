// Where a label or a frame overlaps a text box, a button or the toolbar, the control that takes input lies on
// top and takes the press: real presses through the window at the heart of every overlap that the window's
// own control table has.
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QWindow>

#include "WindowFixture.h"
#include "report_window/Dalvemo_Controls.h"
#include "support/Eventually.h"

using namespace Qt::StringLiterals;
using report_window::ControlKind;
using report_window::ControlOverlap;

namespace window_test {
namespace {

std::string nameOf(const report_window::ControlEntry& control) {
  std::string name = control.name.toString().toStdString();
  if (control.index >= 0) name += "_" + std::to_string(control.index);
  return name;
}

std::string caseName(const ::testing::TestParamInfo<ControlOverlap>& info) {
  return nameOf(*info.param.beneath) + "_under_" + nameOf(*info.param.above);
}

std::vector<ControlOverlap> overBoxes() {
  std::vector<ControlOverlap> boxes;
  for (const ControlOverlap& overlap : report_window::ControlOverlaps()) {
    if (overlap.above->kind == ControlKind::TextBox) boxes.push_back(overlap);
  }
  return boxes;
}

QWidget* widgetOf(Dalvemo& window, const report_window::ControlEntry& control) {
  for (QWidget* widget : window.findChildren<QWidget*>(control.name.toString())) {
    const QVariant index = widget->property("Index");
    if (control.index < 0 ? !index.isValid() : index == control.index) return widget;
  }
  return nullptr;
}

QRect inWindow(Dalvemo& window, const QWidget& control) {
  return QRect(control.mapTo(&window, QPoint(0, 0)), control.size());
}

// Counts the presses that reach a control.
class PressCounter final : public QObject {
 public:
  int presses = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) ++presses;
    return false;
  }
};

class Overlap : public WindowTest, public ::testing::WithParamInterface<ControlOverlap> {
 protected:
  // The middle of the overlap as the window lays it out, in window pixels.
  QPoint heart() {
    QWidget* beneath = widgetOf(*window, *GetParam().beneath);
    QWidget* above = widgetOf(*window, *GetParam().above);
    const QRect both = inWindow(*window, *beneath) & inWindow(*window, *above);
    EXPECT_FALSE(both.isEmpty()) << "the overlap is lost in the conversion to pixels";
    return both.center();
  }
  void press(Qt::MouseButton button, QPoint at) { QTest::mouseClick(window->windowHandle(), button, {}, at); }
};

TEST_P(Overlap, TheControlThatTakesInputIsOnTopAndTakesThePress) {
  open();
  showActive();
  QWidget* above = widgetOf(*window, *GetParam().above);
  ASSERT_NE(above, nullptr);
  const QPoint at = heart();

  QWidget* hit = window->childAt(at);
  EXPECT_TRUE(hit == above || above->isAncestorOf(hit))
      << "drawn on top there: " << (hit ? hit->objectName().toStdString() : std::string("nothing"));

  PressCounter counter;
  above->installEventFilter(&counter);
  press(Qt::LeftButton, at);
  EXPECT_EQ(counter.presses, 1);
  above->removeEventFilter(&counter);
}

class OverlapOnABox : public Overlap {};

TEST_P(OverlapOnABox, ALeftPressFocusesTheBoxAndARightPressOpensItsLookup) {
  open();
  showActive();
  auto* box = qobject_cast<QLineEdit*>(widgetOf(*window, *GetParam().above));
  ASSERT_NE(box, nullptr);
  const QPoint at = heart();

  // Start from another field, so that the press has to move the focus.
  QLineEdit& elsewhere = window->txtFields(box == &window->txtFields(9) ? 8 : 9);
  elsewhere.setFocus();
  ASSERT_EVENTUALLY(elsewhere.hasFocus());

  press(Qt::LeftButton, at);
  EXPECT_EVENTUALLY(box->hasFocus());
  EXPECT_EQ(window->CampoActual, box->property("Index").toInt());
  EXPECT_TRUE(doubles.session->lookups.empty());

  // The description boxes have no lookup table: there the press only records the field.
  window->CampoActual = -1;
  press(Qt::RightButton, at);
  EXPECT_EQ(window->CampoActual, box->property("Index").toInt());
  const QString table = GetParam().above->tag.toString();
  ASSERT_EQ(doubles.session->lookups.size(), table.isEmpty() ? 0u : 1u);
  if (!table.isEmpty()) {
    EXPECT_EQ(doubles.session->lookups[0].table, table);
  }
}

INSTANTIATE_TEST_SUITE_P(, Overlap, ::testing::ValuesIn(report_window::ControlOverlaps()), caseName);
INSTANTIATE_TEST_SUITE_P(, OverlapOnABox, ::testing::ValuesIn(overBoxes()), caseName);

// The overlaps that users met first are among those the table gives.
TEST(Overlaps, IncludeTheLabelsOverTheCodeAndSupplierFromBoxes) {
  const auto overlaps = report_window::ControlOverlaps();
  const auto has = [&](QStringView beneath, QStringView above, int aboveIndex, QRect area) {
    return std::any_of(overlaps.begin(), overlaps.end(), [&](const ControlOverlap& o) {
      return o.beneath->name == beneath && o.above->name == above && o.above->index == aboveIndex &&
             o.area == area;
    });
  };
  // Window twips: the frames lie at 720 and 1320, their boxes 240 below.
  EXPECT_TRUE(has(u"Label1", u"txtFields", 0, QRect(720, 960, 975, 255)));
  EXPECT_TRUE(has(u"Label5", u"txtFields", 4, QRect(720, 1560, 615, 255)));
  for (const ControlOverlap& o : overlaps) {
    EXPECT_FALSE(report_window::TakesInput(o.beneath->kind));
    EXPECT_TRUE(report_window::TakesInput(o.above->kind));
  }
}

}  // namespace
}  // namespace window_test
