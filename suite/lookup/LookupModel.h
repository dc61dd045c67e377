#pragma once

#include <QAbstractTableModel>
#include <QCache>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "runtime/RuntimeError.h"
#include "suite/jobs/Tracker.h"

namespace suite::lookup {

class LookupQuery;

// The rows of a lookup, read from the database a page at a time as the view asks for them.
//
// A search shows its first page at once and counts its rows afterwards, so that neither the first rows nor
// the keys wait for a count that can take a second over a million rows (COUNT(*) has to visit every one).
// Until the count is known the view is told of the rows read so far, so the scroll range grows as the user
// reads on; then it has its full extent, and the last row is one jump away. A row is read when it is first
// shown, with its page (LIMIT/OFFSET), and the pages last used stay cached. This costs one OFFSET walk per
// page the user scrolls to, but it is correct for any key and any order, also for keys that repeat, where a
// keyset continuation ("key > last seen") would skip rows; and a jump to any place in a million rows is a
// single query.
//
// The count is one COUNT(*) that the database plans itself, run as a background job on a connection of its
// own (made with the session's login when there is one, else like the connection the pages are read on): some
// drivers (SQLite's) read a whole result when a statement with parameters is executed, which would stop the
// window for as long. A newer search, or the model's end, cancels the count of the older one at the database,
// and a count that comes back for a search that is no longer current is dropped. On SQLite the count is a
// read like any other: writers of other connections wait for it.
class LookupModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kPageRows = 128;
  static constexpr int kCachedPages = 64;

  // The longest a count may run at the database before it gives up, where the driver enforces a time-out;
  // the count then stays unknown, as if it had not been asked for.
  static constexpr int kCountTimeoutSeconds = 300;

  explicit LookupModel(LookupQuery& query, QObject* parent = nullptr);
  ~LookupModel() override;

  // Starts over with the rows that match the text: reads their first page now and counts them afterwards.
  // Throws runtime::RuntimeError.
  void setSearch(const QString& text);
  // The number of rows that match the search; -1 while they are being counted.
  qint64 matchingRows() const { return count_; }
  bool counted() const { return count_ >= 0; }
  // Holds back the count of the searches from now on (for tests that need the time before it is known), or
  // starts the current search's count when it is let go.
  void holdCount(bool held);
  // Whether the current search's count is running in the background.
  bool isCounting() const { return counter_.isRunning(); }
  // The key of a row, as text; empty, with failed() raised, when its page cannot be read.
  QString key(int row) const;
  // The failure of a page read, once there was one; nothing more is read afterwards.
  const std::optional<runtime::RuntimeError>& error() const { return error_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 signals:
  // A page or the count could not be read; queued, so that no handler runs inside a paint.
  void failed();
  // The number of matching rows is known.
  void countKnown();

 private:
  using Page = std::vector<QStringList>;
  const QStringList* row(int row) const;
  void startCount();
  // The count of search number `search`.
  void countArrived(quint64 search, qint64 rows);
  // Tells the view of the rows up to `rows`, or of fewer when the count found fewer than were thought.
  void showRows(qint64 rows);
  void finishCount(qint64 rows);
  void failWith(const runtime::RuntimeError& error) const;

  LookupQuery& query_;
  qint64 count_ = 0;
  qint64 shown_ = 0;  // the rows the view is told of
  bool held_ = false;
  quint64 search_ = 0;  // the number of the current search
  jobs::Tracker counter_{this};
  mutable QCache<qint64, Page> pages_{kCachedPages};
  mutable std::optional<runtime::RuntimeError> error_;
};

}  // namespace suite::lookup
