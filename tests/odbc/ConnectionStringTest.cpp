/*
 * Checks two readers of connection text that differ on purpose. ConnectionString::parse trims
 * blanks, undoes braces and throws std::invalid_argument on malformed text, and toDriverString
 * writes the parsed entries out again. readWindowLogin accepts only one fixed layout, keeps blanks
 * and braces as they stand, and answers std::nullopt for other text. The two table-driven suites
 * hold the refused texts of the first reader and the accepted and declined texts of the second.
 */
#include <gtest/gtest.h>

#include <optional>

#include "suite/odbc/ConnectionString.h"

using suite::odbc::ConnectionString;
using suite::odbc::readWindowLogin;
using suite::odbc::WindowLogin;

namespace {

using namespace Qt::StringLiterals;

TEST(ConnectionString, TrimsKeysAndValues) {
  const auto c = ConnectionString::parse(QStringLiteral("DSN=STOCK; UID= ana ; PWD=s3cret"));
  EXPECT_EQ(c.value(QStringLiteral("dsn")), QStringLiteral("STOCK"));
  EXPECT_EQ(c.value(QStringLiteral("UID")), QStringLiteral("ana"));
  // EXPECT_TRUE over == keeps the parsed password out of a failure report; EXPECT_EQ would print
  // both operands.
  EXPECT_TRUE(c.value(QStringLiteral("Pwd")) == QStringLiteral("s3cret"));
  EXPECT_TRUE(c.isPlainDataSource());
  // Keys keep the spelling they came with, and the last entry also ends in a semicolon.
  EXPECT_TRUE(c.toDriverString() == QStringLiteral("DSN=STOCK;UID=ana;PWD=s3cret;"));
}

TEST(ConnectionString, EmptyValuesAndTrailingSemicolon) {
  const auto c = ConnectionString::parse(QStringLiteral("DSN=STOCK; UID=; PWD=;"));
  // UID and PWD count as entries though nothing follows their equals sign, while the final
  // semicolon adds no fourth.
  EXPECT_EQ(c.entries().size(), 3u);
  EXPECT_EQ(c.value(QStringLiteral("UID")), QString());
}

TEST(ConnectionString, BracedValuesKeepSemicolonsButOnlyThePasswordIsWrittenBackBraced) {
  const auto c =
      ConnectionString::parse(QStringLiteral("DRIVER={SQLite3}; Database=/tmp/a.db; PWD={a;b}}c}"));
  // The outer braces go, the semicolon inside them does not split, and the doubled brace becomes
  // one: {a;b}}c} reads as a;b}c.
  EXPECT_TRUE(c.value(QStringLiteral("PWD")) == QStringLiteral("a;b}c"));
  EXPECT_FALSE(c.isPlainDataSource());
  EXPECT_TRUE(c.toDriverString() == QStringLiteral("DRIVER=SQLite3;Database=/tmp/a.db;PWD={a;b}}c};"));

  // The PostgreSQL driver would read a password without braces as URL-encoded.
  EXPECT_TRUE(ConnectionString::parse(QStringLiteral("DSN=X; PWD=a+b%41")).toDriverString() ==
              QStringLiteral("DSN=X;PWD={a+b%41};"));

  // Parsing succeeds, but writing back must throw: only the password gets braces, and a bare
  // /tmp/a;b.db would be cut at its semicolon.
  const auto unreadable = ConnectionString::parse(QStringLiteral("DRIVER=SQLite3; Database={/tmp/a;b.db}"));
  EXPECT_EQ(unreadable.value(QStringLiteral("Database")), QStringLiteral("/tmp/a;b.db"));
  EXPECT_THROW(unreadable.toDriverString(), std::invalid_argument);
}

struct Bad {
  const char* name;
  const char16_t* text;
};
class ConnectionStringRefused : public ::testing::TestWithParam<Bad> {};

// FAIL covers a text that parses without throwing. An exception of another type is not caught
// here, and GoogleTest reports it as a failure.
TEST_P(ConnectionStringRefused, WithAMessageThatHoldsNoValue) {
  try {
    ConnectionString::parse(QString::fromUtf16(GetParam().text));
    FAIL() << "accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()).indexOf(QStringLiteral("hunter2")), -1);
  }
}

// A new row needs hunter2 in its text, or the message check proves nothing. In PartWithoutEquals
// the unbraced semicolon splits the password, leaving hunter2 as a part with no key. The names
// become test name suffixes, so they must be unique and use only characters GoogleTest allows.
INSTANTIATE_TEST_SUITE_P(Table, ConnectionStringRefused,
                         ::testing::Values(Bad{"RepeatedKeyAnyCase", u"DSN=A; PWD=hunter2; pwd=hunter2"},
                                           Bad{"PartWithoutEquals", u"DSN=A; PWD=hun;hunter2"},
                                           Bad{"EmptyKey", u"DSN=A; =hunter2"},
                                           Bad{"UnclosedBrace", u"DSN=A; PWD={hunter2"},
                                           Bad{"TextAfterBrace", u"DSN=A; PWD={a}hunter2"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The window's login comes back exactly as the window wrote it: the password is all the rest of the text.
struct WindowCase {
  const char* name;
  const char16_t* text;
  // Empty when the text must be declined.
  std::optional<WindowLogin> login;
};
class WindowLoginTable : public ::testing::TestWithParam<WindowCase> {};

TEST_P(WindowLoginTable, ReadsBackWhatTheWindowWrote) {
  const std::optional<WindowLogin> login = readWindowLogin(QString::fromUtf16(GetParam().text));
  // A mismatch ends the test here, so past the early return both optionals hold a value.
  ASSERT_EQ(login.has_value(), GetParam().login.has_value());
  if (!login) return;
  EXPECT_EQ(login->dataSource, GetParam().login->dataSource);
  EXPECT_EQ(login->user, GetParam().login->user);
  EXPECT_TRUE(login->password == GetParam().login->password);  // not printed
}

// The first "; PWD=" ends the user, so "UID=u; PWD=a; UID=b; PWD=c" gives user u and password "a;
// UID=b; PWD=c". A key between DSN and UID, or separators without their blank, make the text
// decline.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowLoginTable,
    ::testing::Values(
        WindowCase{"EmptyPassword", u"DSN=STOCK; UID=ana; PWD=", WindowLogin{u"STOCK"_s, u"ana"_s, {}}},
        WindowCase{"EmptyUser", u"DSN=STOCK; UID=; PWD=x", WindowLogin{u"STOCK"_s, {}, u"x"_s}},
        WindowCase{"BracesAreThePasswords", u"DSN=STOCK; UID=ana; PWD={a}",
                   WindowLogin{u"STOCK"_s, u"ana"_s, u"{a}"_s}},
        WindowCase{"TheWindowsKeysInThePassword", u"DSN=S; UID=u; PWD=a; UID=b; PWD=c",
                   WindowLogin{u"S"_s, u"u"_s, u"a; UID=b; PWD=c"_s}},
        WindowCase{"BlanksKept", u"DSN=S; UID= u ; PWD= p ", WindowLogin{u"S"_s, u" u "_s, u" p "_s}},
        WindowCase{"NonAscii", u"DSN=S; UID=ñandú; PWD=contraseña🔑",
                   WindowLogin{u"S"_s, u"ñandú"_s, u"contraseña🔑"_s}},
        WindowCase{"WithoutTheWindowsBlanks", u"DSN=S;UID=u;PWD=p", std::nullopt},
        WindowCase{"AnotherKind", u"DRIVER=SQLite3; Database=/tmp/a.db", std::nullopt},
        WindowCase{"NoPasswordPart", u"DSN=S; UID=u", std::nullopt},
        WindowCase{"KeysOfItsOwnBeforeTheLogin", u"DSN=S; StepAPI=1; UID=u; PWD=p", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
