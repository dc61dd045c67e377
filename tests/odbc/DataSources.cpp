#include "DataSources.h"

#include <sql.h>
#include <sqlext.h>

#include <QCoreApplication>
#include <QUuid>

#include "suite/odbc/Environment.h"

namespace dbtest {

bool isRegistered(const QString& dataSource) {
  std::shared_ptr<odbc::Environment> environment = odbc::Environment::shared();
  SQLWCHAR name[SQL_MAX_DSN_LENGTH + 1];
  SQLWCHAR description[256];
  SQLSMALLINT nameLength = 0;
  SQLSMALLINT descriptionLength = 0;
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  while (SQL_SUCCEEDED(SQLDataSourcesW(environment->handle(), direction, name, SQL_MAX_DSN_LENGTH + 1,
                                       &nameLength, description, 256, &descriptionLength))) {
    direction = SQL_FETCH_NEXT;
    const QString found = QString::fromUtf16(reinterpret_cast<const char16_t*>(name), nameLength);
    if (found.compare(dataSource, Qt::CaseInsensitive) == 0) {
      return true;
    }
  }
  return false;
}

QString uniqueKey(const QString& prefix) {
  return prefix + u'-' + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

}  // namespace dbtest
