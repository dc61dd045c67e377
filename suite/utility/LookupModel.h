#pragma once

#include <QAbstractTableModel>
#include <QCache>
#include <QStringList>
#include <optional>
#include <vector>

#include "components/RuntimeError.h"

namespace suite {

class LookupQuery;

// The rows of a lookup, read from the database a page at a time as the view asks for them.
//
// The number of matching rows is counted up front, so the view knows its full extent at once: the scroll bar
// is right from the start and the last row is one jump away. A row is read when it is first shown, with its
// page (LIMIT/OFFSET), and the pages last used stay cached. This costs one OFFSET walk per page the user
// scrolls to, but it is correct for any key and any order, also for keys that repeat, where a keyset
// continuation ("key > last seen") would skip rows; and a jump to any place in a million rows is a single
// query, where a model that only appends (fetchMore) would have to read everything before it.
class LookupModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kPageRows = 128;
  static constexpr int kCachedPages = 64;

  explicit LookupModel(LookupQuery& query, QObject* parent = nullptr);

  // Counts the rows that match the text and starts over with them. Throws components::RuntimeError.
  void setSearch(const QString& text);
  qint64 matchingRows() const { return count_; }
  // The key of a row, as text; empty, with failed() raised, when its page cannot be read.
  QString key(int row) const;
  // The failure of a page read, once there was one; nothing more is read afterwards.
  const std::optional<components::RuntimeError>& error() const { return error_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 signals:
  // A page could not be read while the view was drawing; queued, so that no handler runs inside a paint.
  void failed();

 private:
  using Page = std::vector<QStringList>;
  const QStringList* row(int row) const;

  LookupQuery& query_;
  qint64 count_ = 0;
  mutable QCache<qint64, Page> pages_{kCachedPages};
  mutable std::optional<components::RuntimeError> error_;
};

}  // namespace suite
