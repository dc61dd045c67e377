// The report toolbar on its own: its buttons, shortcuts, lookup switch and styles.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <ostream>

#include "suite/toolbar/ReportToolbar.h"
#include "support/Eventually.h"

using namespace Qt::StringLiterals;

namespace {

// A window holding the toolbar and a control that has the focus, as the report window holds it.
class ToolbarTest : public ::testing::Test {
 protected:
  // Both children have host as their parent, so Qt deletes them when the host member is destroyed
  // at the end of each test; the raw pointers below own nothing.
  ToolbarTest() {
    auto* layout = new QVBoxLayout(&host);
    toolbar = new suite::toolbar::ReportToolbar(&host);
    focused = new QCheckBox(u"Otro"_s, &host);
    layout->addWidget(toolbar);
    layout->addWidget(focused);
  }

  // The order matters: a window must be exposed before it can become active, and Qt delivers
  // shortcuts and keyboard focus only in the active window. The last wait leaves the focus on the
  // check box, where the tests send their keys.
  void showActive() {
    host.show();
    ASSERT_TRUE(support::waitForExposed(&host));
    host.activateWindow();
    ASSERT_TRUE(support::waitForActive(&host));
    focused->setFocus();
    ASSERT_TRUE(support::waitFor([this] { return QApplication::focusWidget() == focused; }));
  }

  // Looks the button up by its object name, which is the same text that ButtonClick carries;
  // nullptr when no button has that name.
  QToolButton* button(const QString& key) const { return toolbar->findChild<QToolButton*>(key); }

  QWidget host;
  suite::toolbar::ReportToolbar* toolbar;
  QCheckBox* focused;
};

struct Command {
  const char* tag;
  QString key;
  Qt::Key qtKey;
  short keyCode;  // the Windows key code of the shortcut
  QString toolTip;
  QString picture;  // the button's SVG picture in suite/toolbar/icons
};
// GoogleTest finds this overload by the argument's type and prints the tag instead of the raw
// bytes of the row.
void PrintTo(const Command& row, std::ostream* os) {
  *os << row.tag;
}

class ToolbarButton : public ToolbarTest, public ::testing::WithParamInterface<Command> {};

// Three routes to the same command, checked with running totals of 1, 2 and 3: a route that raised
// the signal twice, or not at all, would fail its own count.
TEST_P(ToolbarButton, RaisesItsKeyOnceForAClickItsShortcutAndHandleKey) {
  const Command& command = GetParam();
  showActive();
  QToolButton* pressed = button(command.key);
  ASSERT_NE(pressed, nullptr);
  EXPECT_EQ(pressed->toolTip(), command.toolTip);
  QSignalSpy clicks(toolbar, &components::TBarRep::ButtonClick);

  QTest::mouseClick(pressed, Qt::LeftButton);
  ASSERT_EQ(clicks.count(), 1);
  EXPECT_EQ(clicks.at(0).at(0).toString(), command.key);

  // The key goes to the check box, not to the toolbar, so it can raise the command only as a
  // shortcut that works across the window.
  QTest::keyClick(focused, command.qtKey);
  ASSERT_EQ(clicks.count(), 2);
  EXPECT_EQ(clicks.at(1).at(0).toString(), command.key);

  toolbar->HandleKey(command.keyCode);
  ASSERT_EQ(clicks.count(), 3);
  EXPECT_EQ(clicks.at(2).at(0).toString(), command.key);
  EXPECT_EQ(QApplication::focusWidget(), focused);  // the toolbar takes no focus
}

// The picture the button draws is its SVG picture drawn at the button's size in the screen's pixels: not
// another picture, and not a smaller one scaled up (this test also runs at scale factor 2).
TEST_P(ToolbarButton, ShowsItsPictureSharpAtTheScreensPixelRatio) {
  QToolButton* shown = button(GetParam().key);
  ASSERT_NE(shown, nullptr);
  const qreal ratio = shown->devicePixelRatioF();
  const int pixels = qRound(shown->iconSize().width() * ratio);
  // QIcon may return a pixmap smaller than requested, so the size check below has to pass before
  // the pixels are compared. An icon 16 wide at ratio 2 must give 32 pixels.
  const QImage drawn = shown->icon().pixmap(shown->iconSize(), ratio).toImage();
  ASSERT_EQ(drawn.size(), QSize(pixels, pixels)) << "at pixel ratio " << ratio;

  QSvgRenderer source(QStringLiteral(DALVEMO_TOOLBAR_PICTURES "/") + GetParam().picture + u".svg"_s);
  ASSERT_TRUE(source.isValid());
  QImage expected(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised memory; without this fill, the pixels the picture leaves
  // uncovered would be random.
  expected.fill(Qt::transparent);
  QPainter painter(&expected);
  painter.setRenderHint(QPainter::Antialiasing);
  source.render(&painter);
  painter.end();
  // Images of different formats never compare equal, so both go to the same one first. The
  // comparison is exact, without tolerance.
  EXPECT_EQ(drawn.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
}

// Each row runs through both ToolbarButton tests. The tag becomes part of the test's name, so it
// must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Toolbar, ToolbarButton,
    ::testing::Values(Command{"Screen", u"PANTALLA"_s, Qt::Key_F5, 116, u"Pantalla (F5)"_s, u"screen"_s},
                      Command{"Printer", u"IMPRESORA"_s, Qt::Key_F6, 117, u"Impresora (F6)"_s, u"printer"_s},
                      Command{"Lookup", u"CONSULTAR"_s, Qt::Key_F3, 114, u"Consultar (F3)"_s, u"lookup"_s},
                      Command{"Close", u"CERRAR"_s, Qt::Key_Escape, 27, u"Cerrar (Esc)"_s, u"close"_s}),
    [](const auto& info) { return std::string(info.param.tag); });

TEST_F(ToolbarTest, ADisabledLookupButtonIgnoresClicksAndKeys) {
  showActive();
  QSignalSpy clicks(toolbar, &components::TBarRep::ButtonClick);
  // setProperty returns true only for a property the class declares, so a misspelt name stops the
  // test here.
  ASSERT_TRUE(toolbar->setProperty("LookupButtonEnabled", false));
  EXPECT_FALSE(toolbar->LookupButtonEnabled());
  EXPECT_FALSE(button(u"CONSULTAR"_s)->isEnabled());
  QTest::mouseClick(button(u"CONSULTAR"_s), Qt::LeftButton);
  QTest::keyClick(focused, Qt::Key_F3);
  // The call goes by name through the meta-object, where the argument type must match. The same
  // call raises the command once the button is enabled again, which shows that the zero below
  // comes from the disabled state.
  QMetaObject::invokeMethod(toolbar, "HandleKey", Q_ARG(short, 114));
  EXPECT_EQ(clicks.count(), 0);

  // The other buttons go on working.
  toolbar->HandleKey(116);
  EXPECT_EQ(clicks.count(), 1);

  ASSERT_TRUE(toolbar->setProperty("LookupButtonEnabled", true));
  QMetaObject::invokeMethod(toolbar, "HandleKey", Q_ARG(short, 114));
  ASSERT_EQ(clicks.count(), 2);
  EXPECT_EQ(clicks.at(1).at(0).toString(), u"CONSULTAR"_s);
}

// 115 and 118 lie just beside the handled codes 114, 116 and 117, so a range check that is one too
// wide would show.
TEST_F(ToolbarTest, OtherKeysReachingTheToolbarDoNothing) {
  QSignalSpy clicks(toolbar, &components::TBarRep::ButtonClick);
  for (short keyCode : {0, 13, 9, 65, 115, 118, -1}) toolbar->HandleKey(keyCode);
  EXPECT_EQ(clicks.count(), 0);
}

struct Style {
  const char* tag;
  QVariant value;
  bool raised;
  Qt::ToolButtonStyle buttonStyle;
};
void PrintTo(const Style& row, std::ostream* os) {
  *os << row.tag;
}

class ToolbarStyle : public ToolbarTest, public ::testing::WithParamInterface<Style> {};

TEST_P(ToolbarStyle, DrawsTheButtonsOfTheStyleAndKeepsTheValue) {
  ASSERT_TRUE(toolbar->setProperty("StyleBar", GetParam().value));
  // The value must come back as it was given: the text "0" stays text, and an empty variant stays
  // empty, although the buttons treat them as a style.
  EXPECT_EQ(toolbar->property("StyleBar"), GetParam().value);
  for (QToolButton* each : toolbar->findChildren<QToolButton*>()) {
    EXPECT_EQ(!each->autoRaise(), GetParam().raised) << each->objectName().toStdString();
    EXPECT_EQ(each->toolButtonStyle(), GetParam().buttonStyle) << each->objectName().toStdString();
  }
}

// Only a value equal to 0 gives raised buttons, and 2 drops the text. Everything else falls back
// to the flat style: 0.5 is not rounded down to 0, and text that is no number does not count as 0.
INSTANTIATE_TEST_SUITE_P(
    Toolbar, ToolbarStyle,
    ::testing::Values(Style{"Classic", QVariant(0.0), true, Qt::ToolButtonTextUnderIcon},
                      Style{"Flat", QVariant(1.0), false, Qt::ToolButtonTextUnderIcon},
                      Style{"IconsOnly", QVariant(2.0), false, Qt::ToolButtonIconOnly},
                      Style{"ClassicAsText", QVariant(u"0"_s), true, Qt::ToolButtonTextUnderIcon},
                      Style{"Empty", QVariant(), false, Qt::ToolButtonTextUnderIcon},
                      Style{"UnknownNumber", QVariant(7), false, Qt::ToolButtonTextUnderIcon},
                      Style{"Fraction", QVariant(0.5), false, Qt::ToolButtonTextUnderIcon},
                      Style{"NotANumber", QVariant(u"plano"_s), false, Qt::ToolButtonTextUnderIcon}),
    [](const auto& info) { return std::string(info.param.tag); });

TEST_F(ToolbarTest, ClassicAndFlatStylesLookDifferent) {
  host.resize(500, 120);
  toolbar->SetStyleBar(0);
  const QImage classic = toolbar->grab().toImage();
  toolbar->SetStyleBar(1);
  const QImage flat = toolbar->grab().toImage();
  EXPECT_EQ(classic.size(), flat.size());
  EXPECT_NE(classic, flat);
}

// A child normally inherits its parent's font, so the change on host would reach a toolbar that
// had not set its own. family() returns the requested name, so the check does not depend on that
// font being installed.
TEST_F(ToolbarTest, KeepsItsOwnFont) {
  QFont other(u"DejaVu Serif"_s, 14);
  host.setFont(other);
  EXPECT_EQ(toolbar->font().family(), u"MS Sans Serif"_s);
  EXPECT_DOUBLE_EQ(toolbar->font().pointSizeF(), 8.25);
  EXPECT_EQ(toolbar->font().weight(), QFont::Normal);
}

}  // namespace
