#pragma once

#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

namespace runtime {

// What a data session puts behind an open record set: a read-only, forward-only cursor over a SELECT's rows.
class RecordsetCursor {
 public:
  virtual ~RecordsetCursor() = default;
  // True when the cursor is before its first row or past its last, i.e. has no current row.
  virtual bool AtEnd() const = 0;
  // True when the SELECT gave no rows at all.
  virtual bool Empty() const = 0;
  // The value of the named column in the current row, the name compared without regard to case; an invalid
  // QVariant when the row has no such column. A null value is a null QVariant of the column's type.
  virtual std::optional<QVariant> Value(const QString& column) const = 0;
  virtual void MoveNext() = 0;
};

// A record set object as the program uses it: created fresh and closed, opened by DataSession::OpenRecordset,
// read on its first row, closed, and released when it goes out of scope.
class Recordset {
 public:
  Recordset() = default;
  Recordset(const Recordset&) = delete;
  Recordset& operator=(const Recordset&) = delete;
  ~Recordset() = default;

  bool IsOpen() const { return cursor_ != nullptr; }

  // A forward-only record set is before its first row only when it has none: Bof is true exactly then.
  bool Bof() const;
  bool Eof() const;
  // The value of the field of that name in the current row.
  QVariant FieldValue(const QString& name) const;
  void MoveNext();
  void Close();

  // For data sessions: the cursor that opening the record set produced.
  void Open(std::unique_ptr<RecordsetCursor> cursor) { cursor_ = std::move(cursor); }

 private:
  const RecordsetCursor& openCursor() const;
  std::unique_ptr<RecordsetCursor> cursor_;
};

}  // namespace runtime
