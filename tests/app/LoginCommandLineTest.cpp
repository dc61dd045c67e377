// The command line that the login dialog hands to session start-up: start-up reads back every login the
// dialog sends, and the dialog refuses what the suite's parameters cannot carry.
#include <gtest/gtest.h>

#include "session/ModGlobal.h"
#include "suite/login/Login.h"
#include "support/Doubles.h"

using namespace Qt::StringLiterals;

namespace {

// CommandLineOf writes each login into the platform double's command line, and StartSession must
// turn it back into the same three texts.
TEST(LoginCommandLine, StartUpReadsBackEveryLoginTheDialogSends) {
  // The passwords hold what a text-building step could spoil: nothing at all, spaces, quotes, a
  // backslash, and "%1%2", which a later QString::arg would fill in.
  const suite::login::Login logins[] = {
      {u"STOCK"_s, u"demo"_s, u""_s},
      {u"STOCK_PG"_s, u"ana maría"_s, u"clave con espacios"_s},
      {u"Depósito 2"_s, u"ANA"_s, u"%1%2{}}'\"\\ñ€"_s},
      {u"STOCK"_s, u"ana@empresa"_s, u"@@"_s},
  };
  for (const suite::login::Login& login : logins) {
    SCOPED_TRACE(login.dataSource.toStdString() + " / " + login.user.toStdString());
    EXPECT_EQ(suite::login::UnsendableReason(login), QString());
    doubles::InstalledDoubles d;
    d.platform->commandLine = suite::login::CommandLineOf(login);

    ModGlobal::StartSession();

    EXPECT_EQ(d.session->dbName, login.dataSource);
    EXPECT_EQ(d.session->usuario, login.user);
    EXPECT_EQ(d.session->password, login.password);
  }
}

TEST(LoginCommandLine, WhatTheParametersCannotCarryIsRefusedNamingTheField) {
  // Each row spoils one field only, so the reason must name that one. An "@" alone is accepted, as
  // "ana@empresa" and "@@" show above; "@password" and "x@Menu" are refused.
  const struct {
    suite::login::Login login;
    QString field;
  } cases[] = {
      {{u"STOCK"_s, u"ana"_s, u"a;b"_s}, u"La contraseña"_s},
      {{u"STOCK"_s, u"ana"_s, u"a=b"_s}, u"La contraseña"_s},
      {{u"STOCK"_s, u"ana"_s, u" clave"_s}, u"La contraseña"_s},
      {{u"STOCK"_s, u"ana "_s, u""_s}, u"El usuario"_s},
      {{u"ST;OCK"_s, u"ana"_s, u""_s}, u"El origen de datos"_s},
      {{u"STOCK"_s, u"@password"_s, u"x"_s}, u"El usuario"_s},
      {{u"STOCK"_s, u"ana"_s, u"x@Menu"_s}, u"La contraseña"_s},
  };
  for (const auto& [login, field] : cases) {
    const QString reason = suite::login::UnsendableReason(login);
    // An accepted login gives an empty reason, which starts with no field name, so it fails here
    // too.
    EXPECT_TRUE(reason.startsWith(field)) << reason.toStdString();
  }
}

}  // namespace
