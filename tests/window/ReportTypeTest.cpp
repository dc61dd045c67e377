// The report type chosen by any means: the window's height, the price-class frame in and out of view, and the
// window kept on its screen when it grows. (What a window manager's frame changes is seen in the desktop
// test, tests/app.)
#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QScreen>

#include "WindowFixture.h"
#include "support/Eventually.h"

using namespace Qt::StringLiterals;

namespace window_test {
namespace {

class ReportType : public WindowTest {
 protected:
  void SetUp() override {
    open();
    showActive();
  }

  QRadioButton& ficha() { return window->OptTipoReporte(0); }
  QRadioButton& valorizado() { return window->OptTipoReporte(1); }

  // The window's size after a real click on the option, as a user makes it.
  QSize clicked(QRadioButton& option) {
    QTest::mouseClick(&option, Qt::LeftButton, {}, QPoint(8, option.height() / 2));
    EXPECT_TRUE(option.isChecked());
    return window->size();
  }

  // Whether the price-class frame, its options and the VAT box lie wholly inside the client area.
  bool priceFrameInView() {
    const QRect client = window->rect();
    if (!client.contains(window->Frame4->geometry())) return false;
    for (QWidget* member :
         {static_cast<QWidget*>(window->ChkIVA), static_cast<QWidget*>(&window->OptClPrecio(1))}) {
      if (!client.contains(QRect(member->mapTo(window.get(), QPoint()), member->size()))) return false;
    }
    return true;
  }
};

TEST_F(ReportType, ChosenWithTheKeysSetsTheHeightAsAClickDoes) {
  const QSize tall = clicked(valorizado());
  const QSize low = clicked(ficha());
  ASSERT_GT(tall.height(), low.height());
  ASSERT_FALSE(priceFrameInView());

  // The arrow keys within the group: down to "Valorizado", up to "&Ficha de Control".
  ficha().setFocus();
  ASSERT_TRUE(support::focusReaches(&ficha()));
  QTest::keyClick(&ficha(), Qt::Key_Down);
  ASSERT_EVENTUALLY(valorizado().isChecked());
  EXPECT_EQ(window->size(), tall);
  EXPECT_TRUE(priceFrameInView());
  // Tab from the option group reaches controls the user sees: the price class is in view.
  EXPECT_TRUE(window->OptClPrecio(1).visibleRegion().boundingRect().size() == window->OptClPrecio(1).size());

  QTest::keyClick(&valorizado(), Qt::Key_Up);
  ASSERT_EVENTUALLY(ficha().isChecked());
  EXPECT_EQ(window->size(), low);
  EXPECT_FALSE(priceFrameInView());

  // The access key of "&Ficha de Control" from a criteria field, after "Valorizado" was chosen.
  QTest::keyClick(&ficha(), Qt::Key_Down);
  ASSERT_EVENTUALLY(window->size() == tall);
  window->txtFields(0).setFocus();
  ASSERT_TRUE(support::focusReaches(&window->txtFields(0)));
  QTest::keyClick(window.get(), Qt::Key_F, Qt::AltModifier);
  ASSERT_EVENTUALLY(ficha().isChecked());
  ASSERT_EVENTUALLY(window->size() == low);
}

// Near the bottom of its screen the window grows upwards, as far as the screen's top where it cannot fit.
TEST_F(ReportType, TheGrownWindowStaysWithinItsScreen) {
  const QRect area = window->screen()->availableGeometry();
  window->move(area.left() + 10, area.bottom() - window->frameGeometry().height() - 5);
  ASSERT_EVENTUALLY(window->frameGeometry().bottom() <= area.bottom());

  (void)clicked(valorizado());

  const QRect frame = window->frameGeometry();
  EXPECT_GE(frame.top(), area.top());
  if (frame.height() <= area.height()) {
    EXPECT_LE(frame.bottom(), area.bottom()) << "frame " << frame.top() << ".." << frame.bottom()
                                             << ", screen " << area.top() << ".." << area.bottom();
  } else {
    EXPECT_EQ(frame.top(), area.top()) << "taller than the screen: at its top";
  }
  // Moved up only, unless it is wider than the screen too (at scale factor 2 on the offscreen platform's
  // 800×600): then at the screen's left edge.
  EXPECT_EQ(frame.left(), frame.width() <= area.width() ? area.left() + 10 : area.left());
}

}  // namespace
}  // namespace window_test
