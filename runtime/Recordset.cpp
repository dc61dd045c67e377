/*
 * Guards each use of the record set with one check: the methods reach the cursor through
 * openCursor, so a closed set raises kObjectClosed instead of following a null pointer.
 */
#include "Recordset.h"

#include "RuntimeError.h"

namespace runtime {

const RecordsetCursor& Recordset::openCursor() const {
  if (!cursor_) {
    throw RuntimeError(errors::kObjectClosed,
                       QStringLiteral("Operation is not allowed when the object is closed."));
  }
  return *cursor_;
}

bool Recordset::Bof() const {
  return openCursor().Empty();
}

bool Recordset::Eof() const {
  return openCursor().AtEnd();
}

QVariant Recordset::FieldValue(const QString& name) const {
  const RecordsetCursor& cursor = openCursor();
  // Tested before the name is looked up, so an empty set reports kNoRowCurrent even for an unknown
  // field.
  if (cursor.AtEnd()) {
    throw RuntimeError(errors::kNoRowCurrent,
                       QStringLiteral("Either BOF or EOF is True, or the current record has been deleted."));
  }
  std::optional<QVariant> value = cursor.Value(name);
  if (!value) {
    throw RuntimeError(
        errors::kItemNotFound,
        QStringLiteral("Item cannot be found in the collection corresponding to the requested name "
                       "or ordinal: %1.")
            .arg(name));
  }
  return *value;
}

void Recordset::MoveNext() {
  // Called for its check alone; its const result cannot be moved forward.
  openCursor();
  cursor_->MoveNext();
}

void Recordset::Close() {
  openCursor();
  cursor_.reset();
}

}  // namespace runtime
