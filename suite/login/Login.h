#pragma once

#include <QString>

// The login of a program started without a command line, as from the desktop's menu: asked for in a dialog,
// tried, remembered without its password, and handed to session start-up as the suite's menu hands it over.
namespace suite::login {

struct Login {
  QString dataSource;
  QString user;
  QString password;
};

// The command line that the suite's menu would pass for the login, with session start-up's keys:
// "@Server=; @DbName=STOCK; @Usuario=ana; @Password=...;". The data source defines its server.
QString CommandLineOf(const Login& login);

// What the command line cannot carry as it is typed: a ";" ends a value, an "=" is dropped, blanks at a
// value's ends are trimmed, and a key's name inside a value would be read as that key. The Spanish reason for
// the user, naming the field; empty when every value passes.
QString UnsendableReason(const Login& login);

// The data source and user remembered for this user of the machine (never the password), and remembering
// them. Kept in Qt's settings, ~/.config/Kelvorn/DalvemoAcceso.conf, apart from the window's own settings.
Login Remembered();
void Remember(const Login& login);

// Shows the login dialog until a login connects or the user cancels. On a login that connects, remembers it
// and installs the process services with its command line, so that session start-up reads it; false when the
// user cancelled.
bool AskAndInstall();

}  // namespace suite::login
