#pragma once

// The data sources that database tests run against, as rows of one table: the SQLite demo database always,
// the PostgreSQL test server when tests/fixtures/postgres_test_server.sh has registered it in the same
// odbc.ini.
//
// A table of another area gets the PostgreSQL row by taking every row:
//   - list ../odbc/DataSources.cpp among the test's SOURCES and give dalvemo_add_test DATABASE (the fixture
//     that starts the server);
//   - INSTANTIATE_TEST_SUITE_P(..., testing::ValuesIn(dbtest::dataSources()), dbtest::rowName);
//   - begin the test with DBTEST_SKIP_UNLESS_REGISTERED(GetParam().readOnly) (or .writable): a row whose
//     server could not be had skips with the reason its setup left;
//   - connect by the data-source name alone (its odbc.ini section holds the login), or, where the test plays
//     the window, hand over windowConnectionString(name) or the three values of login(name);
//   - never print a text that may hold the password: stream redacted(text) into failure messages.

#include <gtest/gtest.h>

#include <QString>
#include <ostream>
#include <string>
#include <vector>

namespace dbtest {

struct DataSource {
  std::string label;  // the test-name suffix
  QString readOnly;   // the demo data as the generator made it
  QString writable;   // a copy that tests may write into, each with keys of its own
};

// The login time-out of the tests' own connections to the test servers: one that only a hung server reaches,
// so that a loaded machine never fails a login. The program's own time-out is what session start-up passes;
// the tests of start-up check that it passes it.
inline constexpr int kLoginSeconds = 300;

inline std::vector<DataSource> dataSources() {
  return {
      {"SQLite", QStringLiteral("STOCK"), QStringLiteral("STOCK_TEST")},
      {"PostgreSQL", QStringLiteral("STOCK_PG"), QStringLiteral("STOCK_PG_TEST")},
  };
}

// True when the driver manager knows the data source (the odbc.ini that ODBCINI names lists it).
bool isRegistered(const QString& dataSource);

// Why the data source cannot be used in this run, empty when it can: the reason that the server's setup left
// beside the odbc.ini (<folder of ODBCINI>/<name>.unavailable), or that the odbc.ini does not list it.
QString unavailableReason(const QString& dataSource);

// Skips the current test, with the reason, when the row's data source cannot be used.
#define DBTEST_SKIP_UNLESS_REGISTERED(source)                                                      \
  if (const QString dbtestReason = ::dbtest::unavailableReason(source); !dbtestReason.isEmpty()) { \
    GTEST_SKIP() << dbtestReason.toStdString();                                                    \
  }

// The login that the data source's section of the odbc.ini holds (Username or UID, Password or PWD): the
// PostgreSQL test server's; empty for the SQLite files, which have none.
struct Login {
  QString user;
  QString password;
};
Login login(const QString& dataSource);

// The connection string the report window builds for the data source and its login, as session start-up
// writes it: "DSN=STOCK_PG; UID=dalvemo_test; PWD=...".
QString windowConnectionString(const QString& dataSource);

// The text with the password of every registered data source replaced by "***", for failure messages.
std::string redacted(const QString& text);

// Failure messages name a row by its label, not by a dump of its bytes.
inline void PrintTo(const DataSource& source, std::ostream* os) {
  *os << source.label;
}

inline std::string rowName(const testing::TestParamInfo<DataSource>& info) {
  return info.param.label;
}

// A key no other test process uses, for rows that a test writes into a shared database.
QString uniqueKey(const QString& prefix);

}  // namespace dbtest
