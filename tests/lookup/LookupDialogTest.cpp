// The lookup dialog over real databases through the ODBC driver manager: the demo database's data sources,
// and SQLite files made here for names and values that the demo data does not have.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <functional>
#include <optional>

#include "catalog/Def_QConsulta.h"
#include "odbc/DataSources.h"
#include "runtime/RuntimeError.h"
#include "suite/jobs/Pool.h"
#include "suite/lookup/LookupCaptions.h"
#include "suite/lookup/LookupDialog.h"
#include "suite/lookup/LookupModel.h"
#include "suite/lookup/LookupQuery.h"
#include "suite/odbc/Connection.h"
#include "suite/odbc/Error.h"
#include "suite/odbc/Statement.h"
#include "suite/utility/FieldTools.h"
#include "support/CheckedModel.h"
#include "support/Eventually.h"
#include "support/WhenModal.h"
#include "window/WindowFixture.h"

namespace {

using runtime::RuntimeError;

// The two columns that the tests compare, both as text.
struct Row {
  QString key;
  QString description;
};

// Every row of a table read straight from the database, in key order: what the dialog must agree with.
std::vector<Row> allRows(suite::odbc::Connection& connection, const QString& select) {
  // Reads the first two columns by position, so the select must name the key first and the
  // description second. The order of the rows comes from its ORDER BY alone; where only the number
  // of rows matters it may be left out.
  suite::odbc::Statement statement(connection);
  statement.execute(select);
  std::vector<Row> rows;
  while (statement.fetch()) {
    Row row;
    row.key = statement.value(0).toString();
    row.description = statement.value(1).toString();
    rows.push_back(row);
  }
  return rows;
}

// A text as the search compares it, by Unicode's own decomposition: letters without their accents, in one
// case.
QString withoutCaseOrAccents(const QString& text) {
  // Decomposition splits an accented letter into the letter and a combining mark, and the marks
  // are then dropped: "Córdoba" becomes "cordoba" and "Ñandú" becomes "nandu". Signs that have no
  // such decomposition, such as º, stay as they are.
  QString plain;
  for (const QChar c : text.normalized(QString::NormalizationForm_D)) {
    if (c.category() != QChar::Mark_NonSpacing) plain += c;
  }
  return plain.toCaseFolded();
}

// The rows the search should find: keys that begin with the text, descriptions that contain it, letter case
// and accents aside.
std::vector<Row> matching(const std::vector<Row>& rows, const QString& text) {
  // Keeps the order of the rows given, so the result can be compared row by row with the dialog.
  // An empty text matches every row, since every text begins with the empty one.
  const QString plain = withoutCaseOrAccents(text);
  std::vector<Row> found;
  for (const Row& row : rows) {
    if (withoutCaseOrAccents(row.key).startsWith(plain) ||
        withoutCaseOrAccents(row.description).contains(plain)) {
      found.push_back(row);
    }
  }
  return found;
}

QStringList keysOf(const std::vector<Row>& rows) {
  QStringList keys;
  for (const Row& row : rows) keys << row.key;
  return keys;
}

QTableView& rowsView(suite::lookup::LookupDialog& dialog) {
  return *dialog.findChild<QTableView*>(QStringLiteral("rowsView"));
}
QLineEdit& searchBox(suite::lookup::LookupDialog& dialog) {
  return *dialog.findChild<QLineEdit*>(QStringLiteral("searchBox"));
}
int currentRow(suite::lookup::LookupDialog& dialog) {
  return rowsView(dialog).currentIndex().row();
}
// The matches as the dialog counts them, through the cursor it sums in steps.
qint64 matchesByCursor(suite::lookup::LookupQuery& query) {
  suite::odbc::Statement cursor = query.openMatchCursor();
  qint64 matches = 0;
  while (cursor.fetch()) matches += cursor.value(0).toInt();
  return matches;
}

using support::whenModal;

// Every background count has returned and whatever it delivered has been handed over: a late result of an
// older search has done whatever it would do.
void settleCounts() {
  // The order matters: only when the pool is idle has every result been posted, and only then does
  // sending the posted events hand all of them over.
  ASSERT_TRUE(suite::jobs::Pool::shared().waitForIdle(std::chrono::milliseconds(support::kHangMs)));
  QCoreApplication::sendPostedEvents();
}

// ---- the demo database, every configured data source
// --------------------------------------------------------

class DemoLookup : public ::testing::TestWithParam<dbtest::DataSource> {
 protected:
  // The skip check comes before the connection, so a machine without this data source skips the
  // test instead of failing it. The connection is an optional because it can be made only after
  // that check.
  void SetUp() override {
    DBTEST_SKIP_UNLESS_REGISTERED(GetParam().readOnly);
    connection.emplace(suite::odbc::Connection::connect(GetParam().readOnly, {}, {}));
    rubros =
        allRows(*connection, QStringLiteral("SELECT IDRUBRO, DESCRIPCION FROM V_TA_RUBROS ORDER BY IDRUBRO"));
    // Tests below use the rows with index 1 and 2 without checking, which this guarantees.
    ASSERT_GE(rubros.size(), 3u) << "the demo data has categories";
  }

  std::optional<suite::odbc::Connection> connection;
  std::vector<Row> rubros;
};

TEST_P(DemoLookup, OpensWithEveryRowInKeyOrderAndTheirNumber) {
  suite::lookup::LookupQuery query(*connection, QStringLiteral("v_ta_rubros"), QStringLiteral("idrubro"),
                                   QStringLiteral("Descripcion"), QString());
  suite::lookup::LookupDialog dialog(query, {});
  support::CheckedModel checked(&dialog.model());
  dialog.show();
  ASSERT_TRUE(support::waitForExposed(&dialog));
  ASSERT_EVENTUALLY(dialog.model().counted());

  EXPECT_EQ(query.columnNames().size(), 2) << "no extra column";
  EXPECT_EQ(query.columnNames().at(0).compare(QStringLiteral("IDRUBRO"), Qt::CaseInsensitive), 0);
  EXPECT_EQ(dialog.model().matchingRows(), static_cast<qint64>(rubros.size()));
  EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("countLabel"))
                  ->text()
                  .contains(QString::number(rubros.size())));
  for (int row = 0; row < static_cast<int>(rubros.size()); ++row) {
    EXPECT_EQ(dialog.model().index(row, 0).data().toString(), rubros[row].key);
    EXPECT_EQ(dialog.model().index(row, 1).data().toString(), rubros[row].description);
  }
  EXPECT_EQ(currentRow(dialog), 0);
  EXPECT_TRUE(searchBox(dialog).hasFocus());
}

TEST_P(DemoLookup, TypingSearchesKeysAndDescriptionsArrowsMoveAndEnterPicks) {
  // A word from the middle of a description, typed in the wrong case.
  const QString description = rubros[1].description;
  const QString word = description.mid(description.size() / 3, 3).toLower();
  const std::vector<Row> expected = matching(rubros, word);
  ASSERT_FALSE(expected.empty());

  QString table = QStringLiteral("V_TA_RUBROS");
  QString key = QStringLiteral("IDRUBRO");
  whenModal([&](QWidget& modal) {
    auto& dialog = static_cast<suite::lookup::LookupDialog&>(modal);
    support::CheckedModel checked(&dialog.model());
    QTest::keyClicks(&searchBox(dialog), word);
    ASSERT_EVENTUALLY(dialog.model().matchingRows() == static_cast<qint64>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(dialog.model().index(static_cast<int>(i), 0).data().toString(), expected[i].key);
    }
    if (expected.size() > 1) {
      QTest::keyClick(&searchBox(dialog), Qt::Key_Down);
      EXPECT_EQ(currentRow(dialog), 1) << "Down moves the rows while the search box has the focus";
      QTest::keyClick(&searchBox(dialog), Qt::Key_Up);
    }
    EXPECT_EQ(currentRow(dialog), 0);
    QTest::keyClick(&searchBox(dialog), Qt::Key_Down);
    QTest::keyClick(&searchBox(dialog), Qt::Key_Return);
  });
  suite::lookup::runLookupDialog(*connection, table, 0, key, QString(), QStringLiteral("DESCRIPCION"), {});

  EXPECT_EQ(table, QStringLiteral("V_TA_RUBROS")) << "a pick leaves the table argument as it was";
  EXPECT_EQ(key, expected[std::min<size_t>(1, expected.size() - 1)].key);
}

TEST_P(DemoLookup, EnterRightAfterTypingPicksTheFirstMatchOfWhatWasTyped) {
  const Row& wanted = rubros.back();
  QString table = QStringLiteral("V_TA_RUBROS");
  QString key = QStringLiteral("IDRUBRO");
  whenModal([&](QWidget& modal) {
    auto& dialog = static_cast<suite::lookup::LookupDialog&>(modal);
    QTest::keyClicks(&searchBox(dialog), wanted.key);
    QTest::keyClick(&searchBox(dialog), Qt::Key_Enter);
  });
  suite::lookup::runLookupDialog(*connection, table, 0, key, QString(), QStringLiteral("DESCRIPCION"), {});
  EXPECT_EQ(key, matching(rubros, wanted.key).front().key);
}

TEST_P(DemoLookup, DoubleClickPicksTheRowClicked) {
  QString table = QStringLiteral("V_TA_RUBROS");
  QString key = QStringLiteral("IDRUBRO");
  whenModal([&](QWidget& modal) {
    auto& dialog = static_cast<suite::lookup::LookupDialog&>(modal);
    QTableView& view = rowsView(dialog);
    const QRect cell = view.visualRect(dialog.model().index(2, 1));
    // QTest's double-click is the second press alone; the user's first press comes before it.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, cell.center());
  });
  suite::lookup::runLookupDialog(*connection, table, 0, key, QString(), QStringLiteral("DESCRIPCION"), {});
  EXPECT_EQ(table, QStringLiteral("V_TA_RUBROS"));
  EXPECT_EQ(key, rubros[2].key);
}

TEST_P(DemoLookup, EscapeCancelsEmptyingTheTableAndKeepingTheKeyArgument) {
  QString table = QStringLiteral("V_TA_RUBROS");
  QString key = QStringLiteral("IDRUBRO");
  whenModal([](QWidget& modal) {
    auto& dialog = static_cast<suite::lookup::LookupDialog&>(modal);
    QTest::keyClick(&searchBox(dialog), Qt::Key_Down);
    QTest::keyClick(&searchBox(dialog), Qt::Key_Escape);
  });
  suite::lookup::runLookupDialog(*connection, table, 0, key, QString(), QStringLiteral("DESCRIPCION"), {});
  EXPECT_TRUE(table.isEmpty());
  EXPECT_EQ(key, QStringLiteral("IDRUBRO"));
}

TEST_P(DemoLookup, TheInitialSearchAndAnExtraColumnNamedLikeTheKeyAreHonoured) {
  suite::lookup::LookupQuery query(*connection, QStringLiteral("V_TA_RUBROS"), QStringLiteral("IDRUBRO"),
                                   QStringLiteral("DESCRIPCION"), QStringLiteral("idrubro"));
  EXPECT_EQ(query.columnNames().size(), 2) << "a column named twice is shown once";
  suite::lookup::LookupDialog dialog(query, rubros[0].key);
  EXPECT_EQ(searchBox(dialog).text(), rubros[0].key);
  EXPECT_EQ(dialog.model().matchingRows(), static_cast<qint64>(matching(rubros, rubros[0].key).size()));
}

TEST_P(DemoLookup, HostileSearchTextsAreMatchedLiterally) {
  suite::lookup::LookupQuery query(*connection, QStringLiteral("V_TA_RUBROS"), QStringLiteral("IDRUBRO"),
                                   QStringLiteral("DESCRIPCION"), QString());
  for (const QString& text : {QStringLiteral("%' OR 1=1 --"), QStringLiteral("_"), QStringLiteral("%"),
                              QStringLiteral("'); DROP TABLE TA_RUBROS; --")}) {
    query.setSearch(text);
    EXPECT_EQ(query.count(), static_cast<qint64>(matching(rubros, text).size())) << text.toStdString();
    EXPECT_EQ(matchesByCursor(query), query.count()) << text.toStdString();
  }
  EXPECT_EQ(allRows(*connection, QStringLiteral("SELECT IDRUBRO, DESCRIPCION FROM TA_RUBROS")).size(),
            rubros.size());
}

// The dialog over each table of the window's criteria, with the columns the catalogue gives it: its title
// names the table in words, its headings are captions in one style, and assistive technology is told what
// each part is.
struct WindowTable {
  // UTF-16 literals, because the titles and names contain accented letters.
  const char16_t* table;
  const char16_t* title;
  const char16_t* rows;  // the rows' accessible name
};
void PrintTo(const WindowTable& c, std::ostream* out) {
  *out << QString::fromUtf16(c.table).toStdString();
}

// Runs each table against each data source, so the words must not depend on how a database spells
// its names.
class WindowTableLookup : public ::testing::TestWithParam<std::tuple<dbtest::DataSource, WindowTable>> {};

TEST_P(WindowTableLookup, SpeaksInWordsToTheEyeAndToAssistiveTechnology) {
  const auto& [source, c] = GetParam();
  DBTEST_SKIP_UNLESS_REGISTERED(source.readOnly);
  auto connection = suite::odbc::Connection::connect(source.readOnly, {}, {});
  const QString table = QString::fromUtf16(c.table);
  QString description, key, extra;
  Def_QConsulta::LookupColumns(table, description, key, extra);
  suite::lookup::LookupQuery query(connection, table, key, description, extra);
  // Opened from a window of other letters, on a system whose language is not the program's.
  QWidget window;
  window.setFont(QFont(QStringLiteral("Liberation Sans"), 8));
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  struct Restore {
    ~Restore() { QLocale::setDefault(QLocale::system()); }
  } restore;
  suite::lookup::LookupDialog dialog(query, {}, &window);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(dialog.font().family(), window.font().family());

  EXPECT_EQ(dialog.windowTitle(), QString::fromUtf16(c.title));
  const QAbstractItemModel& model = dialog.model();
  ASSERT_EQ(model.columnCount(), 2) << "the extra column is the description";
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Código"));
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Descripción"));
  EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).toString(), query.columnNames().at(0));

  auto name = [](QObject* object) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    return accessible != nullptr ? accessible->text(QAccessible::Name) : QString();
  };
  const QString rowsName = QString::fromUtf16(c.rows);
  EXPECT_EQ(name(&dialog), dialog.windowTitle());
  EXPECT_EQ(name(&searchBox(dialog)), QStringLiteral("Buscar ") + rowsName.toLower());
  EXPECT_EQ(name(&rowsView(dialog)), rowsName);
  QLabel& count = *dialog.findChild<QLabel*>(QStringLiteral("countLabel"));
  ASSERT_EVENTUALLY(dialog.model().counted());
  EXPECT_EQ(name(&count), count.text()) << "the count is told as it reads";
  const qint64 matching = dialog.model().matchingRows();
  if (matching > 1) {
    EXPECT_EQ(count.text(),
              QLocale(QStringLiteral("es_AR")).toString(matching) + QStringLiteral(" registros"));
  }
  // Every control a user reaches has a name, the search box's clear button too.
  for (QWidget* w : dialog.findChildren<QWidget*>()) {
    if (w->focusPolicy() == Qt::NoFocus || !w->isVisibleTo(&dialog)) continue;
    EXPECT_FALSE(name(w).trimmed().isEmpty())
        << w->metaObject()->className() << " " << w->objectName().toStdString();
  }
  searchBox(dialog).setText(QStringLiteral("x"));  // the clear button shows with a text
  for (QToolButton* b : searchBox(dialog).findChildren<QToolButton*>()) {
    EXPECT_EQ(name(b), QStringLiteral("Borrar la búsqueda"));
  }
  QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(&rowsView(dialog));
  ASSERT_NE(rows->tableInterface(), nullptr);
  EXPECT_EQ(rows->tableInterface()->columnDescription(1), QStringLiteral("Descripción"));
  for (QObject* part :
       {static_cast<QObject*>(&searchBox(dialog)), static_cast<QObject*>(&rowsView(dialog))}) {
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(part)->text(QAccessible::Description).isEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    , WindowTableLookup,
    ::testing::Combine(::testing::ValuesIn(dbtest::dataSources()),
                       ::testing::Values(WindowTable{u"V_MA_ARTICULOS", u"Consulta de artículos",
                                                     u"Artículos"},
                                         WindowTable{u"MA_CUENTAS", u"Consulta de cuentas", u"Cuentas"},
                                         WindowTable{u"V_TA_RUBROS", u"Consulta de rubros", u"Rubros"},
                                         WindowTable{u"V_TA_TIPOARTICULO", u"Consulta de tipos de artículo",
                                                     u"Tipos de artículo"})),
    [](const auto& info) {
      // The underscores are taken out of the table name, so the only one that this adds parts the
      // data source from the table: V_TA_RUBROS ends up as VTARUBROS.
      QString name = QString::fromUtf16(std::get<1>(info.param).table);
      return std::get<0>(info.param).label + "_" + name.remove(u'_').toStdString();
    });

// Tables and columns that the captions do not list are put in words from their names, or keep them.
TEST(LookupCaptions, OtherNamesAreSaidFromTheirParts) {
  using suite::lookup::columnCaption;
  using suite::lookup::lookupTitle;
  const std::pair<const char16_t*, const char16_t*> titles[] = {
      {u"v_ta_rubros", u"Consulta de rubros"},
      {u"V_TA_MotivoStock", u"Consulta de motivo stock"},
      {u"P_TA_EstadoCivil", u"Consulta de estado civil"},
      {u"TA_USUARIOS", u"Consulta de usuarios"},
      {u"MV_EJERCICIOS", u"Consulta de ejercicios"},
      {u"V_", u"Consulta"},
  };
  for (const auto& [table, title] : titles) {
    EXPECT_EQ(lookupTitle(QString::fromUtf16(table)), QString::fromUtf16(title));
  }
  EXPECT_EQ(columnCaption(QStringLiteral("IDCOND_CPRA_VTA"), true), QStringLiteral("Código"));
  EXPECT_EQ(columnCaption(QStringLiteral("razon_social")), QStringLiteral("Razón social"));
  EXPECT_EQ(columnCaption(QStringLiteral("ID"), true), QStringLiteral("Número"));
  EXPECT_EQ(columnCaption(QStringLiteral("Idioma")), QStringLiteral("Idioma")) << "only a key is a code";
  EXPECT_EQ(columnCaption(QStringLiteral("Stock")), QStringLiteral("Stock"));
}

// What is syntax to the patterns a search becomes (GLOB on SQLite, regular expressions on PostgreSQL) is only
// text to the search.
TEST_P(DemoLookup, PatternCharactersInTheSearchAreLiteral) {
  const std::vector<Row> articles = allRows(
      *connection, QStringLiteral("SELECT IdArticulo, Descripcion FROM V_MA_ARTICULOS ORDER BY IdArticulo"));
  suite::lookup::LookupQuery query(*connection, QStringLiteral("V_MA_ARTICULOS"),
                                   QStringLiteral("IdArticulo"), QStringLiteral("Descripcion"), {});
  for (const char16_t* text : {u"n.º 2", u".", u"1/2\"", u"x *", u"?", u"[", u"]", u"(", u"^L", u"$", u"|",
                               u"+", u"{2}", u"\\d", u"m\u00B2"}) {
    const QString search = QString::fromUtf16(text);
    query.setSearch(search);
    EXPECT_EQ(query.count(), qint64(matching(articles, search).size())) << search.toStdString();
  }
  query.setSearch(QStringLiteral("n.º 2"));
  EXPECT_GT(query.count(), 0) << "the demo data has such descriptions";
  // A search of letters with the most forms, as long as a search gets, is one that the database takes.
  query.setSearch(QString(5 * suite::lookup::LookupQuery::kLongestSearch, u'Á'));
  EXPECT_EQ(query.search().size(), suite::lookup::LookupQuery::kLongestSearch);
  EXPECT_EQ(query.count(), 0);
  EXPECT_TRUE(query.rows(0, 10).empty());
}

// Searches typed in lower case and without accents, as they come to the keyboard, find the rows that their
// exact forms find: those whose key begins with the text or whose description holds it, letter case and
// accents aside.
struct PlainSearch {
  // A search as it is typed beside the exact form whose rows it must find.
  const char* name;
  const char16_t* table;
  const char16_t* key;
  const char16_t* description;
  const char16_t* typed;
  const char16_t* exact;
};
void PrintTo(const PlainSearch& c, std::ostream* out) {
  *out << c.name;
}

// The brand typed as YAGUARETE checks the opposite direction: capitals without an accent must find
// small letters with one.
const PlainSearch kPlainSearches[] = {
    {"SupplierCity", u"MA_CUENTAS", u"Codigo", u"Descripcion", u"cordoba", u"Córdoba"},
    {"SupplierWithDiaeresis", u"MA_CUENTAS", u"Codigo", u"Descripcion", u"guemes", u"Güemes"},
    {"ArticleBrandWithEnye", u"V_MA_ARTICULOS", u"IdArticulo", u"Descripcion", u"nandu", u"Ñandú"},
    {"ArticleBrandAcute", u"V_MA_ARTICULOS", u"IdArticulo", u"Descripcion", u"YAGUARETE", u"Yaguareté"},
    {"ArticleWordsWithEnye", u"V_MA_ARTICULOS", u"IdArticulo", u"Descripcion", u"cano de pvc",
     u"Caño de PVC"},
    {"ArticleCodePrefix", u"V_MA_ARTICULOS", u"IdArticulo", u"Descripcion", u"alm00001", u"ALM00001"},
    {"Category", u"V_TA_RUBROS", u"IDRUBRO", u"DESCRIPCION", u"plomeria y sanitarios",
     u"Plomería y Sanitarios"},
    {"ArticleType", u"V_TA_TIPOARTICULO", u"IDTIPO", u"DESCRIPCION", u"fabricacion", u"Fabricación"},
};

class SearchWithoutCaseOrAccents
    : public ::testing::TestWithParam<std::tuple<dbtest::DataSource, PlainSearch>> {};

TEST_P(SearchWithoutCaseOrAccents, FindsTheRowsOfTheExactForm) {
  const auto& [source, c] = GetParam();
  DBTEST_SKIP_UNLESS_REGISTERED(source.readOnly);
  auto connection = suite::odbc::Connection::connect(source.readOnly, {}, {});
  const QString table = QString::fromUtf16(c.table);
  const QString key = QString::fromUtf16(c.key);
  const QString description = QString::fromUtf16(c.description);
  const QStringList expected = keysOf(matching(
      allRows(connection, QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1").arg(key, description, table)),
      QString::fromUtf16(c.exact)));
  ASSERT_FALSE(expected.isEmpty()) << "the exact form finds nothing in the demo data";

  suite::lookup::LookupQuery query(connection, table, key, description, {});
  for (const char16_t* text : {c.typed, c.exact}) {
    SCOPED_TRACE(QString::fromUtf16(text).toStdString());
    query.setSearch(QString::fromUtf16(text));
    QStringList found;
    for (const QStringList& row : query.rows(0, 100000)) found << row.at(0);
    EXPECT_EQ(found, expected);
    EXPECT_EQ(query.count(), expected.size());
    EXPECT_EQ(matchesByCursor(query), expected.size());
  }
}

INSTANTIATE_TEST_SUITE_P(, SearchWithoutCaseOrAccents,
                         ::testing::Combine(::testing::ValuesIn(dbtest::dataSources()),
                                            ::testing::ValuesIn(kPlainSearches)),
                         [](const auto& info) {
                           return std::get<0>(info.param).label + "_" + std::get<1>(info.param).name;
                         });

// With the session's login on PostgreSQL the catalog is asked once for a table: a later lookup of it reads
// its rows at once. When the table has changed under the session, the first page read fails, and the lookup
// after it asks again. On SQLite the catalog is asked each time: a name that it does not know, between double
// quotes, reads there as a text, so a kept name would not fail.
class CatalogKept : public ::testing::TestWithParam<dbtest::DataSource> {};

TEST_P(CatalogKept, UntilAPageReadFails) {
  DBTEST_SKIP_UNLESS_REGISTERED(GetParam().writable);
  const bool keptHere = GetParam().label == "PostgreSQL";
  auto db = suite::odbc::Connection::connect(GetParam().writable, {}, {});
  const QString table = dbtest::uniqueKey(QStringLiteral("LK_CATALOG")).replace(u'-', u'_');
  db.execute(QStringLiteral("CREATE TABLE %1 (K VARCHAR(8) PRIMARY KEY, D VARCHAR(20))").arg(table));
  db.execute(QStringLiteral("INSERT INTO %1 VALUES ('A1', 'uno')").arg(table));
  const dbtest::Login stored = dbtest::login(GetParam().writable);
  const suite::lookup::LookupLogin login{GetParam().writable, stored.user, stored.password};
  auto lookUp = [&] {
    return suite::lookup::LookupQuery(db, table, QStringLiteral("K"), QStringLiteral("D"), {}, login);
  };
  EXPECT_EQ(lookUp().rows(0, 10).size(), 1u);

  db.execute(QStringLiteral("DROP TABLE %1").arg(table));
  db.execute(QStringLiteral("CREATE TABLE %1 (CODE VARCHAR(8) PRIMARY KEY, D VARCHAR(20))").arg(table));
  if (keptHere) {
    auto kept = lookUp();  // what the catalog said before: no error yet
    EXPECT_THROW(kept.rows(0, 10), suite::odbc::Error);
  }
  try {
    lookUp();
    ADD_FAILURE() << "the catalog was not asked again";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.number(), runtime::errors::kItemNotFound);
    EXPECT_TRUE(error.description().contains(QStringLiteral("'K'"))) << error.description().toStdString();
  }
  db.execute(QStringLiteral("DROP TABLE %1").arg(table));
}

INSTANTIATE_TEST_SUITE_P(, CatalogKept, ::testing::ValuesIn(dbtest::dataSources()), dbtest::rowName);

// The articles, unlike the categories, fill more than a page, so their count is not known from the first one.
std::optional<suite::lookup::LookupQuery> articles(suite::odbc::Connection& connection,
                                                   std::optional<suite::lookup::LookupLogin> login) {
  std::optional<suite::lookup::LookupQuery> query;
  query.emplace(connection, QStringLiteral("V_MA_ARTICULOS"), QStringLiteral("IdArticulo"),
                QStringLiteral("Descripcion"), QString(), std::move(login));
  return query;
}

TEST_P(DemoLookup, WithTheLoginTheCountComesFromItsOwnConnectionAndOnlyForTheNewestSearch) {
  const dbtest::Login stored = dbtest::login(GetParam().readOnly);
  auto query =
      articles(*connection, suite::lookup::LookupLogin{GetParam().readOnly, stored.user, stored.password});
  const qint64 all = query->count();
  query->setSearch(QStringLiteral("1"));
  const qint64 narrower = query->count();
  query->setSearch({});
  ASSERT_GT(narrower, suite::lookup::LookupModel::kPageRows) << "both searches must need a count";
  ASSERT_LT(narrower, all);

  suite::lookup::LookupDialog dialog(*query, {});
  suite::lookup::LookupModel& model = dialog.model();
  support::CheckedModel checked(&model);
  const QLabel& label = *dialog.findChild<QLabel*>(QStringLiteral("countLabel"));
  dialog.show();
  ASSERT_TRUE(support::waitForExposed(&dialog));
  ASSERT_EVENTUALLY(model.counted());
  EXPECT_EQ(model.matchingRows(), all);
  EXPECT_EQ(label.text(), QLocale(QStringLiteral("es_AR")).toString(all) + QStringLiteral(" registros"));

  // Both counts are under way before either result can be taken in: the older one must be dropped.
  model.setSearch({});
  model.setSearch(QStringLiteral("1"));
  EXPECT_FALSE(model.counted());
  rowsView(dialog).setCurrentIndex(model.index(0, 0));
  QTest::keyClick(&searchBox(dialog), Qt::Key_Down);
  EXPECT_EQ(currentRow(dialog), 1) << "the keys work while the count runs";
  ASSERT_EVENTUALLY(model.counted());
  EXPECT_EQ(model.matchingRows(), narrower);
  settleCounts();
  EXPECT_EQ(model.matchingRows(), narrower);
  EXPECT_EQ(model.rowCount(), narrower);
}

TEST_P(DemoLookup, ACountThatCannotConnectClosesTheDialogWithAnErrorWithoutThePassword) {
  const QString password = QStringLiteral("pw-Qx81-secret");
  auto query = articles(*connection, suite::lookup::LookupLogin{QStringLiteral("NoSuchLookupSource"),
                                                                QStringLiteral("clerk"), password});
  suite::lookup::LookupDialog dialog(*query, {});
  EXPECT_FALSE(dialog.model().counted());
  ASSERT_EVENTUALLY(dialog.error().has_value());
  EXPECT_FALSE(dialog.error()->description().contains(password));
}

struct MissingCase {
  const char* name;
  QString table, key, description, extra;
  int number;
  // Part of the error text, so the user learns which name is wrong and not merely that one is.
  QString named;  // what the message must name
};
void PrintTo(const MissingCase& c, std::ostream* out) {
  *out << c.name;
}

class DemoLookupErrors : public ::testing::TestWithParam<std::tuple<dbtest::DataSource, MissingCase>> {};

TEST_P(DemoLookupErrors, AMissingTableOrColumnIsAnErrorNamingIt) {
  const auto& [source, c] = GetParam();
  DBTEST_SKIP_UNLESS_REGISTERED(source.readOnly);
  suite::odbc::Connection connection = suite::odbc::Connection::connect(source.readOnly, {}, {});
  QString table = c.table;
  QString key = c.key;
  try {
    suite::lookup::runLookupDialog(connection, table, 0, key, c.extra, c.description, {});
    FAIL() << "no error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.number(), c.number);
    EXPECT_TRUE(error.description().contains(c.named)) << error.description().toStdString();
  }
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no dialog stays open";
}

// A table that is not found is a provider error, a column that is not found is a missing item.
// "V_TA_RUBRO_" would find V_TA_RUBROS if the underscore were a wildcard in the catalog search; it
// has to be taken as a letter like any other.
const MissingCase kMissing[] = {
    {"NoSuchTable",
     QStringLiteral("V_TA_NADA"),
     QStringLiteral("IDRUBRO"),
     QStringLiteral("DESCRIPCION"),
     {},
     runtime::errors::kProviderError,
     QStringLiteral("V_TA_NADA")},
    {"TableNameWithSql",
     QStringLiteral("V_TA_RUBROS\"; DROP TABLE TA_RUBROS; --"),
     QStringLiteral("IDRUBRO"),
     QStringLiteral("DESCRIPCION"),
     {},
     runtime::errors::kProviderError,
     QStringLiteral("DROP TABLE")},
    {"TableNameWithWildcard",
     QStringLiteral("V_TA_RUBRO_"),
     QStringLiteral("IDRUBRO"),
     QStringLiteral("DESCRIPCION"),
     {},
     runtime::errors::kProviderError,
     QStringLiteral("V_TA_RUBRO_")},
    {"NoSuchKey",
     QStringLiteral("V_TA_RUBROS"),
     QStringLiteral("CODIGO"),
     QStringLiteral("DESCRIPCION"),
     {},
     runtime::errors::kItemNotFound,
     QStringLiteral("CODIGO")},
    {"NoSuchDescription",
     QStringLiteral("V_TA_RUBROS"),
     QStringLiteral("IDRUBRO"),
     QStringLiteral("NOMBRE"),
     {},
     runtime::errors::kItemNotFound,
     QStringLiteral("NOMBRE")},
    {"ExtraColumnWithSql", QStringLiteral("V_TA_RUBROS"), QStringLiteral("IDRUBRO"),
     QStringLiteral("DESCRIPCION"), QStringLiteral("IDRUBRO\" FROM TA_RUBROS --"),
     runtime::errors::kItemNotFound, QStringLiteral("FROM TA_RUBROS")},
};

// One instantiation covers every DemoLookup test in this file, including those that stand far
// above it.
INSTANTIATE_TEST_SUITE_P(, DemoLookup, ::testing::ValuesIn(dbtest::dataSources()), dbtest::rowName);
INSTANTIATE_TEST_SUITE_P(, DemoLookupErrors,
                         ::testing::Combine(::testing::ValuesIn(dbtest::dataSources()),
                                            ::testing::ValuesIn(kMissing)),
                         [](const auto& info) {
                           return std::get<0>(info.param).label + "_" + std::get<1>(info.param).name;
                         });

TEST(LookupWithoutColumns, TellsTheUserAndChoosesNothing) {
  // No database is reached: a table the catalogue does not know has nothing to show.
  DBTEST_SKIP_UNLESS_REGISTERED(QStringLiteral("STOCK"));
  suite::odbc::Connection connection = suite::odbc::Connection::connect(QStringLiteral("STOCK"), {}, {});
  QString table = QStringLiteral("TA_DESCONOCIDA");
  QString key;
  QString shown;
  whenModal([&](QWidget& modal) {
    auto* box = qobject_cast<QMessageBox*>(&modal);
    ASSERT_NE(box, nullptr);
    shown = box->text();
    box->accept();
  });
  suite::lookup::runLookupDialog(connection, table, 0, key, QString(), QString(), {});
  EXPECT_TRUE(table.isEmpty());
  EXPECT_TRUE(shown.contains(QStringLiteral("TA_DESCONOCIDA"))) << shown.toStdString();
}

// ---- SQLite files made here
// ---------------------------------------------------------------------------------

// A SQLite database file written with the sqlite3 API, reached through the ODBC driver by its path.
class SqliteFile {
 public:
  SqliteFile() : path_(dir_.filePath(QStringLiteral("lookup.db"))) { open(); }
  // The handle may be null here, after connect() for example; sqlite3_close does nothing with a
  // null pointer.
  ~SqliteFile() { sqlite3_close(db_); }

  // Needs an open handle. After connect() there is none until reopen() has been called.
  void exec(const char* sql) {
    char* message = nullptr;
    ASSERT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
  }
  sqlite3* handle() { return db_; }

  // Through the sqlite3 shell, for tables of many rows: made by the library in this process, they would cost
  // minutes under the sanitizers, which watch every allocation it makes.
  void fill(const char* sql) {
    // The own handle is closed while the shell writes and opened again at the end, so exec() works
    // after fill().
    sqlite3_close(db_);
    db_ = nullptr;
    QProcess shell;
    // With -bail the shell stops at the first error and returns a code other than zero. Otherwise
    // it would go on with the next statement, and a failed one could pass unnoticed.
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), path_});
    shell.write(sql);
    // The shell reads statements until its input ends. Without this it would wait for more, and
    // the wait below would run out.
    shell.closeWriteChannel();
    ASSERT_TRUE(shell.waitForFinished(support::kHangMs));
    ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    reopen();
  }

  suite::odbc::Connection connect() {
    // Gives up the own handle, so that the ODBC connection is the only one on the file unless the
    // test calls reopen().
    sqlite3_close(db_);
    db_ = nullptr;
    return suite::odbc::Connection::connectWithString(
        QStringLiteral("DRIVER=%1;Database=%2").arg(QStringLiteral(DALVEMO_SQLITE_ODBC_DRIVER), path_));
  }
  // A second writer beside the ODBC connection, as another user of the database would be.
  void reopen() { open(); }

 private:
  // A writer waits for the readers it meets (the dialog's count reads in the background) for as long as only
  // a hang takes, so that what it writes never fails for being early.
  void open() {
    ASSERT_EQ(sqlite3_open(path_.toUtf8().constData(), &db_), SQLITE_OK);
    sqlite3_busy_timeout(db_, support::kHangMs);
  }

  // Must stay before path_, which is initialised from it. It is also destroyed last, so the folder
  // is removed after the database has been closed.
  QTemporaryDir dir_;
  QString path_;
  sqlite3* db_ = nullptr;
};

TEST(LookupOnOddData, WildcardsQuotesAndEscapesInTheSearchAreLiteral) {
  SqliteFile file;
  file.exec(
      "CREATE TABLE CODES (CODE VARCHAR(10) PRIMARY KEY, NAME VARCHAR(40));"
      "INSERT INTO CODES VALUES ('A_1', 'under_score'), ('AB1', 'plain'), ('A%1', 'fifty%off'),"
      "  ('A!1', 'bang!'), ('Q1', 'it''s'), ('X1', 'back\\slash'), ('Z1', 'OR 1=1'),"
      "  ('G*1', 'st*r'), ('G?1', 'wh?'), ('G[1', 'br[cket');");
  suite::odbc::Connection connection = file.connect();
  suite::lookup::LookupQuery query(connection, QStringLiteral("codes"), QStringLiteral("code"),
                                   QStringLiteral("name"), {});

  const std::pair<QString, QStringList> cases[] = {
      {QStringLiteral("_"), {QStringLiteral("A_1")}},
      {QStringLiteral("a_"), {QStringLiteral("A_1")}},
      {QStringLiteral("%"), {QStringLiteral("A%1")}},
      {QStringLiteral("!"), {QStringLiteral("A!1")}},
      {QStringLiteral("'"), {QStringLiteral("Q1")}},
      {QStringLiteral("\\"), {QStringLiteral("X1")}},
      {QStringLiteral("%' OR 1=1 --"), {}},
      {QStringLiteral("or 1=1"), {QStringLiteral("Z1")}},
      {QStringLiteral("*"), {QStringLiteral("G*1")}},
      {QStringLiteral("g?"), {QStringLiteral("G?1")}},
      {QStringLiteral("["), {QStringLiteral("G[1")}},
      {QStringLiteral("a"),
       {QStringLiteral("A!1"), QStringLiteral("A%1"), QStringLiteral("AB1"), QStringLiteral("A_1"),
        QStringLiteral("X1")}},
  };
  for (const auto& [text, keys] : cases) {
    query.setSearch(text);
    QStringList found;
    for (const QStringList& row : query.rows(0, 100)) found.append(row.at(0));
    EXPECT_EQ(found, keys) << "search " << text.toStdString();
    EXPECT_EQ(query.count(), keys.size()) << "search " << text.toStdString();
    EXPECT_EQ(matchesByCursor(query), keys.size()) << "search " << text.toStdString();
  }
}

TEST(LookupOnOddData, NamesWithQuotesAreQuotedAsTheDatabaseSpellsThem) {
  SqliteFile file;
  file.exec(
      "CREATE TABLE \"Odd \"\"Table\"\"\" (\"Key \"\"Col\"\"\" INTEGER PRIMARY KEY, \"Desc;--\" TEXT, Extra "
      "TEXT);"
      "INSERT INTO \"Odd \"\"Table\"\"\" VALUES (7, 'seven', 'x'), (12, 'twelve', 'y');");
  suite::odbc::Connection connection = file.connect();
  suite::lookup::LookupQuery query(connection, QStringLiteral("odd \"table\""), QStringLiteral("KEY \"COL\""),
                                   QStringLiteral("desc;--"), QStringLiteral("EXTRA"));
  EXPECT_EQ(query.columnNames(),
            (QStringList{QStringLiteral("Key \"Col\""), QStringLiteral("Desc;--"), QStringLiteral("Extra")}));
  query.setSearch(QStringLiteral("1"));
  ASSERT_EQ(query.count(), 1) << "a number key is searched as its text";
  EXPECT_EQ(query.rows(0, 10).at(0),
            (QStringList{QStringLiteral("12"), QStringLiteral("twelve"), QStringLiteral("y")}));
}

TEST(LookupOnOddData, AMillionRowsOpenAtOnceAndScrollToTheEnd) {
  constexpr int kRows = 1'000'000;
  SqliteFile file;
  file.fill(
      "CREATE TABLE BIG (ID VARCHAR(10) PRIMARY KEY, NAME VARCHAR(40));"
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 999999) "
      "INSERT INTO BIG SELECT substr('000000' || i, -7), 'Item ' || i FROM n;");
  suite::odbc::Connection connection = file.connect();

  suite::lookup::LookupQuery query(connection, QStringLiteral("BIG"), QStringLiteral("ID"),
                                   QStringLiteral("NAME"), {});
  // Not under the model checks, which keep a persistent index of every row inserted: minutes for a million
  // under the sanitizers. The other tests run the same model under them on smaller tables.
  suite::lookup::LookupDialog dialog(query, {});
  dialog.show();
  ASSERT_TRUE(support::waitForExposed(&dialog));
  ASSERT_EVENTUALLY(dialog.model().counted());
  EXPECT_EQ(dialog.model().matchingRows(), kRows);
  EXPECT_EQ(dialog.model().rowCount(), kRows);

  QTest::keyClick(&searchBox(dialog), Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(currentRow(dialog), kRows - 1);
  QTableView& view = rowsView(dialog);
  ASSERT_EVENTUALLY(view.rowAt(view.viewport()->height() - 2) == kRows - 1);
  EXPECT_EQ(dialog.model().index(kRows - 1, 1).data().toString(), QStringLiteral("Item 999999"));
  QTest::keyClick(&searchBox(dialog), Qt::Key_PageUp);
  EXPECT_LT(currentRow(dialog), kRows - 1);
  EXPECT_EQ(dialog.model().index(currentRow(dialog), 0).data().toString(),
            QString::number(currentRow(dialog)).rightJustified(7, u'0'));

  QTest::keyClick(&dialog, Qt::Key_Return);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.chosenKey(), QString::number(currentRow(dialog)).rightJustified(7, u'0'));
}

// Bidirectional controls and other control characters in a value are shown as marks, never applied: the rows
// paint exactly as rows holding the replacement mark in their place ("gnp.exe" after a right-to-left override
// would otherwise read "exe.png"; SQLite's driver would end a text at its NUL), while the key handed back is
// the value as the database holds it.
TEST(LookupOnOddData, BidiAndControlCharactersShowAsMarksNeverApplied) {
  SqliteFile file;
  file.exec(
      "CREATE TABLE ODD (ID VARCHAR(10) PRIMARY KEY, NAME TEXT);"
      "CREATE TABLE MARKED (ID VARCHAR(10) PRIMARY KEY, NAME TEXT);"
      "INSERT INTO ODD VALUES ('A' || char(8238) || 'b', char(8238) || 'gnp.exe'),"
      "  ('B', 'x' || char(8294) || 'y' || char(8297) || char(1) || 'z' || char(0) || 'tras el nulo');"
      "INSERT INTO MARKED VALUES ('A' || char(65533) || 'b', char(65533) || 'gnp.exe'),"
      "  ('B', 'x' || char(65533) || 'y' || char(65533) || char(65533) || 'z' || char(65533) || 'tras el "
      "nulo');");
  suite::odbc::Connection connection = file.connect();
  const auto painted = [&](const QString& table, QString* firstKey) {
    suite::lookup::LookupQuery query(connection, table, QStringLiteral("ID"), QStringLiteral("NAME"), {});
    suite::lookup::LookupDialog dialog(query, {});
    dialog.resize(400, 200);
    dialog.show();
    EXPECT_TRUE(support::waitForExposed(&dialog));
    QTableView& view = rowsView(dialog);
    view.clearSelection();
    view.setCurrentIndex({});
    searchBox(dialog).setFocus();
    QTest::keyClick(&dialog, Qt::Key_Return);  // picks nothing: no row is current
    if (firstKey) *firstKey = dialog.model().key(0);
    return view.viewport()->grab().toImage();
  };
  QString key;
  const QImage odd = painted(QStringLiteral("ODD"), &key);
  const QImage marked = painted(QStringLiteral("MARKED"), nullptr);
  EXPECT_EQ(odd, marked);
  EXPECT_EQ(key, QStringLiteral("A\u202eb")) << "the key as the database holds it";
}

TEST(LookupOnOddData, RowsAndKeysComeBeforeTheCountAndAnOlderCountNeverReplacesANewerOne) {
  // Enough rows for every search here to need a count; the order of events comes from holding the count, not
  // from how long it takes.
  constexpr int kRows = 3000;
  SqliteFile file;
  file.exec(
      "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME TEXT);"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
      "INSERT INTO T SELECT i, CASE i % 2 WHEN 0 THEN 'even ' ELSE 'odd ' END || i FROM n;");
  suite::odbc::Connection connection = file.connect();
  suite::lookup::LookupQuery query(connection, QStringLiteral("T"), QStringLiteral("ID"),
                                   QStringLiteral("NAME"), {});
  suite::lookup::LookupDialog dialog(query, {});
  suite::lookup::LookupModel& model = dialog.model();
  support::CheckedModel checked(&model);
  model.holdCount(true);
  dialog.show();
  ASSERT_TRUE(support::waitForExposed(&dialog));
  const QLabel& label = *dialog.findChild<QLabel*>(QStringLiteral("countLabel"));

  EXPECT_FALSE(model.counted());
  EXPECT_EQ(label.text(), QStringLiteral("contando…"));
  EXPECT_EQ(model.index(0, 1).data().toString(), QStringLiteral("odd 1"));
  QTest::keyClick(&searchBox(dialog), Qt::Key_Down);
  EXPECT_EQ(currentRow(dialog), 1);
  // The scroll range reaches past the first page by reading on, with the count still held.
  QTest::keyClick(&searchBox(dialog), Qt::Key_End, Qt::ControlModifier);
  ASSERT_EVENTUALLY(model.rowCount() > suite::lookup::LookupModel::kPageRows);
  EXPECT_FALSE(model.counted());

  // The count of every row gets under way in the background, and a narrower search replaces it before its
  // result can be taken in (no event is handled in between; on a table this small the count may well have
  // returned already): that count is cancelled or done, and what it may deliver is dropped.
  model.holdCount(false);
  ASSERT_FALSE(model.counted());
  model.setSearch(QStringLiteral("even"));
  EXPECT_EQ(model.index(0, 1).data().toString(), QStringLiteral("even 2"));
  EXPECT_EQ(label.text(), QStringLiteral("contando…"));
  ASSERT_EVENTUALLY(model.counted());
  settleCounts();
  EXPECT_EQ(model.matchingRows(), kRows / 2);
  EXPECT_EQ(model.rowCount(), kRows / 2);
  EXPECT_EQ(label.text(),
            QLocale(QStringLiteral("es_AR")).toString(kRows / 2) + QStringLiteral(" registros"));

  // Enter picks while the count of the search is still held.
  model.holdCount(true);
  searchBox(dialog).clear();
  QTest::keyClicks(&searchBox(dialog), QStringLiteral("odd 1"));  // 556 rows: more than a page
  QTest::keyClick(&searchBox(dialog), Qt::Key_Return);
  EXPECT_FALSE(model.counted());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.chosenKey(), QStringLiteral("1"));
}

}  // namespace

TEST(LookupOnOddData, ADatabaseFailureWhileTheDialogIsOpenClosesItWithTheError) {
  SqliteFile file;
  file.exec("CREATE TABLE GONE (ID INTEGER PRIMARY KEY, NAME TEXT);");
  file.exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
      "INSERT INTO GONE SELECT i, 'row ' || i FROM n;");
  suite::odbc::Connection connection = file.connect();
  file.reopen();

  const std::pair<const char*, std::function<void(suite::lookup::LookupDialog&)>> steps[] = {
      {"ScrollingToRowsNotReadYet",
       [](suite::lookup::LookupDialog& dialog) {
         QTest::keyClick(&searchBox(dialog), Qt::Key_End, Qt::ControlModifier);
       }},
      {"Searching",
       [](suite::lookup::LookupDialog& dialog) {
         QTest::keyClicks(&searchBox(dialog), QStringLiteral("7"));
       }},
  };
  for (const auto& [name, step] : steps) {
    SCOPED_TRACE(name);
    file.exec("CREATE TABLE IF NOT EXISTS GONE (ID INTEGER PRIMARY KEY, NAME TEXT);");
    file.exec("INSERT OR IGNORE INTO GONE VALUES (1, 'one'), (500, 'five hundred'), (1000, 'thousand');");
    QString table = QStringLiteral("GONE");
    QString key = QStringLiteral("ID");
    whenModal([&, step = step](QWidget& modal) {
      file.exec("DROP TABLE GONE;");
      step(static_cast<suite::lookup::LookupDialog&>(modal));
    });
    try {
      suite::lookup::runLookupDialog(connection, table, 0, key, {}, QStringLiteral("NAME"), {});
      ADD_FAILURE() << "no error";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.number(), runtime::errors::kProviderError);
      EXPECT_TRUE(error.description().contains(QStringLiteral("GONE"), Qt::CaseInsensitive))
          << error.description().toStdString();
    }
  }
}

// ---- the report window with the real dialog
// ----------------------------------------------------------------

namespace {

// The window on recording doubles, but with our own field tools and a data session whose lookup is the real
// dialog over the demo database.
class WindowWithDialog : public window_test::WindowTest {
 protected:
  void SetUp() override {
    DBTEST_SKIP_UNLESS_REGISTERED(QStringLiteral("STOCK"));
    components::Shared<components::FieldTools>::Install(std::make_unique<suite::utility::FieldTools>());
    connection.emplace(suite::odbc::Connection::connect(QStringLiteral("STOCK"), {}, {}));
    doubles.session->lookupChoice = [this](QString& table, QString& key) {
      const auto& call = doubles.session->lookups.back();
      suite::lookup::runLookupDialog(*connection, table, call.mode, key, call.extra, call.description, {});
    };
    rubros =
        allRows(*connection, QStringLiteral("SELECT IDRUBRO, DESCRIPCION FROM V_TA_RUBROS ORDER BY IDRUBRO"));
    ASSERT_GE(rubros.size(), 2u);
  }

  std::optional<suite::odbc::Connection> connection;
  std::vector<Row> rubros;
};

TEST_F(WindowWithDialog, ARightClickPicksFromTheDialogAndTheFocusGoesOnToTheNextField) {
  open();
  showActive();
  Dalvemo& w = *window;
  w.txtFields(2).setFocus();
  ASSERT_EVENTUALLY(w.txtFields(2).hasFocus());
  whenModal([](QWidget& modal) {
    auto& dialog = static_cast<suite::lookup::LookupDialog&>(modal);
    QTest::keyClick(&searchBox(dialog), Qt::Key_Down);
    QTest::keyClick(&searchBox(dialog), Qt::Key_Return);
  });
  QTest::mouseClick(&w.txtFields(2), Qt::RightButton);

  EXPECT_EQ(w.txtFields(2).text(), rubros[1].key);
  EXPECT_EVENTUALLY(w.txtFields(3).hasFocus()) << "the simulated Enter moved on, as a typed one does";
}

TEST_F(WindowWithDialog, ACancelledDialogKeepsTheTextAndStillMovesOn) {
  open();
  showActive();
  Dalvemo& w = *window;
  w.txtFields(3).setText(QStringLiteral("XY"));
  w.txtFields(3).setFocus();
  ASSERT_EVENTUALLY(w.txtFields(3).hasFocus());
  whenModal([](QWidget& modal) { QTest::keyClick(&modal, Qt::Key_Escape); });
  auto& toolbar = static_cast<doubles::FakeToolbar&>(*w.TBarRep1);
  // The toolbar's lookup applies to field 3, which has just taken the focus.
  toolbar.press(QStringLiteral("CONSULTAR"));

  EXPECT_EQ(w.txtFields(3).text(), QStringLiteral("XY"));
  // In tab order the field after 3 is 6. The focus moves on although nothing was picked.
  EXPECT_EVENTUALLY(w.txtFields(6).hasFocus());
}

}  // namespace
