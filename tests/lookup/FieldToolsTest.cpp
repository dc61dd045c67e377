/*
 * Exercises our own field tools without the report window: finding a control by its bound field,
 * moving the focus by key, and filtering typed characters. Both key methods take the code by
 * reference and answer through it, where 0 means that the key was swallowed and an unchanged code
 * that the box may handle it. The focus tests need a window that is really active, since the moves
 * start from the control that has the focus. One test does the opposite and needs no focused
 * control at all.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "runtime/ControlArray.h"
#include "runtime/KeyCodes.h"
#include "suite/utility/FieldTools.h"
#include "support/Eventually.h"

namespace {

using runtime::ControlArray;
namespace keys = runtime::keys;

// ---- IndexOfField ----------------------------------------------------------------------------------------

struct IndexCase {
  const char* name;
  QString field;
  int32_t expected;
};

class IndexOfFieldTest : public ::testing::TestWithParam<IndexCase> {};

TEST_P(IndexOfFieldTest, FindsTheMemberBoundToTheField) {
  // Indexes with gaps and out of creation order, as the window's arrays have them.
  ControlArray<QLineEdit> fields(QStringLiteral("txtFields"));
  QWidget owner;
  // The result must be the array index and not the position in this list: "codigo_desde" is added
  // second but has index 0, and "prov_Hasta" is added first with index 5.
  const std::pair<int, const char*> members[] = {
      {5, "prov_Hasta"}, {0, "codigo_desde"}, {9, "Descripcion_Hasta"}};
  for (const auto& [index, dataField] : members) {
    auto* box = new QLineEdit(&owner);
    box->setProperty("DataField", QString::fromLatin1(dataField));
    fields.Add(index, box);
  }
  suite::utility::FieldTools tools;
  EXPECT_EQ(tools.IndexOfField(GetParam().field, fields), GetParam().expected);
}

// Letter case is ignored, but the whole name must match. A name that is missing, partial or empty
// gives -1, which is no index of a member.
INSTANTIATE_TEST_SUITE_P(Cases, IndexOfFieldTest,
                         ::testing::Values(IndexCase{"ExactName", QStringLiteral("prov_Hasta"), 5},
                                           IndexCase{"OtherCase", QStringLiteral("CODIGO_DESDE"), 0},
                                           IndexCase{"LastMember", QStringLiteral("descripcion_hasta"), 9},
                                           IndexCase{"NoSuchField", QStringLiteral("rubros_desde"), -1},
                                           IndexCase{"NoPartialMatch", QStringLiteral("prov"), -1},
                                           IndexCase{"EmptyName", QString(), -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IndexOfField, NoMatchMakesTheArrayAccessFailWithError340) {
  ControlArray<QLineEdit> fields(QStringLiteral("txtFields"));
  suite::utility::FieldTools tools;
  const int32_t index = tools.IndexOfField(QStringLiteral("codigo_desde"), fields);
  try {
    // The -1 is passed on unchecked, as a caller would do it. The array itself must refuse it with
    // a runtime error that can be caught by its number.
    fields(index);
    FAIL() << "access by the index of a missing field succeeded";
  } catch (const runtime::RuntimeError& error) {
    EXPECT_EQ(error.number(), runtime::errors::kControlArrayElementMissing);
  }
}

// ---- TranslateKeyDown
// --------------------------------------------------------------------------------------

// A window with three boxes in tab order and, between them, controls that Tab skips (disabled, hidden) or
// visits (a check box).
class KeyDownTest : public ::testing::Test {
 protected:
  // Tab order in Qt follows the order in which the children are created, so the order of these
  // lines is part of the test: first, disabled, second, hidden, check.
  void SetUp() override {
    auto* layout = new QVBoxLayout(&window);
    first = new QLineEdit(&window);
    auto* disabled = new QLineEdit(&window);
    disabled->setEnabled(false);
    second = new QLineEdit(&window);
    auto* hidden = new QLineEdit(&window);
    // Hidden explicitly before the window is shown; showing a parent does not show such a child.
    hidden->setVisible(false);
    check = new QCheckBox(QStringLiteral("box"), &window);
    for (QWidget* w :
         {static_cast<QWidget*>(first), static_cast<QWidget*>(disabled), static_cast<QWidget*>(second),
          static_cast<QWidget*>(hidden), static_cast<QWidget*>(check)}) {
      layout->addWidget(w);
    }
    window.show();
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with a window
    // that cannot take the focus.
    ASSERT_TRUE(support::waitForActive(&window));
  }

  void focus(QWidget* w) {
    w->setFocus();
    ASSERT_TRUE(support::waitFor([w] { return w->hasFocus(); }));
  }

  QWidget window;
  QLineEdit* first = nullptr;
  QLineEdit* second = nullptr;
  QCheckBox* check = nullptr;
  suite::utility::FieldTools tools;
};

TEST_F(KeyDownTest, EnterAndDownMoveToTheNextControlAndAreSwallowed) {
  for (int16_t key : {keys::kReturn, keys::kDown}) {
    SCOPED_TRACE(key);
    focus(first);
    // A fresh copy for each key, because the call overwrites its argument.
    int16_t code = key;
    tools.TranslateKeyDown(code);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(second->hasFocus()) << "disabled and hidden boxes are skipped";
  }
}

TEST_F(KeyDownTest, UpMovesToThePreviousControlAndIsSwallowed) {
  focus(second);
  int16_t code = keys::kUp;
  tools.TranslateKeyDown(code);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(first->hasFocus());
}

TEST_F(KeyDownTest, TheTabOrderWrapsAroundLikeTab) {
  // The check box is last in the chain, so the next control after it is the first box, and Up from
  // there comes back to it.
  focus(check);
  int16_t code = keys::kReturn;
  tools.TranslateKeyDown(code);
  EXPECT_TRUE(first->hasFocus());
  // Set again because the first call has changed the variable.
  code = keys::kUp;
  tools.TranslateKeyDown(code);
  EXPECT_TRUE(check->hasFocus());
}

TEST_F(KeyDownTest, OtherKeysAreLeftAlone) {
  focus(first);
  // Tab is among the keys left alone: its focus move belongs to Qt. A code that is 0 already stays
  // 0 and moves nothing either.
  for (int16_t key : {int16_t{0}, int16_t{'A'}, int16_t{'7'}, keys::kTab, keys::kEscape, keys::kBack,
                      keys::kLeft, keys::kPageDown, keys::kF1, int16_t{keys::kF1 + 4}}) {
    int16_t code = key;
    tools.TranslateKeyDown(code);
    EXPECT_EQ(code, key);
    EXPECT_TRUE(first->hasFocus()) << "key " << key << " moved the focus";
  }
}

TEST(KeyDown, EnterWithoutAFocusedControlIsStillSwallowed) {
  // The precondition of the whole test: no window may have kept the focus.
  ASSERT_EQ(QApplication::focusWidget(), nullptr);
  suite::utility::FieldTools tools;
  int16_t code = keys::kReturn;
  tools.TranslateKeyDown(code);
  EXPECT_EQ(code, 0);
}

// ---- FilterKeyPress
// ------------------------------------------------------------------------------------------

TEST(FilterKeyPress, SwallowsTheEnterCharacterAndKeepsEveryOther) {
  QLineEdit box;
  box.setMaxLength(4);  // a short code field: its letters keep their case as well
  suite::utility::FieldTools tools;
  // Pairs of the character that goes in and the one that must come out. Only 13 changes. Backspace
  // (8) and Escape (27) are control characters too and must pass, as must the letter ñ (0x00F1).
  const std::pair<int16_t, int16_t> cases[] = {{13, 0}, {'a', 'a'}, {'Z', 'Z'},       {'5', '5'}, {' ', ' '},
                                               {8, 8},  {27, 27},   {0x00F1, 0x00F1}, {0, 0}};
  for (const auto& [in, out] : cases) {
    int16_t code = in;
    tools.FilterKeyPress(box, code);
    EXPECT_EQ(code, out) << "character " << in;
  }
}

}  // namespace
