// The data session through the real driver manager, on every registered data source.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>

#include "DataSources.h"
#include "runtime/Recordset.h"
#include "runtime/RuntimeError.h"
#include "suite/data_session/DataSession.h"
#include "suite/lookup/LookupQuery.h"
#include "suite/odbc/Connection.h"
#include "suite/odbc/Statement.h"
#include "support/Eventually.h"

using namespace Qt::StringLiterals;
using dbtest::DataSource;
using runtime::Recordset;
using runtime::RuntimeError;

namespace {

struct Message {
  QString title;
  QString text;
};

// A data session whose messages are recorded instead of shown.
struct RecordingSession {
  // The session's callback captures `this` and writes here, so the order of the two members
  // matters: the list is built before the session and destroyed after it. A copied or moved
  // RecordingSession would leave the callback writing to the old object's list.
  std::vector<Message> messages;
  suite::data_session::DataSession session{[this](const QString& title, const QString& text) {
    messages.push_back({title, text});
  }};
};

// Runs `call` and hands back the RuntimeError it throws; a call that does not throw fails the test.
template <class Call>
RuntimeError errorOf(Call call) {
  try {
    call();
  } catch (const RuntimeError& e) {
    return e;
  }
  // The failure is recorded without leaving the function, so a caller still gets an object to
  // compare; its number 0 and empty description stand for "nothing thrown".
  ADD_FAILURE() << "no RuntimeError was thrown";
  return RuntimeError(0, {});
}

class DataSessionTest : public testing::TestWithParam<DataSource> {
 protected:
  void SetUp() override {
    // The macro returns from SetUp on a skip, so the connect below is not tried and the test body
    // does not run.
    DBTEST_SKIP_UNLESS_REGISTERED(GetParam().writable);
    connect(GetParam().writable);
  }

  void connect(const QString& dataSource) {
    session().SetDbName(dataSource);
    session().Connect(0, dbtest::kLoginSeconds);
    // ASSERT_TRUE leaves just this helper, not its caller. That is enough because SetUp does
    // nothing after it, and gtest does not run a test body once SetUp has failed fatally. The
    // first recorded message becomes the failure text, since Connect reports by message.
    ASSERT_TRUE(session().IsConnected())
        << (recording_.messages.empty() ? std::string() : recording_.messages.front().text.toStdString());
  }

  void open(const QString& select, Recordset& rs) {
    session().OpenRecordset(select, rs, &session().Connection(), components::ado::kOpenForwardOnly,
                            components::ado::kLockReadOnly, components::ado::kCmdUnspecified);
  }

  // A configuration row of this test's own, so that parallel tests never meet.
  QString insertConfiguration(const QVariant& value) {
    const QString key = dbtest::uniqueKey(u"odbc-test"_s);
    session().odbcConnection().execute(u"INSERT INTO TA_CONFIGURACION (CLAVE, Valor) VALUES (?, ?)"_s,
                                       {key, value});
    // Noted after the insert has gone through, so a failed insert leaves no key for TearDown to
    // delete.
    keys_ << key;
    return key;
  }

  void TearDown() override {
    // Runs after failed and skipped tests too. A skipped test has no keys, so the loop does not
    // ask an unconnected session for its connection, which would throw.
    for (const QString& key : keys_) {
      session().odbcConnection().execute(u"DELETE FROM TA_CONFIGURACION WHERE CLAVE = ?"_s, {key});
    }
  }

  suite::data_session::DataSession& session() { return recording_.session; }

  RecordingSession recording_;
  QStringList keys_;
};

TEST_P(DataSessionTest, ReadsAFieldByNameWithoutRegardToCase) {
  Recordset rs;
  open(u"SELECT * FROM TA_CONFIGURACION WHERE LTRIM(RTRIM(CLAVE)) = 'NOMBRE'"_s, rs);
  ASSERT_TRUE(rs.IsOpen());
  EXPECT_FALSE(rs.Bof());
  EXPECT_FALSE(rs.Eof());
  EXPECT_EQ(rs.FieldValue(u"Valor"_s).toString(), u"Ferretería Los Andes S.A."_s);
  // Both spellings must reach the same field; the comparison is between the variants themselves,
  // not their text.
  EXPECT_EQ(rs.FieldValue(u"VALOR"_s), rs.FieldValue(u"valor"_s));
  EXPECT_EQ(errorOf([&] { rs.FieldValue(u"NoSuchField"_s); }).number(), runtime::errors::kItemNotFound);
  // The query gives one row. The first MoveNext steps past it and just sets Eof; the second starts
  // from Eof, where there is no row to leave, and throws.
  rs.MoveNext();
  EXPECT_TRUE(rs.Eof());
  EXPECT_EQ(errorOf([&] { rs.MoveNext(); }).number(), runtime::errors::kNoRowCurrent);
  session().CloseRecordset(rs);
  EXPECT_FALSE(rs.IsOpen());
}

TEST_P(DataSessionTest, NoRowsMeansBof) {
  Recordset rs;
  open(u"SELECT * FROM TA_CONFIGURACION WHERE CLAVE = 'no such key'"_s, rs);
  // An empty result sets both end marks at once, while a freshly opened result with rows sets
  // neither. Reading a field is then an error, not a null value.
  EXPECT_TRUE(rs.Bof());
  EXPECT_TRUE(rs.Eof());
  EXPECT_EQ(errorOf([&] { rs.FieldValue(u"Valor"_s); }).number(), runtime::errors::kNoRowCurrent);
}

TEST_P(DataSessionTest, NullIsANullVariantAndEmptyTextIsNot) {
  // A QVariant made from a type alone is null and is stored as NULL; one that holds an empty
  // string is not null. The two rows differ in nothing else but their keys.
  const QString nullKey = insertConfiguration(QVariant(QMetaType::fromType<QString>()));
  const QString emptyKey = insertConfiguration(u""_s);
  Recordset rs;
  open(u"SELECT * FROM TA_CONFIGURACION WHERE CLAVE = '%1'"_s.arg(nullKey), rs);
  EXPECT_TRUE(rs.FieldValue(u"Valor"_s).isNull());
  // The recordset is used again below, and opening one that is still open is refused.
  rs.Close();
  // Without a connection argument the session's own connection is used.
  session().OpenRecordset(u"SELECT * FROM TA_CONFIGURACION WHERE CLAVE = '%1'"_s.arg(emptyKey), rs, nullptr,
                          0, 1, -1);
  EXPECT_FALSE(rs.FieldValue(u"Valor"_s).isNull());
  EXPECT_EQ(rs.FieldValue(u"Valor"_s).toString(), u""_s);
}

TEST_P(DataSessionTest, DriverFailureIsAProviderErrorWithTheDiagnostics) {
  Recordset rs;
  const RuntimeError e = errorOf([&] { open(u"SELECT * FROM TA_NO_EXISTE"_s, rs); });
  EXPECT_EQ(e.number(), runtime::errors::kProviderError);
  EXPECT_TRUE(e.description().startsWith(u"["_s)) << e.description().toStdString();
  // Compared without regard to case because PostgreSQL folds unquoted names to lower case and may
  // report the table as ta_no_existe.
  EXPECT_TRUE(e.description().contains(u"TA_NO_EXISTE"_s, Qt::CaseInsensitive))
      << e.description().toStdString();
  // A failed open must leave the recordset closed, so that a caller can use it for another query.
  EXPECT_FALSE(rs.IsOpen());
}

struct BadArguments {
  const char* name;
  int16_t cursorType;
  int16_t lockType;
  int32_t options;
};

TEST_P(DataSessionTest, RefusesCursorsItCannotGive) {
  // Each row departs in one argument from the set 0, 1, -1, which the session accepts in the tests
  // above, so a refusal can be put down to that argument.
  const BadArguments cases[] = {
      {"keyset_cursor", 1, 1, -1},
      {"dynamic_cursor", 2, 1, -1},
      {"optimistic_lock", 0, 3, -1},
      {"table_command", 0, 1, 2},
  };
  for (const BadArguments& c : cases) {
    SCOPED_TRACE(c.name);
    Recordset rs;
    const RuntimeError e = errorOf([&] {
      session().OpenRecordset(u"SELECT * FROM TA_CONFIGURACION"_s, rs, nullptr, c.cursorType, c.lockType,
                              c.options);
    });
    // The query itself is valid, so the number must come from the check of the arguments and not
    // from the driver.
    EXPECT_EQ(e.number(), 3001);
    EXPECT_FALSE(rs.IsOpen());
  }
}

TEST_P(DataSessionTest, AnOpenRecordsetCannotBeOpenedAgain) {
  Recordset rs;
  open(u"SELECT * FROM TA_REPORTES"_s, rs);
  EXPECT_EQ(errorOf([&] { open(u"SELECT * FROM TA_REPORTES"_s, rs); }).number(), 3705);
  // The refusal must not disturb the result that was already open.
  EXPECT_TRUE(rs.IsOpen());
}

TEST_P(DataSessionTest, CommandTimeoutReachesTheStatements) {
  components::DbConnection& connection = session().Connection();
  EXPECT_EQ(connection.CommandTimeout(), 30) << "ADO's default until the program sets its own";
  connection.SetCommandTimeout(360);
  EXPECT_EQ(connection.CommandTimeout(), 360);
  // Built after the time-out was set, because the test is about what a new statement takes over.
  // The value goes in through the component interface and is read back on the ODBC side of the
  // same session.
  suite::odbc::Statement statement(session().odbcConnection());
  EXPECT_EQ(statement.queryTimeout(), 360);
}

TEST_P(DataSessionTest, CatalogSettingNamesTheDataSourceAndTheDbms) {
  const QString setting = session().CatalogSetting();
  EXPECT_TRUE(setting.startsWith(u"DSN="_s + GetParam().writable + u";DBMS="_s)) << setting.toStdString();
  // Strictly longer means that some DBMS name follows the last "=". For STOCK_TEST the fixed parts
  // and the name make 10 + 10 = 20 characters, and "DSN=STOCK_TEST;DBMS=SQLite" has 26.
  EXPECT_GT(setting.size(), (u"DSN=;DBMS="_s + GetParam().writable).size());
}

// ---- reads expected together (start-up's) ----

QString configurationRead(const QString& key) {
  return u"SELECT * FROM TA_CONFIGURACION WHERE LTRIM(RTRIM(CLAVE)) = '%1'"_s.arg(key);
}

// What a read of the configuration gives: its Valor, "<none>" when it has no row, "<null>" for a null.
QString valueOf(suite::data_session::DataSession& session, const QString& select) {
  Recordset rs;
  session.OpenRecordset(select, rs, nullptr, 0, 1, -1);
  if (rs.Bof()) return u"<none>"_s;
  const QVariant value = rs.FieldValue(u"Valor"_s);
  return value.isNull() ? u"<null>"_s : value.toString();
}

// Expected reads give what each read gives on its own, a missing row and a null among them; on PostgreSQL
// all of them come from the one batch that the first started, and SQLite reads each as it comes. Each answer
// is given once: the same read again reads the database, and sees a value changed since.
TEST_P(DataSessionTest, ExpectedReadsGiveWhatEachReadGives) {
  const QString text = insertConfiguration(u"uno"_s);
  const QString null = insertConfiguration(QVariant(QMetaType::fromType<QString>()));
  const QStringList reads = {configurationRead(text), configurationRead(u"no such key"_s),
                             configurationRead(null), configurationRead(u"NOMBRE"_s)};
  session().expectReads(reads);
  EXPECT_EQ(valueOf(session(), reads[0]), u"uno"_s);
  session().odbcConnection().execute(u"UPDATE TA_CONFIGURACION SET Valor = 'dos' WHERE CLAVE = ?"_s, {text});
  EXPECT_EQ(valueOf(session(), reads[1]), u"<none>"_s);
  EXPECT_EQ(valueOf(session(), reads[2]), u"<null>"_s);
  EXPECT_EQ(valueOf(session(), reads[3]), u"Ferretería Los Andes S.A."_s);
  const bool batched = session().odbcConnection().dbmsName() == u"PostgreSQL"_s;
  EXPECT_EQ(session().readsAnsweredFromBatch(), batched ? 4 : 0);
  EXPECT_EQ(valueOf(session(), reads[0]), u"dos"_s);
  EXPECT_EQ(session().readsAnsweredFromBatch(), batched ? 4 : 0);
}

// Answers that no read asked for are forgotten: a later read sees the database as it is then.
TEST_P(DataSessionTest, ForgottenAnswersAreReadAgain) {
  const QString first = insertConfiguration(u"uno"_s);
  const QString second = insertConfiguration(u"uno"_s);
  session().expectReads({configurationRead(first), configurationRead(second)});
  EXPECT_EQ(valueOf(session(), configurationRead(first)), u"uno"_s);
  session().odbcConnection().execute(u"UPDATE TA_CONFIGURACION SET Valor = 'dos' WHERE CLAVE = ?"_s,
                                     {second});
  session().forgetExpectedReads();
  EXPECT_EQ(valueOf(session(), configurationRead(second)), u"dos"_s);
}

// A batch that fails (one of its reads names a table the database lacks) leaves each read to itself: the
// good ones give their values and the bad one fails as it always did.
TEST_P(DataSessionTest, AFailedBatchLeavesEachReadToItself) {
  const QString key = insertConfiguration(u"uno"_s);
  const QString missing = u"SELECT * FROM TA_NO_EXISTE"_s;
  session().expectReads({configurationRead(key), missing, configurationRead(u"NOMBRE"_s)});
  EXPECT_EQ(valueOf(session(), configurationRead(key)), u"uno"_s);
  Recordset rs;
  EXPECT_EQ(errorOf([&] { open(missing, rs); }).number(), runtime::errors::kProviderError);
  EXPECT_EQ(valueOf(session(), configurationRead(u"NOMBRE"_s)), u"Ferretería Los Andes S.A."_s);
  EXPECT_EQ(session().readsAnsweredFromBatch(), 0);
}

// Reads that come together are answered from one batch each time one of them comes (on PostgreSQL), and an
// answer is given only until the event loop runs again: a later read sees the database as it is then.
TEST_P(DataSessionTest, ReadsTogetherAreAnsweredUntilTheEventLoopRuns) {
  ASSERT_NE(QCoreApplication::instance(), nullptr);
  const QString first = insertConfiguration(u"uno"_s);
  const QString second = insertConfiguration(u"uno"_s);
  session().expectReadsTogether({configurationRead(first), configurationRead(second)});
  const bool batched = session().odbcConnection().dbmsName() == u"PostgreSQL"_s;
  EXPECT_EQ(valueOf(session(), configurationRead(first)), u"uno"_s);
  EXPECT_EQ(valueOf(session(), configurationRead(second)), u"uno"_s);
  EXPECT_EQ(session().readsAnsweredFromBatch(), batched ? 2 : 0);

  EXPECT_EQ(valueOf(session(), configurationRead(first)), u"uno"_s);
  EXPECT_EQ(session().readsAnsweredFromBatch(), batched ? 3 : 0);
  session().odbcConnection().execute(u"UPDATE TA_CONFIGURACION SET Valor = 'dos' WHERE CLAVE = ?"_s,
                                     {second});
  QCoreApplication::processEvents();
  // Not the answer read with the first: a batch of its own, read now.
  EXPECT_EQ(valueOf(session(), configurationRead(second)), u"dos"_s);
  EXPECT_EQ(session().readsAnsweredFromBatch(), batched ? 4 : 0);
}

// The catalog's answers about the window's lookup tables are asked for beside the window and kept for the
// session's lookups (PostgreSQL only), which then read their rows with them.
TEST_P(DataSessionTest, LookupTablesArePreparedBesideTheWindow) {
  if (session().odbcConnection().dbmsName() != u"PostgreSQL"_s) GTEST_SKIP() << "kept on PostgreSQL only";
  suite::lookup::LookupQuery::clearCatalogCache();
  // The session's login as this fixture connects it: the data source's own user and password.
  const suite::lookup::LookupLogin lookupLogin{GetParam().writable, QString(), QString()};
  session().prepareLookups({u"V_MA_ARTICULOS"_s, u"NO_SUCH_TABLE"_s});
  ASSERT_EVENTUALLY(suite::lookup::LookupQuery::catalogKept(lookupLogin, u"v_ma_articulos"_s));
  suite::lookup::LookupQuery query(session().odbcConnection(), u"V_MA_ARTICULOS"_s, u"IdArticulo"_s,
                                   u"Descripcion"_s, QString(), lookupLogin);
  EXPECT_EQ(query.rows(0, 5).size(), 5u);
  EXPECT_FALSE(suite::lookup::LookupQuery::catalogKept(lookupLogin, u"NO_SUCH_TABLE"_s));
}

// ---- a login made ahead ----

// A login made ahead is the Connect's own when the Connect asks for that very login: its connection, or its
// failure told as a Connect's own failure is; a Connect with other values, or one after the login was
// dropped, connects as always.
TEST_P(DataSessionTest, ALoginMadeAheadIsTakenByTheConnectForIt) {
  using suite::data_session::DataSession;
  const dbtest::Login login = dbtest::login(GetParam().readOnly);
  const auto connectAs = [&](RecordingSession& fresh, const QString& source) {
    fresh.session.SetDbName(source);
    fresh.session.SetUsuario(login.user);
    fresh.session.SetPassword(login.password);
    fresh.session.Connect(0, dbtest::kLoginSeconds);
  };
  const int before = DataSession::loginsTakenAhead();
  {
    DataSession::loginAhead(GetParam().readOnly, login.user, login.password, dbtest::kLoginSeconds);
    ASSERT_EVENTUALLY(DataSession::loginAheadBegun());
    RecordingSession fresh;
    connectAs(fresh, GetParam().readOnly);
    ASSERT_TRUE(fresh.session.IsConnected());
    EXPECT_EQ(DataSession::loginsTakenAhead(), before + 1);
    Recordset rs;
    fresh.session.OpenRecordset(u"SELECT * FROM TA_CONFIGURACION WHERE CLAVE = 'NOMBRE'"_s, rs, nullptr, 0, 1,
                                -1);
    EXPECT_FALSE(rs.Bof());
  }
  {
    const int taken = DataSession::loginsTakenAhead();
    DataSession::loginAhead(GetParam().readOnly, u"otro"_s, u"otra"_s, dbtest::kLoginSeconds);
    RecordingSession fresh;
    connectAs(fresh, GetParam().readOnly);
    EXPECT_TRUE(fresh.session.IsConnected());
    EXPECT_EQ(DataSession::loginsTakenAhead(), taken);
  }
  {
    const int taken = DataSession::loginsTakenAhead();
    DataSession::loginAhead(GetParam().readOnly, login.user, login.password, dbtest::kLoginSeconds);
    DataSession::dropLoginAhead();
    RecordingSession fresh;
    connectAs(fresh, GetParam().readOnly);
    EXPECT_TRUE(fresh.session.IsConnected());
    EXPECT_EQ(DataSession::loginsTakenAhead(), taken);
  }
  {
    RecordingSession asAlways;
    connectAs(asAlways, u"NO_SUCH_DSN"_s);
    DataSession::loginAhead(u"NO_SUCH_DSN"_s, login.user, login.password, dbtest::kLoginSeconds);
    ASSERT_EVENTUALLY(DataSession::loginAheadBegun());
    const int taken = DataSession::loginsTakenAhead();
    RecordingSession ahead;
    connectAs(ahead, u"NO_SUCH_DSN"_s);
    EXPECT_FALSE(ahead.session.IsConnected());
    ASSERT_EQ(ahead.messages.size(), 1u);
    ASSERT_EQ(asAlways.messages.size(), 1u);
    EXPECT_EQ(ahead.messages[0].text, asAlways.messages[0].text);
    EXPECT_EQ(DataSession::loginsTakenAhead(), taken + 1);
  }
}

INSTANTIATE_TEST_SUITE_P(DataSources, DataSessionTest, testing::ValuesIn(dbtest::dataSources()),
                         dbtest::rowName);

// ---- connecting ----

TEST(DataSessionConnect, FailureIsShownWithDataSourceUserAndReasonButNoPassword) {
  RecordingSession recording;
  suite::data_session::DataSession& session = recording.session;
  const QString password = u"Clave-Secreta-77"_s;
  session.SetUsuario(u"ana"_s);
  session.SetDbName(u"NO_SUCH_DSN"_s);
  session.SetPassword(password);
  session.SetServer(u"SRV1"_s);
  // Needs no server and so no skip: the driver manager itself turns down an unknown name, with
  // state IM002. Connect does not throw; the failure arrives as one message.
  session.Connect(0, 3);

  EXPECT_FALSE(session.IsConnected());
  ASSERT_EQ(recording.messages.size(), 1u);
  const Message& message = recording.messages.front();
  EXPECT_TRUE(message.text.contains(u"\"NO_SUCH_DSN\""_s)) << message.text.toStdString();
  EXPECT_TRUE(message.text.contains(u"\"ana\""_s));
  EXPECT_TRUE(message.text.contains(u"SRV1"_s));
  EXPECT_TRUE(message.text.contains(u"[IM002]"_s));
  EXPECT_FALSE(message.text.contains(password));
  EXPECT_FALSE(message.title.contains(password));
  // Written as a plain comparison inside EXPECT_TRUE, because EXPECT_EQ would print both passwords
  // on failure.
  EXPECT_TRUE(session.Password() == password) << "the value stays for the connection string";
}

TEST(DataSessionConnect, RefusedLoginIsShownWithTheServersReasonButNoPassword) {
  DBTEST_SKIP_UNLESS_REGISTERED(u"STOCK_PG"_s);
  RecordingSession recording;
  suite::data_session::DataSession& session = recording.session;
  const QString password = u"Equivocada-Ñandú-9"_s;
  session.SetDbName(u"STOCK_PG"_s);
  // The user is the registered one, so the password is the only wrong part of the login.
  session.SetUsuario(dbtest::login(u"STOCK_PG"_s).user);
  session.SetPassword(password);
  session.Connect(0, dbtest::kLoginSeconds);

  EXPECT_FALSE(session.IsConnected());
  ASSERT_EQ(recording.messages.size(), 1u);
  const QString& text = recording.messages.front().text;
  // The server's own words must come through. The text is streamed redacted, as it could hold a
  // password if the check fails.
  EXPECT_TRUE(text.contains(u"password authentication failed"_s)) << dbtest::redacted(text);
  EXPECT_FALSE(text.contains(password));
}

TEST(DataSessionConnect, ClosedSessionRefusesItsConnection) {
  RecordingSession recording;
  suite::data_session::DataSession& session = recording.session;
  // Before any Connect, both accessors throw the same error, while OpenRecordset without a
  // connection argument reports a number of its own. None of the three shows a message: that way
  // is kept for a failed Connect.
  EXPECT_EQ(errorOf([&] { session.Connection(); }).number(), runtime::errors::kObjectNotSet);
  EXPECT_EQ(errorOf([&] { session.odbcConnection(); }).number(), runtime::errors::kObjectNotSet);
  Recordset rs;
  EXPECT_EQ(errorOf([&] { session.OpenRecordset(u"SELECT 1"_s, rs, nullptr, 0, 1, -1); }).number(), 3709);
  EXPECT_TRUE(recording.messages.empty());
}

TEST(DataSessionConnect, AFailedReconnectClosesTheSession) {
  DBTEST_SKIP_UNLESS_REGISTERED(u"STOCK"_s);
  RecordingSession recording;
  suite::data_session::DataSession& session = recording.session;
  session.SetDbName(u"STOCK"_s);
  session.Connect(0, 3);
  ASSERT_TRUE(session.IsConnected());
  EXPECT_EQ(session.CatalogSetting(), u"DSN=STOCK;DBMS=SQLite"_s);

  // The session is still connected here. The failed attempt must not leave it on the old database
  // under the new name.
  session.SetDbName(u"NO_SUCH_DSN"_s);
  session.Connect(0, 3);
  EXPECT_FALSE(session.IsConnected());
  EXPECT_EQ(recording.messages.size(), 1u);
  // Without a connection there is no DBMS to ask, so the setting shrinks to the data-source part,
  // already with the new name.
  EXPECT_EQ(session.CatalogSetting(), u"DSN=NO_SUCH_DSN"_s);
}

}  // namespace
