// What a lookup writes into its field: nothing for a table name of blanks, the whole key however long, and a
// maximum length that still limits typing afterwards. Through the real window, with a right press on the
// field.
#include <QLineEdit>

#include "WindowFixture.h"
#include "runtime/KeyCodes.h"
#include "support/Eventually.h"

using namespace Qt::StringLiterals;

namespace window_test {
namespace {

struct KeyCase {
  const char* tag;
  int field;
  QString table;  // the table-name argument as the dialog hands it back; "=" keeps the field's Tag
  QString key;
  QString shown;  // the field held "AB" before
};
void PrintTo(const KeyCase& row, std::ostream* os) {
  *os << row.tag;
}

class LookupKey : public WindowTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(LookupKey, WritesWhatWasChosenWhole) {
  const KeyCase& c = GetParam();
  open();
  showActive();
  QLineEdit& field = window->txtFields(c.field);
  field.setText(u"AB"_s);
  doubles.session->lookupChoice = [&c](QString& table, QString& key) {
    if (c.table != u"="_s) table = c.table;
    key = c.key;
  };
  auto& toolbar = static_cast<doubles::FakeToolbar&>(*window->TBarRep1);
  toolbar.keys.clear();

  QTest::mouseClick(&field, Qt::RightButton);

  ASSERT_EQ(doubles.session->lookups.size(), 1u);
  EXPECT_EQ(field.text(), c.shown);
  // Chosen or not, the field tools and the toolbar see an Enter in the field.
  EXPECT_EQ(toolbar.keys, std::vector<short>{runtime::keys::kReturn});
}

INSTANTIATE_TEST_SUITE_P(
    , LookupKey,
    ::testing::Values(KeyCase{"TableOfBlanksIsNoChoice", 2, u"   "_s, u"07"_s, u"AB"_s},
                      KeyCase{"TableOfOneBlankIsNoChoice", 4, u" "_s, u"PROV1"_s, u"AB"_s},
                      KeyCase{"EmptyTableIsNoChoice", 6, QString(), u"01"_s, u"AB"_s},
                      KeyCase{"TableWithBlanksAroundIsAChoice", 2, u" V_TA_RUBROS "_s, u"07"_s, u"07"_s},
                      KeyCase{"KeyAtTheMaximum", 2, u"="_s, u"1234"_s, u"1234"_s},
                      KeyCase{"KeyLongerThanTheCategoryBox", 2, u"="_s, u"123456"_s, u"123456"_s},
                      KeyCase{"LongKeyTrimmedNotCut", 7, u"="_s, u"  ABCDEFGH  "_s, u"ABCDEFGH"_s},
                      KeyCase{"KeyLongerThanTheSupplierBox", 5, u"="_s, u"PROVEEDOR-0000000001"_s,
                              u"PROVEEDOR-0000000001"_s},
                      KeyCase{"KeyLongerThanTheCodeBox", 0, u"="_s, u"ALM-0000000000000000000000000001"_s,
                              u"ALM-0000000000000000000000000001"_s}),
    [](const auto& info) { return std::string(info.param.tag); });

TEST_F(WindowTest, AfterALongKeyTheMaximumStillLimitsTyping) {
  open();
  showActive();
  QLineEdit& field = window->txtFields(2);  // at most 4 characters typed
  doubles.session->lookupChoice = [](QString&, QString& key) { key = u"123456"_s; };
  QTest::mouseClick(&field, Qt::RightButton);
  ASSERT_EQ(field.text(), u"123456"_s);
  field.setFocus();
  ASSERT_EVENTUALLY(field.hasFocus());
  field.end(false);

  // Over the maximum, typing adds nothing; shortening is allowed, and lengthening again is not.
  QTest::keyClick(&field, Qt::Key_X);
  EXPECT_EQ(field.text(), u"123456"_s);
  QTest::keyClick(&field, Qt::Key_Backspace);
  ASSERT_EVENTUALLY(field.maxLength() == 5);  // the limit follows the edit through the event loop
  QTest::keyClick(&field, Qt::Key_X);
  EXPECT_EQ(field.text(), u"12345"_s);

  // In the middle of the text, the cursor stays where the user left it.
  field.setCursorPosition(1);
  QTest::keyClick(&field, Qt::Key_Delete);
  EXPECT_EVENTUALLY(field.maxLength() == 4);
  EXPECT_EQ(field.text(), u"1345"_s);
  EXPECT_EQ(field.cursorPosition(), 1);
  QTest::keyClick(&field, Qt::Key_X);
  EXPECT_EQ(field.text(), u"1345"_s) << "at the maximum, as any typed text";

  QTest::keyClick(&field, Qt::Key_Delete);
  QTest::keyClicks(&field, u"xy"_s);
  EXPECT_EQ(field.text(), u"1x45"_s);
}

}  // namespace
}  // namespace window_test
