#pragma once

// The data sources that database tests run against, as rows of one table: the SQLite demo database always,
// the PostgreSQL test server when scripts/postgres_test_server.sh has registered it in the same odbc.ini.

#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

namespace dbtest {

struct DataSource {
  std::string label;  // the test-name suffix
  QString readOnly;   // the demo data as the generator made it
  QString writable;   // a copy that tests may write into, each with keys of its own
};

inline std::vector<DataSource> dataSources() {
  return {
      {"SQLite", QStringLiteral("STOCK"), QStringLiteral("STOCK_TEST")},
      {"PostgreSQL", QStringLiteral("STOCK_PG"), QStringLiteral("STOCK_PG")},
  };
}

// True when the driver manager knows the data source (the odbc.ini that ODBCINI names lists it).
bool isRegistered(const QString& dataSource);

// Skips the current test, with the reason, when the row's data source is not registered.
#define DBTEST_SKIP_UNLESS_REGISTERED(source)                                                    \
  if (!::dbtest::isRegistered(source)) {                                                         \
    GTEST_SKIP() << "data source " << (source).toStdString() << " is not registered in ODBCINI"; \
  }

inline std::string rowName(const testing::TestParamInfo<DataSource>& info) {
  return info.param.label;
}

// A key no other test process uses, for rows that a test writes into a shared database.
QString uniqueKey(const QString& prefix);

}  // namespace dbtest
