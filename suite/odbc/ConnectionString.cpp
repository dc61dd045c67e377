#include "ConnectionString.h"

#include <stdexcept>

namespace suite::odbc {

namespace {

[[noreturn]] void refuse(const QString& why) {
  throw std::invalid_argument(why.toStdString());
}

}  // namespace

std::optional<WindowLogin> readWindowLogin(const QString& text) {
  static const QString kDsn = QStringLiteral("DSN=");
  static const QString kUid = QStringLiteral("; UID=");
  static const QString kPwd = QStringLiteral("; PWD=");
  if (!text.startsWith(kDsn)) return std::nullopt;
  const qsizetype uid = text.indexOf(kUid, kDsn.size());
  if (uid < 0) return std::nullopt;
  const qsizetype pwd = text.indexOf(kPwd, uid + kUid.size());
  if (pwd < 0) return std::nullopt;
  WindowLogin login{text.mid(kDsn.size(), uid - kDsn.size()),
                    text.mid(uid + kUid.size(), pwd - uid - kUid.size()), text.mid(pwd + kPwd.size())};
  // The window's name and user come from the command line, where no value holds a ";": a text whose name or
  // user would is a connection string with keys of its own, and no login of the window's.
  if (login.dataSource.contains(u';') || login.user.contains(u';')) return std::nullopt;
  return login;
}

ConnectionString ConnectionString::parse(const QString& text) {
  ConnectionString result;
  qsizetype pos = 0;
  const qsizetype n = text.size();
  while (pos < n) {
    const qsizetype semicolon = text.indexOf(u';', pos);
    const qsizetype equals = text.indexOf(u'=', pos);
    if (equals < 0 || (semicolon >= 0 && semicolon < equals)) {
      const qsizetype end = semicolon < 0 ? n : semicolon;
      if (!QStringView(text).mid(pos, end - pos).trimmed().isEmpty()) {
        refuse(QStringLiteral("La cadena de conexión tiene una parte sin «=» (parte %1).")
                   .arg(result.entries_.size() + 1));
      }
      pos = end + 1;  // an empty part, e.g. a trailing ";"
      continue;
    }
    const QString key = QStringView(text).mid(pos, equals - pos).trimmed().toString();
    if (key.isEmpty()) {
      refuse(QStringLiteral("La cadena de conexión tiene un valor sin clave (parte %1).")
                 .arg(result.entries_.size() + 1));
    }
    if (result.value(key)) {
      refuse(QStringLiteral("La cadena de conexión repite la clave «%1».").arg(key));
    }
    qsizetype valueStart = equals + 1;
    while (valueStart < n && text[valueStart].isSpace()) {
      ++valueStart;
    }
    QString value;
    if (valueStart < n && text[valueStart] == u'{') {
      qsizetype i = valueStart + 1;
      bool closed = false;
      while (i < n) {
        if (text[i] == u'}') {
          if (i + 1 < n && text[i + 1] == u'}') {
            value += u'}';
            i += 2;
            continue;
          }
          closed = true;
          ++i;
          break;
        }
        value += text[i++];
      }
      if (!closed) {
        refuse(QStringLiteral("La cadena de conexión no cierra la llave del valor de «%1».").arg(key));
      }
      const qsizetype end = text.indexOf(u';', i);
      if (!QStringView(text).mid(i, (end < 0 ? n : end) - i).trimmed().isEmpty()) {
        refuse(QStringLiteral("La cadena de conexión tiene texto después de la llave del valor de «%1».")
                   .arg(key));
      }
      pos = end < 0 ? n : end + 1;
    } else {
      const qsizetype end = semicolon < 0 ? n : semicolon;
      value = QStringView(text).mid(valueStart, end - valueStart).trimmed().toString();
      pos = end + 1;
    }
    result.entries_.emplace_back(key, value);
  }
  return result;
}

std::optional<QString> ConnectionString::value(const QString& key) const {
  for (const auto& [k, v] : entries_) {
    if (k.compare(key, Qt::CaseInsensitive) == 0) {
      return v;
    }
  }
  return std::nullopt;
}

bool ConnectionString::isPlainDataSource() const {
  if (!value(QStringLiteral("DSN"))) {
    return false;
  }
  for (const auto& entry : entries_) {
    const QString& k = entry.first;
    if (k.compare(u"DSN", Qt::CaseInsensitive) != 0 && k.compare(u"UID", Qt::CaseInsensitive) != 0 &&
        k.compare(u"PWD", Qt::CaseInsensitive) != 0) {
      return false;
    }
  }
  return true;
}

QString ConnectionString::toDriverString() const {
  QString out;
  for (const auto& [key, value] : entries_) {
    const bool isPassword = key.compare(u"PWD", Qt::CaseInsensitive) == 0;
    // The PostgreSQL driver reads a password without braces as URL-encoded: "+" is a blank, "%41" an "A".
    const bool needsBraces = value.contains(u';') || value.contains(u'{') || value.contains(u'}') ||
                             (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace())) ||
                             (isPassword && (value.contains(u'+') || value.contains(u'%')));
    out += key + u'=';
    if (needsBraces) {
      // Drivers disagree on braces: the SQLite driver reads none, the PostgreSQL driver unbraces only PWD. A
      // braced value of another key would reach the driver as a different value, so it is refused instead.
      if (!isPassword) {
        refuse(
            QStringLiteral("El valor de «%1» lleva «;», llaves o blancos en los extremos, que el controlador "
                           "no sabe leer.")
                .arg(key));
      }
      QString inner = value;
      inner.replace(u'}', QStringLiteral("}}"));
      out += u'{' + inner + u'}';
    } else {
      out += value;
    }
    out += u';';
  }
  return out;
}

}  // namespace suite::odbc
