/*
 * Exercises ModGlobal::DressForm against installed doubles: it puts an icon on a window, has the
 * workstation dress it, sets the style of its named toolbars and lets pending events run. The
 * icon's name comes from the ini double and the style from the global ModGlobal::ToolbarStyle, so
 * both are arranged before the call. Order is checked through the doubles' shared log, and skipped
 * steps through values that must survive. Windows of an MDI type take a shorter path and get only
 * the icon. The parameterized suite at the end runs StartSession first, so that the style comes
 * from start-up instead of from the test.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QMetaObject>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "Printing.h"
#include "runtime/Resources.h"
#include "session/ModGlobal.h"
#include "suite/icons/Icons.h"
#include "support/Doubles.h"

// Windows whose type names are "FRMMDI" in three letter cases; they must stay at global scope, since a
// namespace would become part of the type name.
class FRMMDI : public QWidget {
  Q_OBJECT
};
// Q_OBJECT gives each of these types its own meta-object; without it className() would report
// QWidget for all of them.
class frmMDI : public QWidget {
  Q_OBJECT
};
class FrmMdi : public QWidget {
  Q_OBJECT
};

namespace {

using namespace Qt::StringLiterals;
using doubles::FakeToolbar;
using doubles::InstalledDoubles;

// QIcon has no equality operator, so icons are compared as pixels, rendered at one fixed size and
// converted to one format.
QImage Picture(const QIcon& icon) {
  return icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The null check matters because two icons that both failed to load would yield two null images,
// which compare equal.
bool SameIcon(const QIcon& a, const QString& resource) {
  return !a.isNull() && Picture(a) == Picture(runtime::LoadResPicture(resource, runtime::kResourceIcon));
}

class DressFormTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { suite::icons::initIcons(); }

  // A window shaped like the report window: one toolbar, "TBarRep1", inside a container.
  DressFormTest() {
    // The log identifies the window by this name, as in "DressWindow(Dalvemo)".
    window.setObjectName(u"Dalvemo"_s);
    // The extra level makes the toolbar a grandchild of the window, so a search of direct children
    // alone would miss it.
    auto* frame = new QWidget(&window);
    toolbar = new FakeToolbar(frame);
    toolbar->setObjectName(u"TBarRep1"_s);
    toolbar->style = QVariant(u"untouched"_s);
  }

  // Declared before the window, so the doubles are installed before it is built and outlive it.
  InstalledDoubles d;
  QWidget window;
  // Owned by the window through its parent chain; the fixture must not delete it.
  FakeToolbar* toolbar;
};

TEST_F(DressFormTest, WithoutAnIniEntryTheWindowGetsIconzel) {
  ModGlobal::ToolbarStyle = 1;

  ModGlobal::DressForm(window);

  EXPECT_TRUE(d.log.contains(u"IniReader.ReadValue(Kelvorn.INI, Iconos, IconoDelSistema, ICONZEL)"_s));
  EXPECT_TRUE(SameIcon(window.windowIcon(), u"ICONZEL"_s));
  EXPECT_FALSE(SameIcon(window.windowIcon(), u"CLIENTES"_s)) << "the two icons must differ for this test";
}

TEST_F(DressFormTest, TheIniEntryNamesTheIcon) {
  // The entry is in lower case while the icon is checked as CLIENTES, so the letter case of the
  // entry must not matter.
  d.ini->set(u"Iconos"_s, u"IconoDelSistema"_s, u"clientes"_s);

  ModGlobal::DressForm(window);

  EXPECT_TRUE(SameIcon(window.windowIcon(), u"CLIENTES"_s));
}

// A name of no icon the program holds fails the icon's step, which is skipped: the window keeps the icon it
// had, and the steps after it still run.
TEST_F(DressFormTest, AnUnknownIconLeavesTheIconAsItWasAndTheStyleIsStillSet) {
  for (const QString& name : {u"NOEXISTE"_s, u""_s, u"  "_s}) {
    SCOPED_TRACE(name.toStdString());
    // The window is reused on each pass, so the icon is put back to a known one first.
    window.setWindowIcon(runtime::LoadResPicture(u"STOCK"_s, runtime::kResourceIcon));
    d.ini->set(u"Iconos"_s, u"IconoDelSistema"_s, name);
    ModGlobal::ToolbarStyle = 0;

    ModGlobal::DressForm(window);

    EXPECT_TRUE(SameIcon(window.windowIcon(), u"STOCK"_s));
    EXPECT_EQ(toolbar->style, QVariant(0.0));
  }
}

TEST_F(DressFormTest, DressesTheWindowThenStylesEveryToolbarThenYields) {
  // All three toolbar members, and a fourth widget of another name that must be left alone.
  auto* first = new FakeToolbar(&window);
  first->setObjectName(u"UtilZel1"_s);
  auto* third = new FakeToolbar(&window);
  third->setObjectName(u"Util0011"_s);
  auto* other = new FakeToolbar(&window);
  other->setObjectName(u"TBarRep2"_s);
  ModGlobal::ToolbarStyle = 2;
  bool yielded = false;
  // A queued call runs only when events are processed, so the flag can turn true during DressForm
  // only if DressForm processes them itself.
  QMetaObject::invokeMethod(
      &window, [&] { yielded = true; }, Qt::QueuedConnection);

  ModGlobal::DressForm(window);

  // Being last in the log puts the dressing after the ini read.
  EXPECT_EQ(d.log.last(), u"WorkstationInfo.DressWindow(Dalvemo)"_s);
  EXPECT_EQ(first->style, QVariant(2.0));
  EXPECT_EQ(toolbar->style, QVariant(2.0));
  EXPECT_EQ(third->style, QVariant(2.0));
  EXPECT_EQ(other->style, QVariant());
  EXPECT_TRUE(yielded) << "pending events ran before DressForm returned";
}

// QObject::setProperty with an undeclared name would quietly create a dynamic property, which is
// why the names are checked. TBarRep1 must still get its style after the skipped member.
TEST_F(DressFormTest, AMemberWithoutStyleBarIsSkippedAndGetsNoDynamicProperty) {
  auto* plain = new QWidget(&window);
  plain->setObjectName(u"UtilZel1"_s);
  ModGlobal::ToolbarStyle = 1;

  ModGlobal::DressForm(window);

  EXPECT_FALSE(plain->dynamicPropertyNames().contains("StyleBar"));
  EXPECT_EQ(toolbar->style, QVariant(1.0));
}

TEST_F(DressFormTest, FailingStepsAreSkippedSilently) {
  // Two separate steps fail in the same call, so the style assertion shows that neither failure
  // stops the later steps, and the empty message list that the user is told nothing.
  d.ini->failures.emplace(u"ReadValue"_s, runtime::RuntimeError(53, u"File not found"_s));
  d.workstation->failures.emplace(u"DressWindow"_s, runtime::RuntimeError(5, u"Invalid"_s));
  window.setWindowIcon(runtime::LoadResPicture(u"STOCK"_s, runtime::kResourceIcon));
  ModGlobal::ToolbarStyle = 1;

  ModGlobal::DressForm(window);

  EXPECT_TRUE(SameIcon(window.windowIcon(), u"STOCK"_s)) << "no name read: no icon loaded, the old one stays";
  EXPECT_EQ(toolbar->style, QVariant(1.0));
  EXPECT_TRUE(d.platform->messages.empty());
}

template <class Window>
void ExpectOnlyTheIcon() {
  // A fresh set of doubles for each window type, installed while the fixture's own set still
  // exists; the entry and the log used below belong to this one.
  InstalledDoubles d;
  Window window;
  auto* toolbar = new FakeToolbar(&window);
  toolbar->setObjectName(u"TBarRep1"_s);
  toolbar->style = QVariant(u"untouched"_s);
  d.ini->set(u"Iconos"_s, u"IconoDelSistema"_s, u"CLIENTES"_s);
  ModGlobal::ToolbarStyle = 1;
  bool yielded = false;
  QMetaObject::invokeMethod(
      &window, [&] { yielded = true; }, Qt::QueuedConnection);

  ModGlobal::DressForm(window);

  EXPECT_TRUE(SameIcon(window.windowIcon(), u"CLIENTES"_s));
  // The window has no object name, hence the empty parentheses in the entry looked for.
  EXPECT_FALSE(d.log.contains(u"WorkstationInfo.DressWindow()"_s));
  EXPECT_EQ(toolbar->style, QVariant(u"untouched"_s));
  EXPECT_FALSE(yielded);
  QCoreApplication::processEvents();  // lets the queued call go before its captures do
}

TEST_F(DressFormTest, AnMdiWindowInAnyLetterCaseGetsOnlyItsIcon) {
  {
    // Each trace lives in its own block, so a failure names only the type being tried.
    SCOPED_TRACE("FRMMDI");
    ExpectOnlyTheIcon<FRMMDI>();
  }
  {
    SCOPED_TRACE("frmMDI");
    ExpectOnlyTheIcon<frmMDI>();
  }
  {
    SCOPED_TRACE("FrmMdi");
    ExpectOnlyTheIcon<FrmMdi>();
  }
}

// The toolbar style that start-up read reaches the report window's toolbar as it is.

struct StyleCase {
  // Also becomes the test's name suffix, so it must be unique and hold only letters, digits and
  // underscores.
  const char* tag;
  // Runs after the session is marked connected and before StartSession.
  std::function<void(InstalledDoubles&)> arrange;
  // An invalid QVariant means the toolbar must end up with no style value.
  QVariant expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the tag instead of the raw bytes
// of the struct.
void PrintTo(const StyleCase& c, std::ostream* os) {
  *os << c.tag;
}

class StyleFromStartupTest : public ::testing::TestWithParam<StyleCase> {};

TEST_P(StyleFromStartupTest, SetsStyleBar) {
  const StyleCase& c = GetParam();
  InstalledDoubles d;
  d.session->connected = true;
  c.arrange(d);
  QWidget window;
  auto* toolbar = new FakeToolbar(&window);
  toolbar->setObjectName(u"TBarRep1"_s);

  // Must come before DressForm, since this test never sets ToolbarStyle itself.
  ModGlobal::StartSession();
  ModGlobal::DressForm(window);

  EXPECT_EQ(toolbar->style, c.expected);
  EXPECT_EQ(toolbar->style.isValid(), c.expected.isValid());
}

// An entry of "0" gives style 0, a missing entry gives 1, and a start-up cut short gives no value
// at all.
INSTANTIATE_TEST_SUITE_P(
    DressForm, StyleFromStartupTest,
    ::testing::Values(StyleCase{"FlatToolbarsZero",
                                [](auto& d) { d.ini->set(u"CAJA1|ANA"_s, u"FlatToolbars"_s, u"0"_s); },
                                QVariant(0.0)},
                      StyleCase{"FlatToolbarsMissing", [](auto&) {}, QVariant(1.0)},
                      StyleCase{"StartupEndedBeforeReadingTheIni",
                                [](auto& d) {
                                  d.workstation->failures.emplace(u"FirstIdentity"_s,
                                                                  runtime::RuntimeError(13, u"x"_s));
                                },
                                QVariant()}),
    [](const auto& info) { return std::string(info.param.tag); });

}  // namespace

#include "DressFormTest.moc"
