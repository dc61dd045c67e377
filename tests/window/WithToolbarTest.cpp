// The report window with the real toolbar: its shortcuts reach the toolbar exactly once wherever the focus
// is.
#include <QCheckBox>
#include <QSignalSpy>

#include "WindowFixture.h"
#include "suite/toolbar/ReportToolbar.h"
#include "support/Eventually.h"

using namespace Qt::StringLiterals;

namespace window_test {
namespace {

class WithToolbar : public WindowTest {
 protected:
  WithToolbar() {
    components::TBarRep::SetFactory(
        [](QWidget* parent) { return new suite::toolbar::ReportToolbar(parent); });
  }
};

TEST_F(WithToolbar, AShortcutRaisesItsCommandOnceFromAFieldAndFromAnyOtherControl) {
  open();
  showActive();
  QSignalSpy clicks(window->TBarRep1, &components::TBarRep::ButtonClick);

  window->txtFields(2).setFocus();  // category: has a lookup table, so the lookup button is on
  ASSERT_TRUE(support::focusReaches(&window->txtFields(2)));
  ASSERT_TRUE(window->TBarRep1->LookupButtonEnabled());
  QTest::keyClick(&window->txtFields(2), Qt::Key_F3);
  ASSERT_EQ(clicks.count(), 1);
  EXPECT_EQ(clicks.at(0).at(0).toString(), u"CONSULTAR"_s);

  window->ChkFiltro(0).setFocus();
  ASSERT_TRUE(support::focusReaches(&window->ChkFiltro(0)));
  QTest::keyClick(&window->ChkFiltro(0), Qt::Key_F3);
  ASSERT_EQ(clicks.count(), 2);
  EXPECT_EQ(clicks.at(1).at(0).toString(), u"CONSULTAR"_s);

  // A description field has no lookup table: the lookup button is off and its key does nothing.
  window->txtFields(8).setFocus();
  ASSERT_TRUE(support::focusReaches(&window->txtFields(8)));
  EXPECT_FALSE(window->TBarRep1->LookupButtonEnabled());
  QTest::keyClick(&window->txtFields(8), Qt::Key_F3);
  EXPECT_EQ(clicks.count(), 2);
}

TEST_F(WithToolbar, TheToolbarsCloseButtonEndsTheProgramLikeTheCloseBox) {
  open();
  show();
  doubles.log.clear();
  auto* close = window->TBarRep1->findChild<QWidget*>(u"CERRAR"_s);
  ASSERT_NE(close, nullptr);
  QTest::mouseClick(close, Qt::LeftButton);
  EXPECT_EQ(doubles.log,
            QStringList({u"GeneralTools.ReleaseWindow(Dalvemo)"_s, u"Platform.EndProgram(0)"_s}));
  EXPECT_FALSE(window->isVisible());
}

}  // namespace
}  // namespace window_test
