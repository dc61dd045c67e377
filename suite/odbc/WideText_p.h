#pragma once

// Conversions between QString and the driver manager's wide text. On unixODBC SQLWCHAR is a 16-bit UTF-16
// unit, the same as QChar, so no transcoding is needed: only the pointer types differ.

#include <sql.h>
#include <sqlext.h>

#include <QString>
#include <QStringView>

namespace suite::odbc::detail {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t),
              "this layer expects UTF-16 SQLWCHAR (unixODBC's default)");

// The text as an input argument of a W function. The pointer stays valid while `text` lives unchanged.
inline SQLWCHAR* wide(const QString& text) {
  return const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(text.utf16()));
}

inline SQLSMALLINT wideLength(const QString& text) {
  return static_cast<SQLSMALLINT>(text.size());
}

// `length` counts characters; a negative length means "up to the terminating zero".
inline QString fromWide(const SQLWCHAR* text, qsizetype length) {
  const auto* units = reinterpret_cast<const char16_t*>(text);
  if (length < 0) {
    length = 0;
    while (units[length] != 0) {
      ++length;
    }
  }
  return QString(reinterpret_cast<const QChar*>(units), length);
}

inline QStringView viewOfWide(const SQLWCHAR* text, qsizetype length) {
  return QStringView(reinterpret_cast<const char16_t*>(text), length);
}

inline bool succeeded(SQLRETURN rc) {
  return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

}  // namespace suite::odbc::detail
