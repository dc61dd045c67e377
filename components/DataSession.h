#pragma once

#include <QString>
#include <QVariant>
#include <cstdint>

#include "runtime/Recordset.h"

namespace components {

// The open database connection as the program sees it: an object whose command time-out can be set, and that
// can be handed to OpenRecordset.
class DbConnection {
 public:
  virtual ~DbConnection() = default;
  virtual int CommandTimeout() const = 0;
  virtual void SetCommandTimeout(int seconds) = 0;
};

// The suite's data session: the program's one database session.
class DataSession {
 public:
  virtual ~DataSession() = default;

  virtual bool IsConnected() const = 0;

  // The connection values for the next Connect; read back, the values in force.
  virtual QString Server() const = 0;
  virtual void SetServer(const QString& server) = 0;
  virtual QString DbName() const = 0;
  virtual void SetDbName(const QString& dbName) = 0;
  virtual QString Usuario() const = 0;
  virtual void SetUsuario(const QString& user) = 0;
  virtual QString Password() const = 0;
  virtual void SetPassword(const QString& password) = 0;

  virtual QString CatalogSetting() const = 0;

  // Tries to open the session with the values set before; success shows only in IsConnected. A failure is
  // reported to the user by the data session itself.
  virtual void Connect(int16_t promptMode, int32_t loginTimeoutSeconds) = 0;

  // The open connection; fails when the session is not open.
  virtual DbConnection& Connection() = 0;

  // Opens the record set, read-only and forward-only, on the SELECT's rows, on the first row when there is
  // one. The connection is optional: null means "left out", and the session's own connection is used.
  virtual void OpenRecordset(const QString& select, runtime::Recordset& recordset, DbConnection* connection,
                             int16_t cursorType, int16_t lockType, int32_t options) = 0;
  virtual void CloseRecordset(runtime::Recordset& recordset) = 0;

  // The modal lookup dialog over a table. Returns when the user has closed it: the chosen key comes back in
  // keyColumn; a table argument that comes back empty means that nothing was chosen.
  virtual void LookupDialog(QString& table, int32_t mode, QString& keyColumn, const QString& extraColumn,
                            const QString& descriptionColumn, const QVariant& initialSearch = {}) = 0;
};

// The published ADO values that the program passes to OpenRecordset.
namespace ado {
inline constexpr int16_t kOpenForwardOnly = 0;
inline constexpr int16_t kLockReadOnly = 1;
inline constexpr int32_t kCmdUnspecified = -1;
}  // namespace ado

}  // namespace components
