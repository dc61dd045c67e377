/*
 * Gets a login from the user and turns it into the command line that session start-up reads.
 * AskAndInstall drives it: the dialog starts from the remembered data source and user and runs
 * tryLogin in a pool thread, and only an accepted login is remembered and installed. CommandLineOf
 * does no escaping, so it relies on UnsendableReason, which the dialog asks before each try,
 * having turned away values that would break the format.
 */
#include "Login.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStringList>
#include <memory>

#include "LoginDialog.h"
#include "components/Components.h"
#include "suite/data_session/DataSessionConnection.h"
#include "suite/odbc/Connection.h"
#include "suite/odbc/Error.h"
#include "suite/platform/DesktopPlatform.h"

using namespace Qt::StringLiterals;

namespace suite::login {

namespace {

constexpr char kOrganisation[] = "Kelvorn";
constexpr char kApplication[] = "DalvemoAcceso";
constexpr char kDataSourceKey[] = "OrigenDeDatos";
constexpr char kUserKey[] = "Usuario";

// Session start-up's login time-out, so that the dialog's verdict is the one start-up reaches.
constexpr int kLoginTimeoutSeconds = 3;

// The constructor does the whole test: its exception is the failed try, and a plain return is
// success. The connection closes on return, so nothing of it is left for the session.
void tryLogin(const Login& login) {
  const data_session::DataSessionConnection connection(data_session::DataSessionConnection::Login{
      login.dataSource, login.user, login.password, kLoginTimeoutSeconds});
  (void)connection;
}

}  // namespace

QString CommandLineOf(const Login& login) {
  // One arg() call with all three values substitutes them in a single pass; with chained calls, a
  // "%2" inside the data source would be replaced by the user.
  return u"@Server=; @DbName=%1; @Usuario=%2; @Password=%3;"_s.arg(login.dataSource, login.user,
                                                                   login.password);
}

QString UnsendableReason(const Login& login) {
  // The values are held by reference, so the table must not outlive the login passed in.
  const struct {
    const QString& value;
    QString name;
  } fields[] = {{login.dataSource, u"El origen de datos"_s},
                {login.user, u"El usuario"_s},
                {login.password, u"La contraseña"_s}};
  for (const auto& field : fields) {
    if (field.value.contains(u';') || field.value.contains(u'=')) {
      return u"%1 no puede contener «;» ni «=»: el sistema no los transmite al iniciar el programa."_s.arg(
          field.name);
    }
    // Start-up takes a key's first occurrence wherever it stands, also inside another key's value.
    for (const char* key : {"@ParametroAdicional", "@Menu", "@Server", "@DbName", "@Usuario", "@Password"}) {
      // For example, a password "x@MENU1" is refused because of "@Menu".
      if (field.value.contains(QLatin1StringView(key), Qt::CaseInsensitive)) {
        return u"%1 no puede contener «%2»: el sistema lo leería como uno de sus parámetros."_s.arg(
            field.name, QLatin1StringView(key));
      }
    }
    // An empty value equals its trimmed self and passes every check, so a blank password can be
    // tried.
    if (field.value != field.value.trimmed()) {
      return u"%1 no puede empezar ni terminar con espacios: el sistema no los transmite al iniciar el "
             u"programa."_s.arg(field.name);
    }
  }
  return {};
}

Login Remembered() {
  const QSettings settings(QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication));
  // A key never saved reads as an empty string, which the dialog takes as nothing remembered.
  return {settings.value(QString::fromLatin1(kDataSourceKey)).toString(),
          settings.value(QString::fromLatin1(kUserKey)).toString(),
          {}};
}

void Remember(const Login& login) {
  QSettings settings(QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication));
  settings.setValue(QString::fromLatin1(kDataSourceKey), login.dataSource);
  settings.setValue(QString::fromLatin1(kUserKey), login.user);
  // Qt writes the file beside and renames it: a failed write leaves what was remembered before, and the
  // login goes on; remembering is a convenience.
  settings.sync();
}

bool AskAndInstall() {
  LoginDialog dialog(odbc::dataSourceNames(), Remembered(), tryLogin);
  if (dialog.exec() != QDialog::Accepted) return false;
  // Still the login that was tried: the fields are locked during a try, and the dialog accepts in
  // the same delivery that unlocks them.
  const Login login = dialog.login();
  Remember(login);
  components::Shared<components::Platform>::Install(std::make_unique<platform::DesktopPlatform>(
      QStringList{QCoreApplication::applicationFilePath(), CommandLineOf(login)}));
  return true;
}

}  // namespace suite::login
