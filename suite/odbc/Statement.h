#pragma once

#include <sql.h>

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Column.h"

namespace suite::odbc {

class Connection;
class Error;
namespace detail {
struct ConnectionHandle;
}

// One statement handle on a connection: forward-only, read-only cursors, the connection's query time-out.
// Move-only; keeps its connection's handle alive. Every failure throws odbc::Error.
//
// Two ways to read a result: fetch() and value() here, one call per value, for small reads; or a BlockReader
// over the executed statement, with bound columns and row arrays, for large ones.
class Statement {
 public:
  explicit Statement(const Connection& connection);
  Statement(Statement&&) noexcept;
  Statement& operator=(Statement&&) noexcept;
  ~Statement();

  void prepare(const QString& sql);
  // Parameter `number` counts from 1. The value is copied: a QString goes as wide text, integers and bool as
  // BIGINT, double as DOUBLE, QByteArray as binary, a null or invalid QVariant as NULL; other types as their
  // text. The binding stays until clearParameters() or the next bind of the same number.
  void bindParameter(int number, const QVariant& value);
  void clearParameters();
  // Runs the prepared statement with the bound parameters.
  void execute();
  // Prepares, binds and runs in one go; without parameters, runs the text directly.
  void execute(const QString& sql, const QVariantList& parameters = {});

  // Columns (counted from 0) that the SQL selects as the bytes of a text (Connection::textAsBytes): from the
  // next execute() on they are described as wide text and read as their bytes decoded from UTF-8, the whole
  // value, NUL characters and all. The marks stay for every later execute() until changed.
  void readTextFromBytes(std::vector<int> columns) { textFromBytes_ = std::move(columns); }

  // The result set's columns, described after execute(); empty for a statement that returns no rows.
  const std::vector<ColumnInfo>& columns() const { return columns_; }
  // The index of the column of that name, compared without regard to case; -1 when there is none.
  int columnIndex(const QString& name) const;
  qint64 rowsAffected() const;

  // Moves to the next row; false once past the last.
  bool fetch();
  // The value of a column (counted from 0) in the current row, read with SQLGetData. Drivers may require
  // reading the columns of a row in ascending order and each once.
  QVariant value(int column);

  // Ends the current result so that the statement can run again.
  void closeCursor();
  // Moves on to the next result of a statement that returns several (a batch of SELECTs), describing its
  // columns; false, with no columns, once past the last.
  bool nextResult();

  // Stops the call that another thread is making on this statement (execute, fetch, a BlockReader's fetch) as
  // soon as the driver can: that call then fails with the driver's diagnostic for a cancelled statement. Safe
  // from any thread while the statement lives, whatever it is doing; between calls it does nothing. A cancel
  // that comes just before a call begins may be missed by the driver, so a caller that must be sure repeats
  // it until the call has returned; one that comes as a call ends may leave the statement unusable. Either
  // way a cancelled statement is done with: the caller throws it away.
  void cancel() noexcept;
  // Whether the diagnostics of a failed call are those of a cancelled statement (or one that ran out of its
  // time-out).
  static bool isCancellation(const Error& error);

  // The time-out this statement asked the driver for (the connection's, when it was made). Some drivers
  // accept the setting and ignore it, SQLite's among them, so this is what was asked, not what the driver
  // enforces.
  int queryTimeout() const { return queryTimeoutSeconds_; }
  void setQueryTimeout(int seconds);

  SQLHSTMT handle() const noexcept { return handle_; }

  // Throws the odbc::Error for a failed call on this statement, with the diagnostics the call left.
  [[noreturn]] void fail(const QString& action) const;
  // Throws unless rc is SQL_SUCCESS or SQL_SUCCESS_WITH_INFO.
  void check(SQLRETURN rc, const char* action) const;

 private:
  struct Parameter;
  friend class BlockReader;
  // Marks a driver call in progress, for cancel(). A call ends only once no cancel is under way, so that a
  // cancel never reaches the driver after the call it was for has returned (see cancel()).
  class InCall {
   public:
    explicit InCall(const Statement& s) : s_(s) { ++s_.calls_; }
    ~InCall() {
      const std::lock_guard lock(s_.cancelling_);
      --s_.calls_;
    }
    InCall(const InCall&) = delete;
    InCall& operator=(const InCall&) = delete;

   private:
    const Statement& s_;
  };

  void describeResult();
  QString readText(int column);
  QByteArray readBinary(int column);

  std::shared_ptr<detail::ConnectionHandle> connection_;
  SQLHSTMT handle_ = SQL_NULL_HSTMT;
  // SQLite's driver only: a second, idle handle on the same connection that cancel() goes through (see
  // there).
  SQLHSTMT canceller_ = SQL_NULL_HSTMT;
  mutable std::atomic_int calls_ = 0;
  mutable std::mutex cancelling_;  // held by cancel() from its look at calls_ to its SQLCancel's return
  std::map<int, std::unique_ptr<Parameter>> parameters_;
  std::vector<ColumnInfo> columns_;
  std::vector<int> textFromBytes_;
  int queryTimeoutSeconds_ = 0;
};

}  // namespace suite::odbc
