// Hostile input typed into the real window over each database: criteria bounds that look like SQL, formula
// syntax or wildcards select by their literal text; search texts in the lookup dialog match literally; table
// names that are not identifiers are refused before anything runs. Every case leaves the database as it was.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "HostileFixture.h"
#include "runner/RunnerTestSupport.h"
#include "suite/lookup/LookupDialog.h"
#include "suite/lookup/LookupModel.h"
#include "support/Eventually.h"
#include "support/WhenModal.h"

namespace {

using namespace Qt::StringLiterals;

// ---- criteria bounds, from the keyboard to the PDF ----

// A pair of criteria fields: the "from" member and the "to" member after it.
struct Range {
  int from;
  const char* column;  // of V_MA_ARTICULOS, as the independent query names it
};
const Range kCode{0, "IdArticulo"};
const Range kSupplier{4, "cuentaproveedor"};
const Range kDescription{8, "Descripcion"};

struct BoundsCase {
  const char* name;
  Range range;
  QString from, to;
  bool selectsSome;  // the demo data has rows in the range, so the case cannot pass by selecting nothing
  bool beyondMaximum = false;  // typed longer than the field takes: what the field kept selects
};
void PrintTo(const BoundsCase& c, std::ostream* os) {
  *os << c.name;
}

const BoundsCase kBounds[] = {
    {"QuotesOfBothKinds", kDescription, u"Ce'\""_s, u"Cf\"'"_s, true},
    {"OrOneEqualsOneIsOnlyText", kDescription, u"' OR '1'='1"_s, u"' OR '1'='1"_s, false},
    {"OrOneEqualsOneAsAnUpperBound", kDescription, u"Yerba"_s, u"Yerba' OR '1'='1"_s, true},
    {"StatementSeparatorsAndComments", kDescription, u"Ha; DROP TABLE TA_RUBROS; --"_s, u"Hb/* */--"_s, true},
    {"AFieldReferenceAsText", kDescription, u"D{V_MA_ARTICULOS.IdArticulo}"_s,
     u"E{V_MA_ARTICULOS.Descripcion}"_s, true},
    {"LikeWildcards", kDescription, u"Ba%"_s, u"Bb_"_s, true},
    {"Backslashes", kDescription, u"Cz\\"_s, u"Dj\\'"_s, true},
    {"NonAsciiLetters", kDescription, u"Semillas de césped"_s, u"Semillas de césped ñá"_s, true},
    {"AnEmoji", kDescription, u"Cerveza"_s, u"Cerveza 📦"_s, true},
    {"CodeWithAQuoteAndAComment", kCode, u"BEB0000001'--"_s, u"BEB0000099' OR '1'='1"_s, true},
    {"SupplierWithBrackets", kSupplier, u"P0003]"_s, u"P0005[\""_s, true},
    {"QuotesBeyondTheFieldsMaximumLength", kDescription, u"Ag"_s + QString(70, u'\''),
     u"Ah' OR ''='"_s + QString(70, u'"'), true, true},
};

// The article codes of the report's rows: the page header's summary of the criteria, which may name codes,
// left out.
QStringList rowCodes(const QString& text) {
  QStringList rows;
  for (const QString& line : text.split(u'\n')) {
    if (!line.contains(u">= "_s) && !line.contains(u"<= "_s)) rows << line;
  }
  return runner_test::codesIn(rows.join(u'\n'));
}

class HostileBounds : public ::testing::TestWithParam<std::tuple<dbtest::DataSource, BoundsCase>> {
 protected:
  void SetUp() override {
    DBTEST_SKIP_UNLESS_REGISTERED(source().readOnly);
    before = hostile::rowCounts(source().readOnly);
    ASSERT_FALSE(before.empty());
    ASSERT_NO_FATAL_FAILURE(real.connect(source().readOnly));
    ASSERT_NO_FATAL_FAILURE(real.open());
  }
  void TearDown() override {
    if (!IsSkipped()) {
      EXPECT_EQ(hostile::rowCounts(source().readOnly), before) << "the database changed";
    }
  }
  const dbtest::DataSource& source() const { return std::get<0>(GetParam()); }

  // The articles whose column compares with the bounds as texts, without regard to case as the runner
  // compares them, asked with the bounds as parameters.
  QStringList expected(const Range& range, const QString& from, const QString& to) const {
    const QString column = QString::fromLatin1(range.column);
    QString sql = u"SELECT IdArticulo FROM V_MA_ARTICULOS WHERE SUSPENDIDO = 0"_s;
    QVariantList parameters;
    if (!from.isEmpty()) {
      sql += u" AND UPPER("_s + column + u") >= UPPER(?)"_s;
      parameters << from;
    }
    if (!to.isEmpty()) {
      sql += u" AND UPPER("_s + column + u") <= UPPER(?)"_s;
      parameters << to;
    }
    return runner_test::firstColumn(
        runner_test::query(source().readOnly, sql + u" ORDER BY IdArticulo"_s, parameters));
  }

  std::map<QString, qint64> before;
  hostile::RealWindow real;
};

TEST_P(HostileBounds, TypedBoundsSelectTheRowsOfTheirLiteralText) {
  const BoundsCase& c = std::get<1>(GetParam());
  QLineEdit& from = real.window->txtFields(c.range.from);
  QLineEdit& to = real.window->txtFields(c.range.from + 1);
  hostile::type(from, c.from);
  hostile::type(to, c.to);
  if (c.beyondMaximum) {
    ASSERT_GT(c.from.size(), from.maxLength());
    ASSERT_GT(c.to.size(), to.maxLength());
  }
  ASSERT_EQ(from.text(), c.from.left(from.maxLength())) << "the field did not take the text as typed";
  ASSERT_EQ(to.text(), c.to.left(to.maxLength())) << "the field did not take the text as typed";

  real.press("IMPRESORA");

  ASSERT_TRUE(real.doubles.platform->messages.empty()) << real.shownErrors();
  const QStringList want = expected(c.range, from.text(), to.text());
  if (c.selectsSome) {
    ASSERT_FALSE(want.isEmpty()) << "the case selects nothing in the demo data";
  }
  EXPECT_EQ(rowCodes(runner_test::pdfText(real.pdf)), want);
}

INSTANTIATE_TEST_SUITE_P(, HostileBounds,
                         ::testing::Combine(::testing::ValuesIn(dbtest::dataSources()),
                                            ::testing::ValuesIn(kBounds)),
                         [](const auto& info) {
                           return std::get<0>(info.param).label + "_" + std::get<1>(info.param).name;
                         });

// ---- search texts typed into the lookup dialog ----

struct SearchCase {
  const char* name;
  QString text;
};
void PrintTo(const SearchCase& c, std::ostream* os) {
  *os << c.name;
}

const SearchCase kSearches[] = {
    {"Percent", u"%"_s},
    {"Underscore", u"_"_s},
    {"Apostrophe", u"'"_s},
    {"Backslash", u"\\"_s},
    {"OrOneEqualsOneComment", u"' OR 1=1 --"_s},
    {"LowerCaseEnye", u"ñ"_s},
    {"AccentedWordInAnotherCase", u"ÑANDÚ"_s},
    {"LongerThanAnyValue", QString(300, u'a')},
};

class HostileSearch : public ::testing::TestWithParam<std::tuple<dbtest::DataSource, SearchCase>> {};

// The text as the lookup compares it: letters without their accents, in one case.
QString withoutCaseOrAccents(const QString& text) {
  QString plain;
  for (const QChar c : text.normalized(QString::NormalizationForm_D)) {
    if (c.category() != QChar::Mark_NonSpacing) plain += c;
  }
  return plain.toCaseFolded();
}

// The article-code field's lookup (V_MA_ARTICULOS): the rows shown are those whose key begins with the text
// or whose description holds it, letter case and accents aside, read independently of the dialog.
TEST_P(HostileSearch, TheDialogShowsTheRowsThatHoldTheLiteralText) {
  const auto& [source, c_] = GetParam();
  const auto& c = c_;  // a structured binding cannot be captured by a lambda before clang 16
  DBTEST_SKIP_UNLESS_REGISTERED(source.readOnly);
  const auto before = hostile::rowCounts(source.readOnly);
  QStringList want;
  const auto rows = runner_test::query(
      source.readOnly, u"SELECT IdArticulo, Descripcion FROM V_MA_ARTICULOS ORDER BY IdArticulo"_s);
  const qsizetype rowsInTable = qsizetype(rows.size());
  for (const QVariantList& row : rows) {
    const QString text = withoutCaseOrAccents(c.text);
    if (withoutCaseOrAccents(row.value(0).toString()).startsWith(text) ||
        withoutCaseOrAccents(row.value(1).toString()).contains(text)) {
      want << row.value(0).toString();
    }
  }
  ASSERT_LT(want.size(), rowsInTable) << "the case cannot tell its search from none";
  hostile::RealWindow real;
  ASSERT_NO_FATAL_FAILURE(real.connect(source.readOnly));
  ASSERT_NO_FATAL_FAILURE(real.open());

  QStringList shown;
  qint64 matching = -1;
  support::whenModal([&](QWidget& modal) {
    auto& dialog = static_cast<suite::lookup::LookupDialog&>(modal);
    auto& box = *dialog.findChild<QLineEdit*>(u"searchBox"_s);
    hostile::type(box, c.text);
    EXPECT_EQ(box.text(), c.text);
    // The search runs once typing pauses, and the keys above go in without a pause; until it runs the count
    // is the whole table's, which no case expects.
    if (!support::waitFor([&] { return dialog.model().matchingRows() == want.size(); })) {
      matching = dialog.model().matchingRows();
    }
    for (int row = 0; row < dialog.model().rowCount(); ++row) {
      shown << dialog.model().index(row, 0).data().toString();
    }
    QTest::keyClick(&box, Qt::Key_Escape);
  });
  QTest::mouseClick(&real.window->txtFields(0), Qt::RightButton);

  EXPECT_TRUE(real.doubles.platform->messages.empty()) << real.shownErrors();
  EXPECT_EQ(matching, -1) << "the dialog counted " << matching << " rows, " << want.size()
                          << " hold the text";
  EXPECT_EQ(shown, want);
  EXPECT_EQ(real.window->txtFields(0).text(), QString()) << "a cancelled lookup writes nothing";
  EXPECT_EQ(hostile::rowCounts(source.readOnly), before) << "the database changed";
}

INSTANTIATE_TEST_SUITE_P(, HostileSearch,
                         ::testing::Combine(::testing::ValuesIn(dbtest::dataSources()),
                                            ::testing::ValuesIn(kSearches)),
                         [](const auto& info) {
                           return std::get<0>(info.param).label + "_" + std::get<1>(info.param).name;
                         });

// ---- table names that are not identifiers, as a field's lookup table ----

struct TableNameCase {
  const char* name;
  QString tag;
  // The catalogue gives the name columns, so the dialog is asked and refuses the table with an error;
  // otherwise the dialog says it has no lookup for the name. Neither opens the lookup.
  bool catalogued;
};
void PrintTo(const TableNameCase& c, std::ostream* os) {
  *os << c.name;
}

const TableNameCase kTableNames[] = {
    {"ViewThenDropTable", u"V_MA_ARTICULOS; DROP TABLE TA_RUBROS"_s, false},
    {"ViewInDoubleQuotes", u"\"V_MA_ARTICULOS\""_s, false},
    {"ViewThenComment", u"V_MA_ARTICULOS--"_s, false},
    {"TableThenDropTable", u"MA_ARTICULOS; DROP TABLE TA_RUBROS"_s, true},
    {"TableClosingADoubleQuote", u"TA_RUBROS\"; DROP TABLE TA_RUBROS; --"_s, true},
    {"TableThenComment", u"TA_RUBROS--"_s, true},
    {"TableOrOneEqualsOne", u"TA_RUBROS' OR '1'='1"_s, true},
    {"TableInBrackets", u"[MA_CAJAS]; DROP TABLE TA_RUBROS"_s, true},
    {"TableClosingABracket", u"MA_ARTICULOS]"_s, true},
    {"TableWithAWildcard", u"TA_%"_s, true},
};

class HostileTableNames : public ::testing::TestWithParam<std::tuple<dbtest::DataSource, TableNameCase>> {};

TEST_P(HostileTableNames, TheLookupCommandRefusesThemNamingTheTable) {
  const auto& [source, c] = GetParam();
  DBTEST_SKIP_UNLESS_REGISTERED(source.readOnly);
  const auto before = hostile::rowCounts(source.readOnly);
  hostile::RealWindow real;
  ASSERT_NO_FATAL_FAILURE(real.connect(source.readOnly));
  ASSERT_NO_FATAL_FAILURE(real.open());
  QLineEdit& field = real.window->txtFields(0);
  field.setProperty("Tag", c.tag);
  field.setFocus();
  ASSERT_EVENTUALLY(field.hasFocus());

  hostile::DialogWatcher watcher;
  real.press("CONSULTAR");
  const auto& messages = real.doubles.platform->messages;
  if (c.catalogued) {
    ASSERT_EVENTUALLY(!messages.empty());
    EXPECT_EQ(messages[0].first, runtime::errors::kProviderError);
    EXPECT_TRUE(messages[0].second.contains(c.tag)) << dbtest::redacted(messages[0].second);
    EXPECT_EQ(real.doubles.platform->endedWith, 1) << "the window's failure rule ends the program";
    EXPECT_TRUE(watcher.seen.isEmpty()) << dbtest::redacted(watcher.seen.join(u'\n'));
  } else {
    ASSERT_EVENTUALLY(!watcher.seen.isEmpty());
    EXPECT_TRUE(watcher.seen[0].startsWith(u"QMessageBox"_s)) << dbtest::redacted(watcher.seen[0]);
    EXPECT_TRUE(watcher.seen[0].contains(c.tag)) << dbtest::redacted(watcher.seen[0]);
    EXPECT_TRUE(messages.empty()) << real.shownErrors();
  }
  for (const QString& seen : watcher.seen) EXPECT_FALSE(seen.startsWith(u"suite::lookup::LookupDialog"_s));
  EXPECT_EQ(field.text(), QString());
  EXPECT_EQ(hostile::rowCounts(source.readOnly), before) << "the database changed";
}

INSTANTIATE_TEST_SUITE_P(, HostileTableNames,
                         ::testing::Combine(::testing::ValuesIn(dbtest::dataSources()),
                                            ::testing::ValuesIn(kTableNames)),
                         [](const auto& info) {
                           return std::get<0>(info.param).label + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
