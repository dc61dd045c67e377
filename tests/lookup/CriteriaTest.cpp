// The criteria fields of the real window: focus, mouse and keys through its event filter, with the toolbar,
// the data session and the field tools as recording doubles, and once with our own field tools.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QShortcut>
#include <map>
#include <vector>

#include "catalog/Def_QConsulta.h"
#include "runtime/KeyCodes.h"
#include "suite/utility/FieldTools.h"
#include "support/Eventually.h"
#include "window/WindowFixture.h"

namespace {

namespace keys = runtime::keys;

// Field tools that record what reaches them and replace the codes that a test names.
class ScriptedFieldTools final : public components::FieldTools {
 public:
  // Codes are stored as they arrive, before any replacement. What the toolbar records is the code
  // after the replacement, so comparing the two lists shows what the field tools changed.
  std::vector<int16_t> keyDowns;
  std::vector<int16_t> keyPresses;
  std::vector<QLineEdit*> keyPressBoxes;
  // A code without an entry passes through unchanged, and an entry of 0 swallows the key. Both
  // maps start empty, so by default this double only records.
  std::map<int16_t, int16_t> keyReplacements;
  std::map<int16_t, int16_t> charReplacements;

  int32_t IndexOfField(const QString&, const runtime::ControlArrayBase&, const QVariant&) override {
    return -1;
  }
  // The code is an in-out argument: whatever it holds on return is what the window goes on with.
  // It is recorded first, so keyDowns keeps 'Q' even when the map turns it into 'W'.
  void TranslateKeyDown(int16_t& keyCode) override {
    keyDowns.push_back(keyCode);
    if (auto it = keyReplacements.find(keyCode); it != keyReplacements.end()) keyCode = it->second;
  }
  void FilterKeyPress(QLineEdit& textBox, int16_t& keyAscii) override {
    keyPresses.push_back(keyAscii);
    keyPressBoxes.push_back(&textBox);
    if (auto it = charReplacements.find(keyAscii); it != charReplacements.end()) keyAscii = it->second;
  }
};

// The window fixture with the recording field tools installed in place of real ones. The tests act
// on the real boxes and then read what reached the tools, the toolbar and the session.
class CriteriaTest : public window_test::WindowTest {
 protected:
  // The raw pointer is taken before the ownership moves into the shared slot, as owned is empty
  // after the move. The constructor runs before a test calls open(), so the window finds these
  // tools from its first key on.
  CriteriaTest() {
    auto owned = std::make_unique<ScriptedFieldTools>();
    tools = owned.get();
    components::Shared<components::FieldTools>::Install(std::move(owned));
  }

  Dalvemo& openShown() {
    open();
    showActive();
    return *window;
  }
  // The cast is unchecked: it relies on the fixture having given the window a FakeToolbar.
  doubles::FakeToolbar& toolbar() const { return static_cast<doubles::FakeToolbar&>(*window->TBarRep1); }
  QLineEdit& field(int index) const { return window->txtFields(index); }
  // Focus may arrive only after events are handled, hence the wait. A failed assertion here leaves
  // this helper only; the test that called it is marked as failed but goes on.
  void focus(int index) {
    field(index).setFocus(Qt::OtherFocusReason);
    ASSERT_EVENTUALLY(field(index).hasFocus());
  }
  // The user's choice in the lookup dialog.
  void dialogAnswers(std::function<void(QString& table, QString& key)> choice) {
    // The function is kept and runs later, inside the lookup. It answers through its two
    // references: an emptied table means that the user cancelled, otherwise the key is the pick.
    doubles.session->lookupChoice = std::move(choice);
  }

  // Not owned: the shared slot holds the object.
  ScriptedFieldTools* tools = nullptr;
};

// ---- focus and the lookup button -------------------------------------------------------------------------

TEST_F(CriteriaTest, TabbingThroughTheFieldsSwitchesTheLookupButtonAndRecordsEachField) {
  Dalvemo& w = openShown();
  focus(0);
  EXPECT_TRUE(toolbar().lookupEnabled);
  // The fields in tab order; only the description fields (8, 9) have no lookup table.
  const std::pair<int, bool> stops[] = {{1, true}, {4, true}, {5, true}, {8, false}, {9, false},
                                        {2, true}, {3, true}, {6, true}, {7, true}};
  for (const auto& [stop, lookup] : stops) {
    const int index = stop;  // a structured binding cannot be captured by the wait's lambda before clang 16
    SCOPED_TRACE(index);
    // The key goes to whichever widget has the focus, so each step starts where the one before
    // ended. A wrong stop therefore shows at once and not only at the end of the round.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EVENTUALLY(field(index).hasFocus());
    EXPECT_EQ(toolbar().lookupEnabled, lookup);
    EXPECT_EQ(w.CampoActual, index);
  }
  // Every Tab reached the field tools and the toolbar once, and was then the box's to move the focus.
  EXPECT_EQ(tools->keyDowns, std::vector<int16_t>(9, keys::kTab));
  EXPECT_EQ(toolbar().keys, std::vector<short>(9, keys::kTab));
}

TEST_F(CriteriaTest, ATagOfSpacesIsNoLookupTable) {
  Dalvemo& w = openShown();
  field(5).setProperty("Tag", QStringLiteral("   "));
  // Field 4 comes first so that the lookup button is on. Only then does the check after focus(5)
  // show that the blank tag switched it off, and not that it had never been on.
  focus(4);
  ASSERT_TRUE(toolbar().lookupEnabled);
  focus(5);
  EXPECT_FALSE(toolbar().lookupEnabled);

  // Both ways to a lookup are tried, the right button and the toolbar. Each must end before the
  // session is asked, and without a lookup there is no Enter to move the focus either.
  QTest::mouseClick(&field(5), Qt::RightButton);
  toolbar().press(QStringLiteral("CONSULTAR"));
  EXPECT_EQ(w.CampoActual, 5);
  EXPECT_TRUE(doubles.session->lookups.empty());
  EXPECT_TRUE(tools->keyDowns.empty()) << "no Enter is simulated";
}

// ---- the lookup
// --------------------------------------------------------------------------------------------

TEST_F(CriteriaTest, ARightClickOnTheCategoryFromFieldLooksItUpAndSimulatesEnter) {
  Dalvemo& w = openShown();
  focus(0);
  // The spaces around the key are there to be trimmed: the box must show "07".
  dialogAnswers([](QString&, QString& key) { key = QStringLiteral("  07 "); });

  QTest::mouseClick(&field(2), Qt::RightButton);

  // A fatal check, because the next line takes the first element.
  ASSERT_EQ(doubles.session->lookups.size(), 1u);
  const auto& lookup = doubles.session->lookups[0];
  EXPECT_EQ(lookup.table, QStringLiteral("V_TA_RUBROS"));
  EXPECT_EQ(lookup.mode, 0);
  EXPECT_EQ(lookup.key, QStringLiteral("IDRUBRO"));
  EXPECT_EQ(lookup.extra, QString());
  EXPECT_EQ(lookup.description, QStringLiteral("DESCRIPCION"));
  EXPECT_FALSE(lookup.initialSearchGiven);
  EXPECT_EQ(field(2).text(), QStringLiteral("07"));
  EXPECT_EQ(w.CampoActual, 2);
  EXPECT_EQ(tools->keyDowns, std::vector<int16_t>{keys::kReturn});
  // The simulated Enter takes the path of a typed key: first the field tools, which have no
  // replacement for it here, then the toolbar with the code that they left.
  EXPECT_EQ(toolbar().keys, std::vector<short>{keys::kReturn});
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the right button opens no context menu";
}

// One way for the dialog to end and the text that the field must show afterwards.
struct Answer {
  const char* name;
  std::function<void(QString& table, QString& key)> choice;
  QString shown;  // the field's text afterwards; it held "AB" before
};

class DialogAnswer : public CriteriaTest, public ::testing::WithParamInterface<Answer> {};

TEST_P(DialogAnswer, DecidesTheFieldsTextAndEnterFollowsAlways) {
  openShown();
  // The old text makes the two kinds of ending tell apart: a cancel leaves "AB", while an empty
  // pick replaces it with nothing.
  field(6).setText(QStringLiteral("AB"));
  dialogAnswers(GetParam().choice);
  QTest::mouseClick(&field(6), Qt::RightButton);
  EXPECT_EQ(doubles.session->lookups.size(), 1u);
  EXPECT_EQ(field(6).text(), GetParam().shown);
  // Enter follows a cancel as much as a pick, so the focus moves on in both cases.
  EXPECT_EQ(tools->keyDowns, std::vector<int16_t>{keys::kReturn});
}

INSTANTIATE_TEST_SUITE_P(
    , DialogAnswer,
    ::testing::Values(
        Answer{"Cancelled", [](QString& table, QString&) { table.clear(); }, QStringLiteral("AB")},
        Answer{"CancelledWithAKeyLeft",
               [](QString& table, QString& key) {
                 // The emptied table alone decides that this is a cancel. The key left behind must
                 // not reach the field.
                 table.clear();
                 key = QStringLiteral("ZZ");
               },
               QStringLiteral("AB")},
        Answer{"EmptyKey", [](QString&, QString& key) { key.clear(); }, QString()},
        Answer{"KeyOfSpaces", [](QString&, QString& key) { key = QStringLiteral("   "); }, QString()},
        Answer{"TableChangedKeyKept",
               [](QString& table, QString& key) {
                 // A table name that is changed but not empty is still a pick, so the key is taken
                 // and trimmed from "A1 " to "A1".
                 table = QStringLiteral("X");
                 key = QStringLiteral("A1 ");
               },
               QStringLiteral("A1")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CriteriaTest, LeftAndMiddleClicksOnlyRecordTheField) {
  Dalvemo& w = openShown();
  // One field with a lookup table (3) and one without (9): for these buttons the tag makes no
  // difference.
  const std::pair<Qt::MouseButton, int> clicks[] = {{Qt::LeftButton, 3}, {Qt::MiddleButton, 9}};
  for (const auto& [button, index] : clicks) {
    QTest::mouseClick(&field(index), button);
    EXPECT_EQ(w.CampoActual, index);
  }
  EXPECT_TRUE(doubles.session->lookups.empty());
  EXPECT_TRUE(tools->keyDowns.empty());
}

TEST_F(CriteriaTest, TheToolbarsLookupBeforeAnyFocusOrClickUsesTheArticleCodeFromField) {
  Dalvemo& w = open();  // not shown: no field has had the focus
  dialogAnswers([](QString&, QString& key) { key = QStringLiteral("A-100"); });
  toolbar().press(QStringLiteral("CONSULTAR"));

  QString description, key, extra;
  // The expected columns are asked of the catalogue itself, so this test checks that the window
  // passes them on and not what they are.
  Def_QConsulta::LookupColumns(QStringLiteral("V_MA_ARTICULOS"), description, key, extra);
  ASSERT_EQ(doubles.session->lookups.size(), 1u);
  const auto& lookup = doubles.session->lookups[0];
  EXPECT_EQ(lookup.table, QStringLiteral("V_MA_ARTICULOS"));
  EXPECT_EQ(lookup.key, key);
  EXPECT_EQ(lookup.extra, extra);
  EXPECT_EQ(lookup.description, description);
  EXPECT_EQ(w.txtFields(0).text(), QStringLiteral("A-100"));
  EXPECT_EQ(w.CampoActual, 0);
}

TEST_F(CriteriaTest, TheToolbarsLookupAppliesToTheFieldClickedLast) {
  openShown();
  // Field 4 has the focus first, so a lookup that kept to the earlier field would ask for another
  // table than that of field 7.
  focus(4);
  QTest::mouseClick(&field(7), Qt::LeftButton);
  toolbar().press(QStringLiteral("CONSULTAR"));
  ASSERT_EQ(doubles.session->lookups.size(), 1u);
  EXPECT_EQ(doubles.session->lookups[0].table, QStringLiteral("V_TA_TIPOARTICULO"));
}

// ---- keys through the field tools
// --------------------------------------------------------------------------

TEST_F(CriteriaTest, WhatTheFieldToolsLeaveIsWhatTheBoxTypes) {
  openShown();
  focus(8);
  // The first map is keyed by key codes, which are upper case for letters, the second by the
  // characters typed. That is why 'X' and 'Q' stand beside 'a' and 'd'.
  tools->keyReplacements = {{'X', 0}, {'Q', 'W'}};
  tools->charReplacements = {{'a', 'B'}, {'d', 0}};

  // Traced key by key: x becomes 0 at key down and never reaches the character step; a passes and
  // its character turns into B; q becomes W and types w; d passes, but its character is dropped; c
  // is left alone. The result is "Bwc".
  QTest::keyClicks(&field(8), QStringLiteral("xaqdc"));

  EXPECT_EQ(field(8).text(), QStringLiteral("Bwc"));
  // The toolbar hears each key once, as the field tools left it; a swallowed key types nothing.
  EXPECT_EQ(toolbar().keys, (std::vector<short>{0, 'A', 'W', 'D', 'C'}));
  EXPECT_EQ(tools->keyDowns, (std::vector<int16_t>{'X', 'A', 'Q', 'D', 'C'}));
  EXPECT_EQ(tools->keyPresses, (std::vector<int16_t>{'a', 'w', 'd', 'c'}));
  // Four characters, not five: the swallowed x produced none. Each came with the box that had the
  // focus.
  EXPECT_EQ(tools->keyPressBoxes, std::vector<QLineEdit*>(4, &field(8)));
}

TEST_F(CriteriaTest, AKeyReplacedByAnotherActsAsThatKey) {
  openShown();
  focus(0);
  tools->keyReplacements = {{keys::kDown, keys::kTab}};
  // Down has no such effect by itself in a one-line box. The focus moves because the replaced code
  // is acted on as a Tab.
  QTest::keyClick(&field(0), Qt::Key_Down);
  ASSERT_EVENTUALLY(field(1).hasFocus());
  EXPECT_EQ(toolbar().keys, std::vector<short>{keys::kTab});
}

TEST_F(CriteriaTest, WindowShortcutsDoNotTakeKeysFromAFieldButAccessKeysStillWork) {
  Dalvemo& w = openShown();
  int shortcutFired = 0;
  // The window is the shortcut's parent and deletes it.
  auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F5), &w);
  QObject::connect(shortcut, &QShortcut::activated, [&] { ++shortcutFired; });

  focus(0);
  QTest::keyClick(&field(0), Qt::Key_F5);
  EXPECT_EQ(shortcutFired, 0);
  // F5 is written as four codes after F1. It arrives at the toolbar although the window has a
  // shortcut for the same key.
  EXPECT_EQ(toolbar().keys, std::vector<short>{keys::kF1 + 4});

  // "D&escendente": Alt+E belongs to the window even from inside a field.
  QTest::keyClick(&field(0), Qt::Key_E, Qt::AltModifier);
  ASSERT_EVENTUALLY(w.chkorden->hasFocus());
  QTest::keyClick(w.chkorden, Qt::Key_F5);
  EXPECT_EQ(shortcutFired, 1) << "outside the fields the shortcut is the window's";
}

// ---- with our own field tools
// ------------------------------------------------------------------------------

class CriteriaWithSuiteTools : public window_test::WindowTest {
 protected:
  // Replaces the field tools before the window is opened, so that these tests join the real key
  // handling to the real window. Only the toolbar and the session are still doubles.
  CriteriaWithSuiteTools() {
    components::Shared<components::FieldTools>::Install(std::make_unique<suite::utility::FieldTools>());
  }
  doubles::FakeToolbar& toolbar() const { return static_cast<doubles::FakeToolbar&>(*window->TBarRep1); }
};

TEST_F(CriteriaWithSuiteTools, EnterGoesOnThroughTheFieldsInTabOrderUpGoesBack) {
  open();
  showActive();
  Dalvemo& w = *window;
  w.txtFields(0).setFocus();
  ASSERT_EVENTUALLY(w.txtFields(0).hasFocus());
  // The numbers are array indexes in tab order, which is not their numeric order: after 1 comes 4,
  // and after 9 comes 2.
  for (int next : {1, 4, 5, 8, 9, 2, 3, 6, 7}) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EVENTUALLY(w.txtFields(next).hasFocus()) << next;
  }
  // Past the last field, Enter goes where Tab goes.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
  // Where the focus lands beyond the fields is not fixed by this test. It is remembered here and
  // compared with where a Tab from the same field leads.
  QWidget* afterEnter = QApplication::focusWidget();
  EXPECT_NE(afterEnter, &w.txtFields(7));
  w.txtFields(7).setFocus();
  ASSERT_EVENTUALLY(w.txtFields(7).hasFocus());
  QTest::keyClick(&w.txtFields(7), Qt::Key_Tab);
  EXPECT_EVENTUALLY(QApplication::focusWidget() == afterEnter);

  w.txtFields(4).setFocus();
  ASSERT_EVENTUALLY(w.txtFields(4).hasFocus());
  // Up goes to the field before in tab order, so from 4 it is 1 and not 3.
  QTest::keyClick(&w.txtFields(4), Qt::Key_Up);
  ASSERT_EVENTUALLY(w.txtFields(1).hasFocus());
  // Twelve keys: nine Enters through the fields and one past the last give ten zeros, then comes
  // the Tab, which the field tools leave alone, then the zero of Up.
  EXPECT_EQ(toolbar().keys, (std::vector<short>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, keys::kTab, 0}))
      << "Enter and Up were the field tools' moves, swallowed";
  EXPECT_TRUE(w.txtFields(1).text().isEmpty()) << "no key typed anything";
}

TEST_F(CriteriaWithSuiteTools, APickGoesOnToTheNextField) {
  open();
  showActive();
  Dalvemo& w = *window;
  doubles.session->lookupChoice = [](QString&, QString& key) { key = QStringLiteral("12"); };
  // The pick writes the text and then simulates Enter. With these field tools that Enter really
  // moves the focus, from 2 to 3.
  QTest::mouseClick(&w.txtFields(2), Qt::RightButton);
  EXPECT_EQ(w.txtFields(2).text(), QStringLiteral("12"));
  ASSERT_EVENTUALLY(w.txtFields(3).hasFocus());
}

}  // namespace
