#pragma once

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace suite::odbc {

// The login that the report window hands over with every report: "DSN=" name "; UID=" user "; PWD="
// password, the three put in as they are, without quoting. It is read back the same way: the name ends at the
// first "; UID=", the user at the first "; PWD=" after it, and the password is all the rest, whatever it
// holds (";", braces, blanks at its ends). The name and the user hold no ";", since the window's come from
// the suite's command line, where no value can: a text whose name or user would is another kind of connection
// string, and other keys must stand before "UID=" to be read as keys (after "PWD=" they are the password's).
struct WindowLogin {
  QString dataSource;
  QString user;
  QString password;
};

// The login when the text has the window's form, starting with "DSN="; none otherwise.
std::optional<WindowLogin> readWindowLogin(const QString& text);

// An ODBC connection string taken apart by the general rules, for strings that are not the window's login:
// "DRIVER=...; Database=...". Keys and values are trimmed (drivers differ in whether they do it, and some
// read " UID" as an unknown key), a value may be braced as "{a;b}" with "}}" for a brace inside, and a key
// given twice is refused, since drivers disagree on which one wins.
class ConnectionString {
 public:
  // Throws std::invalid_argument for a part without "=", an empty key, an unclosed brace or a repeated key.
  // The message names the key, never a value, so a password cannot leak through it.
  static ConnectionString parse(const QString& text);

  // The value of a key, compared without regard to case.
  std::optional<QString> value(const QString& key) const;
  const std::vector<std::pair<QString, QString>>& entries() const { return entries_; }

  // True when the string holds a data source and at most a user and a password: then SQLConnect can take the
  // three as they are and no driver's quoting rules come into play.
  bool isPlainDataSource() const;

  // The string written back for SQLDriverConnect: "KEY=value;" for each entry, no blanks, and a value that
  // holds ";", a brace, or blanks at its ends in braces, as is a password that holds "+" or "%".
  QString toDriverString() const;

 private:
  std::vector<std::pair<QString, QString>> entries_;
};

}  // namespace suite::odbc
