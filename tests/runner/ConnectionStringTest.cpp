/*
 * Checks how a connection string is parsed into entries, looked up by key and written back for the
 * driver. Accepted strings are parsed once and then queried through the same constant object.
 * Refused ones come from a table in which each string must throw std::invalid_argument.
 */
#include <gtest/gtest.h>

#include "suite/report_runner/ConnectionString.h"

using suite::report_runner::ConnectionString;

namespace {

TEST(ConnectionString, WindowFormTrimsKeysAndValues) {
  const auto c = ConnectionString::parse(QStringLiteral("DSN=STOCK; UID= ana ; PWD=s3cret"));
  EXPECT_EQ(c.value(QStringLiteral("dsn")), QStringLiteral("STOCK"));
  EXPECT_EQ(c.value(QStringLiteral("UID")), QStringLiteral("ana"));
  // EXPECT_TRUE over a comparison keeps the parsed password out of a failure's output, where
  // EXPECT_EQ would print both sides.
  EXPECT_TRUE(c.value(QStringLiteral("Pwd")) == QStringLiteral("s3cret"));
  EXPECT_TRUE(c.isPlainDataSource());
  EXPECT_TRUE(c.toDriverString() == QStringLiteral("DSN=STOCK;UID=ana;PWD=s3cret;"));
}

TEST(ConnectionString, EmptyValuesAndTrailingSemicolon) {
  const auto c = ConnectionString::parse(QStringLiteral("DSN=STOCK; UID=; PWD=;"));
  EXPECT_EQ(c.entries().size(), 3u);
  // A null QString equals an empty one, so it is the entry count above that shows UID was kept.
  EXPECT_EQ(c.value(QStringLiteral("UID")), QString());
}

TEST(ConnectionString, BracedValuesKeepSemicolonsButOnlyThePasswordIsWrittenBackBraced) {
  const auto c =
      ConnectionString::parse(QStringLiteral("DRIVER={SQLite3}; Database=/tmp/a.db; PWD={a;b}}c}"));
  // Within braces a semicolon is data and a doubled closing brace stands for one.
  EXPECT_TRUE(c.value(QStringLiteral("PWD")) == QStringLiteral("a;b}c"));
  EXPECT_FALSE(c.isPlainDataSource());
  EXPECT_TRUE(c.toDriverString() == QStringLiteral("DRIVER=SQLite3;Database=/tmp/a.db;PWD={a;b}}c};"));

  const auto unreadable = ConnectionString::parse(QStringLiteral("DRIVER=SQLite3; Database={/tmp/a;b.db}"));
  EXPECT_EQ(unreadable.value(QStringLiteral("Database")), QStringLiteral("/tmp/a;b.db"));
  // Written without braces, this path would split at its semicolon, so writing it back throws
  // instead.
  EXPECT_THROW(unreadable.toDriverString(), std::invalid_argument);
}

struct Bad {
  const char* name;
  const char16_t* text;
};
class ConnectionStringRefused : public ::testing::TestWithParam<Bad> {};

TEST_P(ConnectionStringRefused, WithAMessageThatHoldsNoValue) {
  try {
    ConnectionString::parse(QString::fromUtf16(GetParam().text));
    FAIL() << "accepted";
  } catch (const std::invalid_argument& e) {
    // Every row of the table holds this word, so a message that quoted the refused text would be
    // caught.
    EXPECT_EQ(QString::fromUtf8(e.what()).indexOf(QStringLiteral("hunter2")), -1);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ConnectionStringRefused,
                         ::testing::Values(Bad{"RepeatedKeyAnyCase", u"DSN=A; PWD=hunter2; pwd=hunter2"},
                                           Bad{"PartWithoutEquals", u"DSN=A; PWD=hun;hunter2"},
                                           Bad{"EmptyKey", u"DSN=A; =hunter2"},
                                           Bad{"UnclosedBrace", u"DSN=A; PWD={hunter2"},
                                           Bad{"TextAfterBrace", u"DSN=A; PWD={a}hunter2"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
