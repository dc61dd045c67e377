// The ODBC layer through the real driver manager and drivers, on every registered data source.

#include <gtest/gtest.h>
#include <sqlext.h>

#include <QDate>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <chrono>
#include <optional>

#include "DataSources.h"
#include "suite/odbc/BlockReader.h"
#include "suite/odbc/Catalog.h"
#include "suite/odbc/Connection.h"
#include "suite/odbc/Error.h"
#include "suite/odbc/Statement.h"

using namespace Qt::StringLiterals;
using dbtest::DataSource;

namespace {

// Each test gets a connection of its own, so time-outs and temporary tables made by one test do
// not reach the next.
class OdbcLayerTest : public testing::TestWithParam<DataSource> {
 protected:
  void SetUp() override {
    DBTEST_SKIP_UNLESS_REGISTERED(GetParam().readOnly);
    connection_.emplace(suite::odbc::Connection::connect(GetParam().readOnly, {}, {}, dbtest::kLoginSeconds));
  }
  suite::odbc::Connection& connection() { return *connection_; }

  std::optional<suite::odbc::Connection> connection_;
};

// ---- connecting ----

TEST_P(OdbcLayerTest, ConnectsAndReportsTheDbms) {
  const QString dbms = connection().dbmsName();
  // Other tests choose their SQL by comparing with these exact names, so a different spelling
  // would send them down the wrong branch.
  EXPECT_TRUE(dbms == u"SQLite"_s || dbms == u"PostgreSQL"_s) << dbms.toStdString();
  EXPECT_EQ(connection().identifierQuote(), u"\""_s);

  // The same data source through a connection string reaches the same database.
  suite::odbc::Connection byString = suite::odbc::Connection::connectWithString(
      u"DSN="_s + GetParam().readOnly + u";"_s, dbtest::kLoginSeconds);
  EXPECT_EQ(byString.dbmsName(), dbms);
}

// Another connection made like the first, by name and login or by connection string, reaches the same
// database and stands on its own: it outlives the first.
TEST_P(OdbcLayerTest, AnotherConnectionReachesTheSameDatabaseTheSameWay) {
  // Both fields are empty for a source without a login, and the connection by name then relies on
  // the data source alone.
  const dbtest::Login login = dbtest::login(GetParam().readOnly);
  std::optional<suite::odbc::Connection> byName;
  byName.emplace(suite::odbc::Connection::connect(GetParam().readOnly, login.user, login.password, 5));
  std::optional<suite::odbc::Connection> byString;
  byString.emplace(suite::odbc::Connection::connectWithString(u"DSN="_s + GetParam().readOnly + u";"_s, 5));
  // Holds pointers to the optionals, so that the loop can destroy the original connection itself
  // and not a copy.
  for (std::optional<suite::odbc::Connection>* first : {&byName, &byString}) {
    suite::odbc::Connection other = (*first)->openAnother();
    // The order is the point of the test: the second connection is opened from the first, the
    // first is closed, and only then is the second used. Anything still shared between them would
    // make the query fail.
    first->reset();
    suite::odbc::Statement statement(other);
    statement.execute(u"SELECT COUNT(*) FROM MA_ARTICULOS"_s);
    ASSERT_TRUE(statement.fetch());
    EXPECT_GT(statement.value(0).toLongLong(), 0);
  }
}

TEST(OdbcConnect, UnknownDataSourceFailsWithTheDriverManagersReason) {
  const QString password = u"Zorro-Ñandú-42"_s;
  try {
    suite::odbc::Connection::connect(u"NO_SUCH_DSN"_s, u"ana"_s, password, 3);
    FAIL() << "connected to a data source that does not exist";
  } catch (const suite::odbc::Error& e) {
    // IM002 comes from the driver manager, which finds no such name before any driver is involved,
    // so the result does not depend on the installed databases.
    EXPECT_EQ(e.sqlState(), u"IM002"_s);
    EXPECT_TRUE(e.description().startsWith(u"[IM002]"_s)) << e.description().toStdString();
    EXPECT_FALSE(e.description().contains(password));
    // what() is checked apart from description(), because either text may end up in a log or a
    // message.
    EXPECT_FALSE(QString::fromUtf8(e.what()).contains(password));
  }
}

TEST(OdbcConnect, ConnectionStringPasswordNeverReachesTheMessage) {
  const QString password = u"hunter2-secret"_s;
  try {
    suite::odbc::Connection::connectWithString(u"DSN=NO_SUCH_DSN;UID=ana;PWD="_s + password + u";"_s, 3);
    FAIL() << "connected to a data source that does not exist";
  } catch (const suite::odbc::Error& e) {
    // Only the presence of a state is asked for here; the test is about the password, which this
    // time travels inside the connection string.
    EXPECT_FALSE(e.sqlState().isEmpty());
    EXPECT_FALSE(e.description().contains(password));
  }
}

// A string that the driver manager and a driver could each read their own way is refused before either sees
// it: the data source the first "DSN" names would be opened by one and the second by the other.
TEST(OdbcConnect, AConnectionStringTheGrammarRefusesReachesNoDriver) {
  for (const QString& text :
       {u"DSN=STOCK;UID=ana;dsn=OTHER;"_s, u"DSN=STOCK;PWD={open;"_s, u"DSN=STOCK;lonely;"_s}) {
    SCOPED_TRACE(text.toStdString());
    try {
      suite::odbc::Connection::connectWithString(text, 3);
      FAIL() << "connected through a string the grammar refuses";
    } catch (const suite::odbc::Error& e) {
      EXPECT_EQ(e.sqlState(), u"HY000"_s);
      EXPECT_TRUE(e.description().contains(u"cadena de conexión"_s)) << e.description().toStdString();
      EXPECT_FALSE(e.description().contains(u"open"_s)) << "a value reached the message";
    }
  }
}

// The lock wait reaches the database itself: SQLite's busy time-out, PostgreSQL's lock_timeout.
TEST_P(OdbcLayerTest, LockTimeoutReachesTheDatabase) {
  ASSERT_TRUE(connection().setLockTimeout(std::chrono::milliseconds(1500)));
  const bool sqlite = connection().dbmsName() == u"SQLite"_s;
  suite::odbc::Statement statement(connection());
  // Each database is asked for its current setting in its own way, so the check reads what the
  // server or engine holds and not what the connection object remembers.
  statement.execute(sqlite ? u"PRAGMA busy_timeout"_s : u"SHOW lock_timeout"_s);
  ASSERT_TRUE(statement.fetch());
  // SQLite answers with the bare number of milliseconds. PostgreSQL adds the largest unit that
  // divides evenly: 1500 is not a whole number of seconds, so it shows "1500ms", where 1000 would
  // show "1s".
  EXPECT_EQ(statement.value(0).toString(), sqlite ? u"1500"_s : u"1500ms"_s);
  EXPECT_FALSE(connection().isDead());
}

// A PostgreSQL login carries the lock wait to the server itself, with no statement of its own, beside the
// libpq options that the data source gives the driver; a data source whose own options would be lost under
// ours keeps them, and the wait is then set by a statement. Each case on a data source of its own, a copy of
// the test server's section with its pqopt line, in a private odbc.ini.
TEST(OdbcConnect, PostgreSqlLockWaitTravelsWithTheLogin) {
  const QString server = u"STOCK_PG"_s;
  DBTEST_SKIP_UNLESS_REGISTERED(server);
  QFile shared(qEnvironmentVariable("ODBCINI"));
  ASSERT_TRUE(shared.open(QIODevice::ReadOnly));
  QString section;
  bool inside = false;
  for (const QString& line : QString::fromUtf8(shared.readAll()).split(u'\n')) {
    if (line.startsWith(u'[')) inside = line.trimmed() == u"["_s + server + u']';
    if (inside && !line.startsWith(u'[')) section += line + u'\n';
  }
  struct Case {
    const char* name;
    QString pqopt;                 // the data source's own line, none when empty
    QString applicationName;       // what the server then says of it; empty: not asked
    QString lockWaitBeforeAnySet;  // SHOW lock_timeout after the login alone
  } cases[] = {
      {"no_options_of_its_own", {}, {}, u"1500ms"_s},
      {"options_of_its_own_kept", u"application_name=dalvemo_pqopt"_s, u"dalvemo_pqopt"_s, u"1500ms"_s},
      {"its_own_server_options_win", u"options='-c lock_timeout=2500'"_s, {}, u"2500ms"_s},
  };
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString ini = folder.filePath(u"odbc.ini"_s);
  {
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);  // it holds the password
    for (const Case& c : cases) {
      file.write((u"["_s + QString::fromLatin1(c.name) + u"]\n"_s + section).toUtf8());
      if (!c.pqopt.isEmpty()) file.write((u"pqopt = "_s + c.pqopt + u"\n\n"_s).toUtf8());
    }
  }
  const QByteArray before = qgetenv("ODBCINI");
  qputenv("ODBCINI", ini.toLocal8Bit());
  const dbtest::Login login = dbtest::login(server);
  const auto show = [](suite::odbc::Connection& connection, const QString& setting) {
    suite::odbc::Statement statement(connection);
    statement.execute(u"SHOW "_s + setting);
    return statement.fetch() ? statement.value(0).toString() : QString();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    suite::odbc::Connection connection =
        suite::odbc::Connection::connect(QString::fromLatin1(c.name), login.user, login.password,
                                         dbtest::kLoginSeconds, std::chrono::milliseconds(1500));
    EXPECT_EQ(show(connection, u"lock_timeout"_s), c.lockWaitBeforeAnySet);
    if (!c.applicationName.isEmpty()) {
      EXPECT_EQ(show(connection, u"application_name"_s), c.applicationName);
    }
    ASSERT_TRUE(connection.setLockTimeout(std::chrono::milliseconds(1500)));
    EXPECT_EQ(show(connection, u"lock_timeout"_s), u"1500ms"_s);
    // Another connection made alike, as after a lost link, has it again.
    suite::odbc::Connection again = connection.openAnother();
    EXPECT_EQ(show(again, u"lock_timeout"_s), c.lockWaitBeforeAnySet);
  }
  qputenv("ODBCINI", before);
}

// ---- statements ----

TEST_P(OdbcLayerTest, FailedStatementCarriesTheDriversDiagnostics) {
  suite::odbc::Statement statement(connection());
  try {
    statement.execute(u"SELECT * FROM NO_SUCH_TABLE_AT_ALL"_s);
    FAIL() << "a query on a missing table ran";
  } catch (const suite::odbc::Error& e) {
    // The two databases use different states for a missing table, so just the fixed length of an
    // SQLSTATE is checked.
    EXPECT_EQ(e.sqlState().size(), 5);
    EXPECT_TRUE(e.description().contains(u"NO_SUCH_TABLE_AT_ALL"_s, Qt::CaseInsensitive))
        << e.description().toStdString();
  }
}

TEST_P(OdbcLayerTest, QueryTimeoutOfTheConnectionReachesNewStatements) {
  // Set before the statement is made, since the value is taken over by new statements. The query
  // afterwards shows that a statement with the time-out still runs.
  connection().setQueryTimeout(360);
  suite::odbc::Statement statement(connection());
  EXPECT_EQ(statement.queryTimeout(), 360);
  statement.execute(u"SELECT CLAVE FROM TA_CONFIGURACION"_s);
  EXPECT_TRUE(statement.fetch());
}

// A result's columns are described without the driver's own questions (see Statement::describeResult), and
// as the driver describes them when asked the whole of it: the concise type, the size and the digits, for
// the tables and views the program reads and for computed values, dates and times among them.
TEST_P(OdbcLayerTest, ResultColumnsAreDescribedAsTheDriverDescribesThem) {
  const bool sqlite = connection().dbmsName() == u"SQLite"_s;
  const QString queries[] = {
      u"SELECT * FROM MA_ARTICULOS WHERE 1 = 0"_s,
      u"SELECT * FROM V_MA_ARTICULOS WHERE 1 = 0"_s,
      u"SELECT * FROM TA_CONFIGURACION"_s,
      u"SELECT COUNT(*), 1.5, 'a', CAST(2.25 AS NUMERIC(10,2)), CAST('x' AS VARCHAR(3))"_s,
      sqlite ? u"SELECT DATE('now'), TIME('now'), DATETIME('now')"_s
             : u"SELECT CURRENT_DATE, LOCALTIME, LOCALTIMESTAMP, INTERVAL '1 day'"_s,
  };
  for (const QString& sql : queries) {
    SCOPED_TRACE(sql.toStdString());
    suite::odbc::Statement statement(connection());
    statement.execute(sql);
    ASSERT_FALSE(statement.columns().empty());
    for (size_t i = 0; i < statement.columns().size(); ++i) {
      const suite::odbc::ColumnInfo& described = statement.columns()[i];
      SQLWCHAR name[256];
      SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
      SQLULEN size = 0;
      ASSERT_TRUE(SQL_SUCCEEDED(SQLDescribeColW(statement.handle(), SQLUSMALLINT(i + 1), name, 256,
                                                &nameLength, &type, &size, &digits, &nullable)));
      SCOPED_TRACE(described.name.toStdString());
      EXPECT_EQ(described.sqlType, type);
      EXPECT_EQ(described.size, size);
      EXPECT_EQ(described.decimalDigits, digits);
    }
  }
}

struct RoundTrip {
  const char* name;
  QVariant value;
};

// Each value goes in as a bound parameter and comes back from a temporary table unchanged.
TEST_P(OdbcLayerTest, ParametersRoundTrip) {
  // Ordered as they are inserted and read back. The longest text has 5000 characters, which fits
  // the 6000 of the column but takes 10000 bytes in UTF-8, as "á" needs two.
  const RoundTrip cases[] = {
      {"accents_and_enye", u"Pinturería «Ñandú» – café"_s},
      {"quotes", u"O'Brien \"el tano\" ''; --"_s},
      {"surrogate_pairs", u"caja 📦 de 🔩"_s},
      {"empty_text_is_not_null", u""_s},
      {"null_text", QVariant(QMetaType::fromType<QString>())},
      {"long_text_in_pieces", QString(5000, u'á')},
  };
  connection().execute(u"CREATE TEMPORARY TABLE tmp_roundtrip (n INTEGER, t VARCHAR(6000))"_s);
  int n = 0;
  for (const RoundTrip& c : cases) {
    // The counter numbers the rows 1 to 6, so that ORDER BY n returns them in the order of the
    // cases.
    connection().execute(u"INSERT INTO tmp_roundtrip (n, t) VALUES (?, ?)"_s, {++n, c.value});
  }
  suite::odbc::Statement statement(connection());
  statement.execute(u"SELECT n, t FROM tmp_roundtrip ORDER BY n"_s);
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(statement.fetch());
    // Read and dropped to keep the reading from left to right, an order that ODBC drivers may
    // insist on when columns are fetched one at a time.
    statement.value(0);
    const QVariant back = statement.value(1);
    // A null and an empty text both turn into "" in the next check, so nullness has to be compared
    // on its own.
    EXPECT_EQ(back.isNull(), c.value.isNull());
    EXPECT_EQ(back.toString(), c.value.toString());
  }
  EXPECT_FALSE(statement.fetch());
}

TEST_P(OdbcLayerTest, NumbersRoundTripAsNumbers) {
  connection().execute(
      u"CREATE TEMPORARY TABLE tmp_numbers (amount BIGINT, ratio DOUBLE PRECISION, missing INTEGER)"_s);
  connection().execute(u"INSERT INTO tmp_numbers (amount, ratio, missing) VALUES (?, ?, ?)"_s,
                       {qlonglong(1) << 40, 1234.5, QVariant(QMetaType::fromType<int>())});
  suite::odbc::Statement statement(connection());
  statement.execute(u"SELECT amount, ratio, missing FROM tmp_numbers"_s);
  ASSERT_TRUE(statement.fetch());
  // 1 << 40 is 1099511627776, far beyond 32 bits, so a value that passed through a 32-bit integer
  // anywhere on the way would not come back.
  EXPECT_EQ(statement.value(0).toLongLong(), qlonglong(1) << 40);
  EXPECT_DOUBLE_EQ(statement.value(1).toDouble(), 1234.5);
  EXPECT_TRUE(statement.value(2).isNull());
}

TEST_P(OdbcLayerTest, WideValuesInAnIntegerColumnAreNotWrapped) {
  if (connection().dbmsName() != u"SQLite"_s) {
    GTEST_SKIP() << "only SQLite keeps 64 bits in an INTEGER column";
  }
  // The low 32 bits of this number are 7, so a cut value would come back as a believable 7 and not
  // as an error.
  const qlonglong wide = (qlonglong(1) << 40) + 7;
  connection().execute(u"CREATE TEMPORARY TABLE tmp_wide (n INTEGER)"_s);
  connection().execute(u"INSERT INTO tmp_wide (n) VALUES (?), (?)"_s, {wide, 5});
  const QString sql = u"SELECT n FROM tmp_wide ORDER BY n DESC"_s;

  suite::odbc::Statement rowByRow(connection());
  rowByRow.execute(sql);
  ASSERT_TRUE(rowByRow.fetch());
  // The sort puts the wide value first and 5 after it, so one statement must deliver both sizes
  // from the same column. Qt compares numeric variants by value, so the integer type inside them
  // may differ.
  EXPECT_EQ(rowByRow.value(0), QVariant(wide));
  ASSERT_TRUE(rowByRow.fetch());
  EXPECT_EQ(rowByRow.value(0), QVariant(5));

  suite::odbc::Statement block(connection());
  block.execute(sql);
  // The block reader fetches by another path than value() on the statement, so the same wide value
  // is checked again there, both as a variant and as a plain integer.
  suite::odbc::BlockReader reader(block);
  ASSERT_TRUE(reader.next());
  EXPECT_EQ(reader.value(0), QVariant(wide));
  EXPECT_EQ(reader.integer(0), wide);
}

// ---- block fetch ----

// Every value of every column of the article view, in order, as row-by-row reading gives it.
std::vector<QVariantList> readRowByRow(suite::odbc::Connection& connection, const QString& sql) {
  suite::odbc::Statement statement(connection);
  statement.execute(sql);
  std::vector<QVariantList> rows;
  while (statement.fetch()) {
    QVariantList row;
    for (int c = 0; c < static_cast<int>(statement.columns().size()); ++c) {
      row << statement.value(c);
    }
    rows.push_back(row);
  }
  return rows;
}

TEST_P(OdbcLayerTest, BlockFetchGivesTheSameRowsAsRowByRow) {
  const QString sql = u"SELECT * FROM V_MA_ARTICULOS ORDER BY IdArticulo"_s;
  const std::vector<QVariantList> expected = readRowByRow(connection(), sql);
  ASSERT_GE(expected.size(), 3000u);

  for (SQLULEN rowsPerBlock : {SQLULEN(7), SQLULEN(1024)}) {
    SCOPED_TRACE(rowsPerBlock);
    suite::odbc::Statement statement(connection());
    statement.execute(sql);
    suite::odbc::BlockReader::Options options;
    options.rowsPerBlock = rowsPerBlock;
    suite::odbc::BlockReader reader(statement, options);
    // SQLite's driver reads a cut value whole only on a block of one row.
    EXPECT_EQ(reader.rowsPerBlock(), connection().dbmsName() == u"SQLite"_s ? 1 : rowsPerBlock);
    size_t row = 0;
    while (reader.next()) {
      ASSERT_LT(row, expected.size());
      for (int c = 0; c < reader.columnCount(); ++c) {
        const QVariant value = reader.value(c);
        ASSERT_EQ(value, expected[row][c]) << "row " << row << ", column " << c;
        if (reader.columns()[c].kind() == suite::odbc::ValueKind::Text) {
          ASSERT_EQ(reader.textView(c), value.toString());
        }
      }
      ++row;
    }
    EXPECT_EQ(row, expected.size());
  }
}

// Values longer than their buffers, in blocks that hold some cut and some whole, come back whole: texts of
// any length (PostgreSQL's TEXT, reported 255 wide, and SQLite's, which holds no declared width), a cut one
// in the first and in the last row of a block, and binary values.
TEST_P(OdbcLayerTest, BlockFetchReadsValuesLongerThanTheirBuffersWhole) {
  const bool sqlite = connection().dbmsName() == u"SQLite"_s;
  connection().execute(sqlite ? u"CREATE TEMPORARY TABLE tmp_long (n INTEGER, t VARCHAR(20), b BLOB)"_s
                              : u"CREATE TEMPORARY TABLE tmp_long (n INTEGER, t TEXT, b BYTEA)"_s);
  const QList<qsizetype> lengths = {300, 3, 0, 9, 5000, 11, 70000, 1};
  QStringList texts;
  for (int n = 0; n < lengths.size(); ++n) {
    QString text;
    for (qsizetype i = 0; i < lengths[n]; ++i) text += QChar(char16_t(u'a' + (i + n) % 26));
    if (lengths[n] > 20) text += u"ñ📦"_s;
    texts << text;
    connection().execute(u"INSERT INTO tmp_long (n, t, b) VALUES (?, ?, ?)"_s, {n, text, text.toUtf8()});
  }
  connection().execute(u"INSERT INTO tmp_long (n, t, b) VALUES (?, ?, ?)"_s,
                       {int(lengths.size()), QVariant(QMetaType::fromType<QString>()),
                        QVariant(QMetaType::fromType<QByteArray>())});

  for (SQLULEN rowsPerBlock : {SQLULEN(1), SQLULEN(3), SQLULEN(1024)}) {
    SCOPED_TRACE(rowsPerBlock);
    suite::odbc::Statement statement(connection());
    statement.execute(u"SELECT n, t, b FROM tmp_long ORDER BY n"_s);
    suite::odbc::BlockReader::Options options;
    options.rowsPerBlock = rowsPerBlock;
    options.maxTextChars = 10;
    suite::odbc::BlockReader reader(statement, options);
    int row = 0;
    while (reader.next()) {
      ASSERT_EQ(reader.integer(0), row);
      if (row == lengths.size()) {
        EXPECT_TRUE(reader.isNull(1));
        EXPECT_TRUE(reader.value(1).isNull());
        EXPECT_TRUE(reader.value(2).isNull());
      } else {
        EXPECT_EQ(reader.value(1).toString().size(), texts[row].size()) << "row " << row;
        EXPECT_TRUE(reader.value(1).toString() == texts[row]) << "row " << row;
        EXPECT_TRUE(reader.textView(1) == texts[row]) << "row " << row;
        EXPECT_TRUE(reader.value(2).toByteArray() == texts[row].toUtf8()) << "row " << row;
      }
      ++row;
    }
    EXPECT_EQ(row, lengths.size() + 1);
  }
}

// SQLite's driver ends a text at its first NUL whatever type it is read as; selected as its bytes, the text
// comes whole, through both ways of reading: a NUL inside, one past the bound buffer, multibyte characters,
// an empty text apart from NULL, and a NULL first row (by which the driver describes the column as text).
TEST_P(OdbcLayerTest, TextsSelectedAsTheirBytesComeWholeWithTheirNuls) {
  if (!connection().cutsTextAtNul()) GTEST_SKIP() << "the driver gives every text whole";
  connection().execute(u"CREATE TEMPORARY TABLE tmp_nul (n INTEGER, t VARCHAR(20))"_s);
  connection().execute(
      u"INSERT INTO tmp_nul VALUES (0, NULL), (1, 'abc' || char(0) || 'def'), (2, ''),"
      "  (3, 'ñandú' || char(0, 0, 128230)), (4, replace(hex(zeroblob(15)), '0', 'x') || char(0) || replace(hex(zeroblob(20)), '0', 'y'))"_s);
  const std::vector<std::optional<QString>> expected = {std::nullopt, u"abc\0def"_s, u""_s, u"ñandú\0\0📦"_s,
                                                        QString(30, u'x') + QChar(u'\0') + QString(40, u'y')};
  // Decoded by the reader, or left as bytes for the caller (a text longer than its buffer comes whole too).
  for (const auto& [rowsPerBlock, decode] :
       std::vector<std::pair<SQLULEN, bool>>{{1, true}, {2, true}, {1, false}, {2, false}}) {
    SCOPED_TRACE(testing::Message() << rowsPerBlock << (decode ? " decoded" : " as bytes"));
    suite::odbc::Statement statement(connection());
    statement.readTextFromBytes({1});
    statement.execute(u"SELECT n, "_s + suite::odbc::Connection::textAsBytes(u"\"t\""_s) +
                      u" FROM tmp_nul ORDER BY n"_s);
    ASSERT_EQ(statement.columns()[1].kind(), suite::odbc::ValueKind::Text);
    suite::odbc::BlockReader::Options options;
    options.rowsPerBlock = rowsPerBlock;
    options.maxTextChars = 10;
    options.decodeBytes = decode;
    suite::odbc::BlockReader reader(statement, options);
    size_t row = 0;
    for (; reader.next(); ++row) {
      ASSERT_LT(row, expected.size());
      const QVariant value = reader.value(1);
      EXPECT_EQ(value.metaType(), QMetaType::fromType<QString>()) << "row " << row;
      EXPECT_EQ(reader.isNull(1), !expected[row]) << "row " << row;
      EXPECT_EQ(value.isNull(), !expected[row]) << "row " << row;
      if (expected[row]) {
        EXPECT_TRUE(value.toString() == *expected[row]) << "row " << row;
        EXPECT_TRUE(QString::fromUtf8(reader.bytes(1)) == *expected[row]) << "row " << row;
        if (decode) {
          EXPECT_TRUE(reader.textView(1) == *expected[row]) << "row " << row;
        }
      }
    }
    EXPECT_EQ(row, expected.size());
  }
  suite::odbc::Statement statement(connection());
  statement.readTextFromBytes({0});
  statement.execute(u"SELECT "_s + suite::odbc::Connection::textAsBytes(u"t"_s) +
                    u" FROM tmp_nul ORDER BY n"_s);
  for (const std::optional<QString>& text : expected) {
    ASSERT_TRUE(statement.fetch());
    const QVariant value = statement.value(0);
    EXPECT_EQ(value.isNull(), !text);
    if (text) {
      EXPECT_TRUE(value.toString() == *text);
    }
  }
}

TEST_P(OdbcLayerTest, BlockFetchOfNoRows) {
  suite::odbc::Statement statement(connection());
  statement.execute(u"SELECT CLAVE, Valor FROM TA_CONFIGURACION WHERE 1 = 0"_s);
  suite::odbc::BlockReader reader(statement);
  EXPECT_FALSE(reader.next());
  // Asked a second time on purpose: after the end, next() must go on saying false and not raise an
  // error.
  EXPECT_FALSE(reader.next());
}

// ---- catalog ----

struct TableCase {
  const char* name;
  QString asked;
  std::optional<QString> found;  // the real name, as SQLite spells it
};

TEST_P(OdbcLayerTest, FindsTablesWithoutRegardToCaseAndNothingElse) {
  // In an SQL pattern "_" matches any one character and "%" any run of them, so "TA_REPORTE_"
  // would find TA_REPORTES and "TA_%" several tables. The name must be taken literally.
  const TableCase cases[] = {
      {"view_in_other_case", u"v_ma_articulos"_s, u"V_MA_ARTICULOS"_s},
      {"table_as_written", u"TA_CONFIGURACION"_s, u"TA_CONFIGURACION"_s},
      {"mixed_case_table", u"Ma_Cuentas"_s, u"MA_CUENTAS"_s},
      {"missing", u"NO_SUCH_TABLE"_s, std::nullopt},
      {"underscore_is_no_wildcard", u"TA_REPORTE_"_s, std::nullopt},
      {"percent_is_no_wildcard", u"TA_%"_s, std::nullopt},
      {"sql_in_the_name", u"TA_REPORTES'; DROP TABLE TA_REPORTES; --"_s, std::nullopt},
      {"empty", u""_s, std::nullopt},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<suite::odbc::TableName> table = suite::odbc::findTable(connection(), c.asked);
    // An ASSERT because the comparison below reads c.found, which holds a value only when both
    // sides agree.
    ASSERT_EQ(table.has_value(), c.found.has_value());
    if (table) {
      // PostgreSQL keeps unquoted names in lower case, so the spelling found there may differ from
      // the one listed.
      EXPECT_EQ(table->name.compare(*c.found, Qt::CaseInsensitive), 0) << table->name.toStdString();
    }
  }
  // Also shows that the statement hidden in one of the names above was not run.
  EXPECT_TRUE(suite::odbc::tableExists(connection(), u"TA_REPORTES"_s));
}

TEST_P(OdbcLayerTest, ColumnsComeWithTheirRealNames) {
  std::optional<suite::odbc::TableName> table = suite::odbc::findTable(connection(), u"ta_configuracion"_s);
  ASSERT_TRUE(table);
  std::vector<suite::odbc::ColumnInfo> columns = suite::odbc::tableColumns(connection(), *table);
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_EQ(columns[0].name.compare(u"CLAVE"_s, Qt::CaseInsensitive), 0);
  EXPECT_EQ(columns[0].nullability, suite::odbc::Nullability::NoNulls);
  EXPECT_EQ(columns[1].nullability, suite::odbc::Nullability::Nullable);

  // Asked for as VALOR, the answer must be the database's own spelling, identical to the one the
  // column list gave.
  EXPECT_EQ(suite::odbc::findColumn(connection(), u"TA_CONFIGURACION"_s, u"VALOR"_s), columns[1].name);
  EXPECT_EQ(suite::odbc::findColumn(connection(), u"TA_CONFIGURACION"_s, u"NOPE"_s), std::nullopt);
  // An unknown table gives the same empty answer as an unknown column, not an exception.
  EXPECT_EQ(suite::odbc::findColumn(connection(), u"NO_SUCH_TABLE"_s, u"VALOR"_s), std::nullopt);

  // The view has every column that the report request names, whatever case the database keeps.
  for (const QString& name :
       {u"IdArticulo"_s, u"idrubro"_s, u"cuentaproveedor"_s, u"idTipo"_s, u"Descripcion"_s, u"USASERIE"_s,
        u"USALOTE"_s, u"EXENTO"_s, u"SUSPENDIDO"_s, u"Stock"_s, u"Unidad"_s, u"Costo"_s, u"Precio1"_s,
        u"Precio4"_s, u"precio5"_s, u"DescRubro"_s}) {
    EXPECT_TRUE(suite::odbc::findColumn(connection(), u"V_MA_ARTICULOS"_s, name)) << name.toStdString();
  }
}

TEST_P(OdbcLayerTest, QuotedIdentifiersStayOneName) {
  const QString hostile = u"a\"b; DROP TABLE TA_REPORTES; --"_s;
  const QString quoted = connection().quoteIdentifier(hostile);
  // The quote inside the name is doubled and the whole is wrapped in quotes, so a"b becomes "a""b"
  // and the rest stays part of the name.
  EXPECT_EQ(quoted, u"\"a\"\"b; DROP TABLE TA_REPORTES; --\""_s);
  suite::odbc::Statement statement(connection());
  statement.execute(u"SELECT 1 AS "_s + quoted);
  ASSERT_EQ(statement.columns().size(), 1u);
  // The database undoes the doubling: the column carries the original text, and there is just one
  // column, so the semicolon ended nothing.
  EXPECT_EQ(statement.columns()[0].name, hostile);
  EXPECT_TRUE(suite::odbc::tableExists(connection(), u"TA_REPORTES"_s));

  // Neither an empty name nor one with a zero character can be written as a quoted identifier, so
  // both are refused before any SQL is built.
  EXPECT_THROW(connection().quoteIdentifier(QString()), std::invalid_argument);
  EXPECT_THROW(connection().quoteIdentifier(u"a"_s + QChar(0) + u"b"_s), std::invalid_argument);
}

TEST(OdbcCatalog, PlainIdentifiers) {
  // A plain name begins with a letter or an underscore; digits may follow but not lead, so "_x1"
  // passes and "1x" does not. Spaces, quotes and the empty name fail.
  EXPECT_TRUE(suite::odbc::isPlainIdentifier(u"V_MA_ARTICULOS"_s));
  EXPECT_TRUE(suite::odbc::isPlainIdentifier(u"_x1"_s));
  EXPECT_FALSE(suite::odbc::isPlainIdentifier(u"1x"_s));
  EXPECT_FALSE(suite::odbc::isPlainIdentifier(u"a b"_s));
  EXPECT_FALSE(suite::odbc::isPlainIdentifier(u"a\"b"_s));
  EXPECT_FALSE(suite::odbc::isPlainIdentifier(u""_s));
}

// Runs each TEST_P above once per data source, with the row's label at the end of the test name,
// as in BlockFetchOfNoRows/SQLite. The plain TEST cases run once, without the fixture.
INSTANTIATE_TEST_SUITE_P(DataSources, OdbcLayerTest, testing::ValuesIn(dbtest::dataSources()),
                         dbtest::rowName);

}  // namespace
