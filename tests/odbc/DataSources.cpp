/*
 * Tells the database tests which data sources they can use and with which login. Two sources of
 * knowledge are combined: the driver manager's own list, asked through ODBC, and the ini file
 * named by ODBCINI, parsed here because the driver manager's list gives no logins. A test first
 * asks for the reason a source is unavailable, and an empty answer means go on. Nothing is cached,
 * so each call reads the list or file afresh.
 */
#include "DataSources.h"

#include <sql.h>
#include <sqlext.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <map>

#include "suite/odbc/Environment.h"

using namespace Qt::StringLiterals;

namespace dbtest {

bool isRegistered(const QString& dataSource) {
  std::shared_ptr<suite::odbc::Environment> environment = suite::odbc::Environment::shared();
  SQLWCHAR name[SQL_MAX_DSN_LENGTH + 1];
  SQLWCHAR description[256];
  SQLSMALLINT nameLength = 0;
  SQLSMALLINT descriptionLength = 0;
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  // SQL_SUCCEEDED also accepts success with information, so a description cut to its buffer does
  // not end the search. The loop stops at the end of the list or on an error, and both count as
  // not registered.
  while (SQL_SUCCEEDED(SQLDataSourcesW(environment->handle(), direction, name, SQL_MAX_DSN_LENGTH + 1,
                                       &nameLength, description, 256, &descriptionLength))) {
    // Without this step each call would start over and return the first entry again.
    direction = SQL_FETCH_NEXT;
    const QString found = QString::fromUtf16(reinterpret_cast<const char16_t*>(name), nameLength);
    if (found.compare(dataSource, Qt::CaseInsensitive) == 0) {
      return true;
    }
  }
  return false;
}

namespace {

// The odbc.ini that ODBCINI names, read the way the driver manager reads it: "[name]" sections of
// "key = value" lines, ";" and "#" begin comments, names and keys without regard to case.
using Section = std::map<QString, QString>;
std::map<QString, Section> readOdbcIni() {
  std::map<QString, Section> sections;
  QFile file(qEnvironmentVariable("ODBCINI"));
  if (!file.open(QIODevice::ReadOnly)) {
    return sections;
  }
  Section* current = nullptr;
  for (const QByteArray& raw : file.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) {
      continue;
    }
    if (line.startsWith(u'[') && line.endsWith(u']')) {
      // The pointer stays valid while more sections are added, since std::map does not move its
      // elements. Lines before the first header have no section and are dropped. Values are split
      // at the first "=", so "PWD=a=b" gives "a=b".
      current = &sections[line.mid(1, line.size() - 2).trimmed().toUpper()];
    } else if (const qsizetype equals = line.indexOf(u'='); current && equals > 0) {
      (*current)[line.left(equals).trimmed().toUpper()] = line.mid(equals + 1).trimmed();
    }
  }
  return sections;
}

QString firstOf(const Section& section, std::initializer_list<const char*> keys) {
  // The first key present wins, even if its value is empty. Keys must be given in upper case, as
  // the parser stores them.
  for (const char* key : keys) {
    if (const auto it = section.find(QString::fromLatin1(key)); it != section.end()) {
      return it->second;
    }
  }
  return {};
}

}  // namespace

QString unavailableReason(const QString& dataSource) {
  const QString ini = qEnvironmentVariable("ODBCINI");
  if (!ini.isEmpty()) {
    QFile marker(QFileInfo(ini).dir().filePath(dataSource + u".unavailable"_s));
    // Asked before the registration, so the reason left by the setup is preferred to the general
    // one.
    if (marker.open(QIODevice::ReadOnly)) {
      return QString::fromUtf8(marker.readAll()).trimmed();
    }
  }
  if (!isRegistered(dataSource)) {
    return u"data source "_s + dataSource + u" is not registered in ODBCINI ("_s + ini + u')';
  }
  return {};
}

Login login(const QString& dataSource) {
  const auto sections = readOdbcIni();
  const auto it = sections.find(dataSource.toUpper());
  if (it == sections.end()) {
    return {};
  }
  return {firstOf(it->second, {"USERNAME", "UID", "USER"}), firstOf(it->second, {"PASSWORD", "PWD"})};
}

QString windowConnectionString(const QString& dataSource) {
  const Login l = login(dataSource);
  return u"DSN="_s + dataSource + u"; UID="_s + l.user + u"; PWD="_s + l.password;
}

std::string redacted(const QString& text) {
  QString out = text;
  for (const auto& [name, section] : readOdbcIni()) {
    const QString password = firstOf(section, {"PASSWORD", "PWD"});
    // Replacing an empty string would put the stars between all characters of the text.
    if (!password.isEmpty()) {
      out.replace(password, u"***"_s);
    }
  }
  return out.toStdString();
}

QString uniqueKey(const QString& prefix) {
  // Id128 gives 32 hex digits without braces or dashes; 12 of them are kept, so "odbc-test" yields
  // a key of 9 + 1 + 12 = 22 characters.
  return prefix + u'-' + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

}  // namespace dbtest
