/*
 * Runs the real GeneralTools class, without doubles, through its text helpers and its window
 * preparation. The text helpers are driven by tables: each row becomes a test named after its tag,
 * and a single body compares the result with the row's expected text. Calls that must fail go
 * through errorOf, which turns the thrown RuntimeError into a number to compare. The window tests
 * build real widgets, so a QApplication has to exist before they run. Each test makes its own
 * tools object, so nothing carries over between cases.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include "suite/utility/GeneralTools.h"
#include "support/Eventually.h"

namespace {

using namespace Qt::StringLiterals;
using runtime::RuntimeError;

// Runs the call and gives the error number it fails with, 0 when it does not fail.
template <class Call>
int errorOf(Call&& call) {
  // Only RuntimeError becomes a number; an exception of another type passes through, and
  // GoogleTest reports it as a failure of the test.
  try {
    call();
  } catch (const RuntimeError& error) {
    return error.number();
  }
  // A call that was expected to fail but returned normally shows up as 0 against the expected
  // number.
  return 0;
}

// The tag becomes part of the test's name, so it must be unique in its table and hold only
// letters, digits or underscores.
struct RemoveCase {
  const char* tag;
  QString text;
  QVariant toRemove;
  // Counted from 1; an invalid variant, written {} in the rows, means the argument is not given.
  QVariant start;
  // Not given, letter case matters; 1 ignores it.
  QVariant compare;
  QString expected;
};

// GoogleTest finds this through the argument's namespace, so it must stay beside the type; without
// it a failure would print the struct's raw bytes.
void PrintTo(const RemoveCase& c, std::ostream* os) {
  *os << c.tag;
}

class RemoveTextTable : public ::testing::TestWithParam<RemoveCase> {};

TEST_P(RemoveTextTable, RemovesEveryOccurrence) {
  const RemoveCase& c = GetParam();
  suite::utility::GeneralTools tools;
  EXPECT_EQ(tools.RemoveText(c.text, c.toRemove, c.start, c.compare), c.expected);
}

// Matches are taken from left to right without overlap: in "a--b---c" the three dashes lose the
// first two and keep one, giving "ab-c". A start also drops what lies before it: from position 3,
// "=A=B" is read as "=B" and gives "B", and position 4 of "abc" leaves nothing.
INSTANTIATE_TEST_SUITE_P(Cases, RemoveTextTable,
                         ::testing::Values(
                             // What start-up hands over: the text between a key and its ";".
                             RemoveCase{"KeyValueCut", u"=SRV1"_s, u"="_s, {}, {}, u"SRV1"_s},
                             RemoveCase{"EqualsInsideTheValueGoesToo", u"=A=B"_s, u"="_s, {}, {}, u"AB"_s},
                             RemoveCase{
                                 "BlanksKeptForTheCallerToTrim", u" = SRV1 "_s, u"="_s, {}, {}, u"  SRV1 "_s},
                             RemoveCase{"NothingToRemove", u"SRV1"_s, u"="_s, {}, {}, u"SRV1"_s},
                             RemoveCase{"OnlyEquals", u"=="_s, u"="_s, {}, {}, u""_s},
                             RemoveCase{"EmptyText", u""_s, u"="_s, {}, {}, u""_s},
                             RemoveCase{"EmptyNeedleChangesNothing", u"abc"_s, u""_s, {}, {}, u"abc"_s},
                             RemoveCase{"LongerNeedle", u"a--b---c"_s, u"--"_s, {}, {}, u"ab-c"_s},
                             RemoveCase{"LetterCaseMattersByDefault", u"aXbx"_s, u"x"_s, {}, {}, u"aXb"_s},
                             RemoveCase{"TextCompareIgnoresCase", u"aXbx"_s, u"x"_s, {}, 1, u"ab"_s},
                             RemoveCase{"StartCutsTheResultLikeReplace", u"=A=B"_s, u"="_s, 3, {}, u"B"_s},
                             RemoveCase{"StartPastTheEndGivesEmpty", u"abc"_s, u"b"_s, 4, {}, u""_s},
                             RemoveCase{"NumberToRemoveAsText", u"a1b1"_s, 1, {}, {}, u"ab"_s}),
                         [](const auto& info) { return std::string(info.param.tag); });

TEST(RemoveText, BadArgumentsFailWithTheRuntimesNumbers) {
  suite::utility::GeneralTools tools;
  // Null is refused only as the text to remove; for start and compare an invalid variant is
  // accepted as not given.
  EXPECT_EQ(errorOf([&] { tools.RemoveText(u"a"_s, QVariant()); }), runtime::errors::kInvalidUseOfNull);
  // Positions begin at 1, so 0 is out of range.
  EXPECT_EQ(errorOf([&] { tools.RemoveText(u"a"_s, u"a"_s, 0); }), runtime::errors::kInvalidArgument);
  EXPECT_EQ(errorOf([&] { tools.RemoveText(u"a"_s, u"a"_s, {}, 2); }), runtime::errors::kInvalidArgument);
  // A start that is not a number fails as a type mismatch, unlike a number out of range.
  EXPECT_EQ(errorOf([&] { tools.RemoveText(u"a"_s, u"a"_s, u"x"_s); }), runtime::errors::kTypeMismatch);
}

struct BackslashCase {
  const char* tag;
  QString folder;
  QString expected;
};

void PrintTo(const BackslashCase& c, std::ostream* os) {
  *os << c.tag;
}

class WithBackslashTable : public ::testing::TestWithParam<BackslashCase> {};

TEST_P(WithBackslashTable, EndsInExactlyOneSeparator) {
  suite::utility::GeneralTools tools;
  EXPECT_EQ(tools.WithBackslash(GetParam().folder), GetParam().expected);
}

// The separator added is "/" even after backslashes: "C:\app\" loses its last backslash and ends
// in "/", while those inside stay. A run of separators shrinks to one, and the root stays as it
// is.
INSTANTIATE_TEST_SUITE_P(
    Cases, WithBackslashTable,
    ::testing::Values(BackslashCase{"NoSeparator", u"/opt/app"_s, u"/opt/app/"_s},
                      BackslashCase{"OneSeparator", u"/opt/app/"_s, u"/opt/app/"_s},
                      BackslashCase{"SeveralSeparators", u"/opt/app//"_s, u"/opt/app/"_s},
                      BackslashCase{"WindowsFolder", u"C:\\app\\"_s, u"C:\\app/"_s},
                      BackslashCase{"Root", u"/"_s, u"/"_s}, BackslashCase{"Relative", u"app"_s, u"app/"_s}),
    [](const auto& info) { return std::string(info.param.tag); });

struct TextCase {
  const char* tag;
  QVariant value;
  QString expected;
};

void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.tag;
}

class NullToTextTable : public ::testing::TestWithParam<TextCase> {};

TEST_P(NullToTextTable, GivesTheValueAsText) {
  suite::utility::GeneralTools tools;
  const QVariant result = tools.NullToText(GetParam().value);
  // Checked apart from the text, because toString would also turn a number returned unchanged into
  // the expected "21".
  EXPECT_EQ(result.typeId(), QMetaType::QString);
  // A null QString compares equal to an empty one, so the comparison below could not tell them
  // apart.
  EXPECT_FALSE(result.toString().isNull());
  EXPECT_EQ(result.toString(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NullToTextTable,
    ::testing::Values(TextCase{"NoValue", QVariant(), u""_s},
                      // How a record set hands over a null field: a null variant of the column's type.
                      TextCase{"NullTextField", QVariant(QMetaType::fromType<QString>()), u""_s},
                      TextCase{"NullNumberField", QVariant(QMetaType::fromType<int>()), u""_s},
                      TextCase{"Text", u"SI"_s, u"SI"_s},
                      TextCase{"TextWithBlanksUntouched", u" SI "_s, u" SI "_s},
                      TextCase{"Number", 21, u"21"_s}, TextCase{"Decimal", 10.5, u"10.5"_s}),
    [](const auto& info) { return std::string(info.param.tag); });

TEST(NullToText, ValueWithoutTextFormIsATypeMismatch) {
  suite::utility::GeneralTools tools;
  // QVariant has no conversion from QSize to text.
  EXPECT_EQ(errorOf([&] { tools.NullToText(QVariant::fromValue(QSize(1, 2))); }),
            runtime::errors::kTypeMismatch);
}

TEST(PrepareWindow, ModeZeroCentresTheWindowOnItsScreen) {
  QWidget window;
  // Sized before the call, since the centred position depends on the size.
  window.resize(400, 300);
  QVariant mode = int16_t{0};
  suite::utility::GeneralTools().PrepareWindow(window, mode);
  window.show();
  ASSERT_TRUE(support::waitForExposed(&window));

  const QPoint screenCentre = window.screen()->availableGeometry().center();
  // The frame is measured only once the window is exposed.
  const QPoint windowCentre = window.frameGeometry().center();
  // Centred within a frame's width: the frame is not known before the window is first shown.
  EXPECT_LE((screenCentre - windowCentre).manhattanLength(), 40)
      << "screen " << screenCentre.x() << "," << screenCentre.y() << " window " << windowCentre.x() << ","
      << windowCentre.y();
  // The mode is passed by reference, so the call could change it; it must come back as it was.
  EXPECT_EQ(mode, QVariant(int16_t{0}));
}

// The hint goes where the keys work: on the fields with a lookup table, not on a field without one nor on a
// text box of another kind.
TEST(PrepareWindow, TellsTheLookupKeysOnEveryFieldWithALookupTable) {
  QWidget window;
  const auto field = [&window](const QVariant& tag) {
    auto* box = new QLineEdit(&window);
    // An invalid tag leaves the box without the property at all, a different case from an empty or
    // blank tag.
    if (tag.isValid()) box->setProperty("Tag", tag);
    return box;
  };
  QLineEdit* rubros = field(u"V_TA_RUBROS"_s);
  QLineEdit* cuentas = field(u"MA_CUENTAS"_s);
  QLineEdit* untagged = field(u""_s);
  QLineEdit* blank = field(u"   "_s);
  QLineEdit* other = field(QVariant());
  QVariant mode = int16_t{0};

  suite::utility::GeneralTools().PrepareWindow(window, mode);

  EXPECT_EQ(rubros->toolTip(), u"F3 o clic derecho: consultar"_s);
  EXPECT_EQ(cuentas->toolTip(), u"F3 o clic derecho: consultar"_s);
  EXPECT_EQ(untagged->toolTip(), u""_s);
  EXPECT_EQ(blank->toolTip(), u""_s);
  EXPECT_EQ(other->toolTip(), u""_s);
}

TEST(PrepareWindow, OtherModesAreInvalid) {
  QWidget window;
  // A missing mode is not taken as 0, and text is an invalid argument here, not a type mismatch.
  for (const QVariant& given : {QVariant(1), QVariant(u"x"_s), QVariant()}) {
    // PrepareWindow takes a non-const reference, so each turn passes a fresh copy.
    QVariant mode = given;
    EXPECT_EQ(errorOf([&] { suite::utility::GeneralTools().PrepareWindow(window, mode); }),
              runtime::errors::kInvalidArgument)
        << given.toString().toStdString();
  }
}

}  // namespace
