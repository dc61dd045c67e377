/*
 * Serves a lookup's rows to a view out of pages read through the query on demand. setSearch comes
 * first, since it takes the count that row() checks against; data() and key() then get their
 * values through row(), which fills the page cache. A failed count is thrown to the caller, while
 * a failed page read is kept in error_.
 */
#include "LookupModel.h"

#include <climits>

#include "LookupQuery.h"
#include "suite/odbc/Error.h"

namespace suite {

namespace {

components::RuntimeError fromDatabase(const odbc::Error& error) {
  return components::RuntimeError(components::errors::kProviderError, error.description());
}

}  // namespace

LookupModel::LookupModel(LookupQuery& query, QObject* parent) : QAbstractTableModel(parent), query_(query) {}

void LookupModel::setSearch(const QString& text) {
  beginResetModel();
  // Pages are keyed by number alone, so those of the previous text would pass for the new one's.
  pages_.clear();
  count_ = 0;
  query_.setSearch(text);
  try {
    count_ = query_.count();
  } catch (const odbc::Error& error) {
    // The reset must be closed on this path too; count_ is still 0, so the view shows no rows.
    endResetModel();
    throw fromDatabase(error);
  }
  endResetModel();
}

// Row 300 is at place 44 of page 2, which is read from offset 256. The pointer returned leads into
// the cache: it holds only until a later read evicts the page or setSearch clears it.
const QStringList* LookupModel::row(int row) const {
  if (error_ || row < 0 || row >= count_) return nullptr;
  const qint64 number = row / kPageRows;
  const Page* page = pages_.object(number);
  if (page == nullptr) {
    try {
      auto fetched = std::make_unique<Page>(query_.rows(number * kPageRows, kPageRows));
      page = fetched.get();
      pages_.insert(number, fetched.release());
    } catch (const odbc::Error& error) {
      // Kept, not thrown: data() gets here from Qt's own code, which exceptions must not cross.
      error_ = fromDatabase(error);
    } catch (const components::RuntimeError& error) {
      error_ = error;
    }
    if (error_) {
      QMetaObject::invokeMethod(const_cast<LookupModel*>(this), &LookupModel::failed, Qt::QueuedConnection);
      return nullptr;
    }
  }
  // The table can shrink between the count and the page (another user deletes rows): such rows show empty.
  const auto within = static_cast<size_t>(row % kPageRows);
  return within < page->size() ? &(*page)[within] : nullptr;
}

QString LookupModel::key(int row) const {
  const QStringList* values = this->row(row);
  return values != nullptr ? values->at(0) : QString();
}

int LookupModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  // Qt numbers rows with int, so a larger count is capped instead of wrapping to a negative one.
  return count_ > INT_MAX ? INT_MAX : static_cast<int>(count_);
}

int LookupModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(query_.columnNames().size());
}

QVariant LookupModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  const QStringList* values = row(index.row());
  if (values == nullptr || index.column() >= values->size()) return {};
  return values->at(index.column());
}

QVariant LookupModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
  const QStringList& names = query_.columnNames();
  return section >= 0 && section < names.size() ? QVariant(names.at(section)) : QVariant();
}

}  // namespace suite
