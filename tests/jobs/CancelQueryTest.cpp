// A cancel that reaches the database: a query made slow on purpose, cancelled from another thread while the
// database executes it, on every registered data source.

#include <gtest/gtest.h>

#include <QSemaphore>
#include <atomic>

#include "odbc/DataSources.h"
#include "suite/jobs/CancelToken.h"
#include "suite/jobs/Pool.h"
#include "suite/odbc/Connection.h"
#include "suite/odbc/Error.h"
#include "suite/odbc/Statement.h"

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using suite::jobs::CancelToken;
using suite::jobs::Pool;
using suite::odbc::Connection;
using suite::odbc::Statement;

namespace {

// Queries that run for far longer than any test waits, unless they are cancelled. On SQLite the bound
// parameter makes the driver read the whole result inside execute(), which is the call to stop; without one,
// the work happens in the first fetch.
struct SlowQuery {
  const char* tag;
  bool postgres;
  QString sql;
  QVariantList parameters;
};

void PrintTo(const SlowQuery& q, std::ostream* os) {
  *os << q.tag;
}

const QString kCountForever =
    u"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < ?) SELECT COUNT(*) FROM c"_s;

const SlowQuery kSlowQueries[] = {
    {"SQLiteInExecute", false, kCountForever, {qlonglong(1'000'000'000'000)}},
    {"SQLiteInFetch", false, QString(kCountForever).replace(u"?"_s, u"1000000000000"_s), {}},
    {"PostgreSQLInExecute", true, u"SELECT pg_sleep(?)"_s, {3600}},
};

class CancelLongQuery : public testing::TestWithParam<SlowQuery> {};

TEST_P(CancelLongQuery, ACancelFromAnotherThreadStopsItAtTheDatabase) {
  const SlowQuery& q = GetParam();
  const QString source = dbtest::dataSources()[q.postgres ? 1 : 0].readOnly;
  DBTEST_SKIP_UNLESS_REGISTERED(source);
  Connection connection = Connection::connect(source, {}, {}, 30);

  Pool pool(1);
  CancelToken token;
  QSemaphore registered;
  std::atomic_bool finished = false;
  QString failure;
  pool.start(token, [&] {
    Statement statement(connection);
    const auto registration = token.onCancel([&statement] { statement.cancel(); });
    registered.release();
    try {
      statement.execute(q.sql, q.parameters);
      statement.fetch();
      finished = true;
    } catch (const suite::odbc::Error& e) {
      failure = Statement::isCancellation(e) ? QString() : e.description();
    }
  });
  registered.acquire();
  pool.cancel(token);
  // The cancel is repeated until the call has returned, so it reaches the database however the two threads
  // meet; the wait is only a bound for a cancel that never arrives.
  ASSERT_TRUE(pool.waitForIdle(120s)) << "the query was not stopped";
  EXPECT_FALSE(finished);
  EXPECT_TRUE(failure.isEmpty()) << "not a cancellation: " << dbtest::redacted(failure);

  // The connection is still good for the next statement.
  Statement next(connection);
  next.execute(u"SELECT 1"_s);
  ASSERT_TRUE(next.fetch());
  EXPECT_EQ(next.value(0).toInt(), 1);
}

INSTANTIATE_TEST_SUITE_P(, CancelLongQuery, testing::ValuesIn(kSlowQueries),
                         [](const auto& info) { return std::string(info.param.tag); });

TEST(CancelIdleStatement, DoesNothingToTheStatementOrItsConnection) {
  for (const dbtest::DataSource& source : dbtest::dataSources()) {
    if (!dbtest::unavailableReason(source.readOnly).isEmpty()) continue;
    SCOPED_TRACE(source.label);
    Connection connection = Connection::connect(source.readOnly, {}, {}, 30);
    Statement statement(connection);
    statement.cancel();
    statement.execute(u"SELECT 2"_s);
    statement.cancel();  // between the execute and the fetch: no call is in progress
    ASSERT_TRUE(statement.fetch());
    EXPECT_EQ(statement.value(0).toInt(), 2);
  }
}

}  // namespace
