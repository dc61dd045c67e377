#include "LookupModel.h"

#include <algorithm>
#include <climits>

#include "LookupCaptions.h"
#include "LookupQuery.h"
#include "suite/odbc/Connection.h"
#include "suite/odbc/Error.h"
#include "suite/odbc/Statement.h"

namespace suite::lookup {

namespace {

runtime::RuntimeError fromDatabase(const odbc::Error& error) {
  return runtime::RuntimeError(runtime::errors::kProviderError, error.description());
}

int clamped(qint64 rows) {
  return static_cast<int>(std::min<qint64>(rows, INT_MAX));
}

}  // namespace

LookupModel::LookupModel(LookupQuery& query, QObject* parent) : QAbstractTableModel(parent), query_(query) {}

LookupModel::~LookupModel() = default;

void LookupModel::startCount() {
  counter_.start(
      [this, search = search_, connect = query_.countConnection(),
       counting = query_.countStatement()](jobs::Job& job) {
        odbc::Connection connection = connect();
        job.throwIfCancelled();
        odbc::Statement statement(connection);
        statement.setQueryTimeout(kCountTimeoutSeconds);
        const auto cancel = job.token().onCancel([&statement] { statement.cancel(); });
        qint64 rows = 0;
        try {
          statement.execute(counting.sql, counting.parameters);
          rows = statement.fetch() ? statement.value(0).toLongLong() : 0;
        } catch (const odbc::Error& error) {
          // A count given up at its time-out is no failure of the dialog: the rows are still there to read.
          if (job.isCancelled() || odbc::Statement::isCancellation(error)) return;
          throw;
        }
        job.post([this, search, rows] { countArrived(search, rows); });
      },
      [this](std::exception_ptr failure) {
        if (counted() || error_) return;
        try {
          std::rethrow_exception(failure);
        } catch (const odbc::Error& error) {
          failWith(fromDatabase(error));
        } catch (const std::exception& error) {
          failWith(
              runtime::RuntimeError(runtime::errors::kProviderError, QString::fromLocal8Bit(error.what())));
        }
      });
}

void LookupModel::countArrived(quint64 search, qint64 rows) {
  if (search != search_ || counted() || error_) return;
  finishCount(rows);
}

void LookupModel::setSearch(const QString& text) {
  beginResetModel();
  counter_.cancel();
  pages_.clear();
  count_ = -1;
  shown_ = 0;
  ++search_;
  query_.setSearch(text);
  std::unique_ptr<Page> first;
  try {
    first = std::make_unique<Page>(query_.rows(0, kPageRows));
  } catch (const odbc::Error& error) {
    count_ = 0;
    endResetModel();
    throw fromDatabase(error);
  } catch (const runtime::RuntimeError&) {
    count_ = 0;
    endResetModel();
    throw;
  }
  shown_ = static_cast<qint64>(first->size());
  // A first page that is not full is every match there is.
  if (shown_ < kPageRows) count_ = shown_;
  pages_.insert(0, first.release());
  endResetModel();
  if (counted()) {
    emit countKnown();
  } else if (!held_) {
    startCount();
  }
}

void LookupModel::holdCount(bool held) {
  const bool wasHeld = held_;
  held_ = held;
  if (held_) {
    counter_.cancel();
  } else if (wasHeld && !counted() && !error_) {
    startCount();
  }
}

void LookupModel::showRows(qint64 rows) {
  const int from = clamped(shown_);
  const int to = clamped(rows);
  if (to > from) {
    beginInsertRows({}, from, to - 1);
    shown_ = rows;
    endInsertRows();
  } else if (to < from) {
    // The table lost rows since they were read (another user deleted them).
    beginRemoveRows({}, to, from - 1);
    shown_ = rows;
    endRemoveRows();
  } else {
    shown_ = rows;
  }
}

void LookupModel::finishCount(qint64 rows) {
  counter_.cancel();
  showRows(rows);
  count_ = rows;
  emit countKnown();
}

void LookupModel::failWith(const runtime::RuntimeError& error) const {
  error_ = error;
  QMetaObject::invokeMethod(const_cast<LookupModel*>(this), &LookupModel::failed, Qt::QueuedConnection);
}

bool LookupModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && !counted() && !error_ && shown_ < INT_MAX;
}

// The view asks for more when it is scrolled to the end of the rows it knows, before the count has got there.
void LookupModel::fetchMore(const QModelIndex& parent) {
  if (!canFetchMore(parent)) return;
  const qint64 offset = shown_;
  std::unique_ptr<Page> page;
  try {
    page = std::make_unique<Page>(query_.rows(offset, kPageRows));
  } catch (const odbc::Error& error) {
    failWith(fromDatabase(error));
    return;
  } catch (const runtime::RuntimeError& error) {
    failWith(error);
    return;
  }
  const qint64 end = offset + static_cast<qint64>(page->size());
  const bool last = page->size() < static_cast<size_t>(kPageRows);
  // Pages are cached by their number; a page read from an offset that is not on a page boundary is not one.
  if (offset % kPageRows == 0) pages_.insert(offset / kPageRows, page.release());
  if (last) {
    finishCount(end);
  } else {
    showRows(end);
  }
}

const QStringList* LookupModel::row(int row) const {
  if (error_ || row < 0 || row >= shown_) return nullptr;
  const qint64 number = row / kPageRows;
  const Page* page = pages_.object(number);
  if (page == nullptr) {
    try {
      // QCache takes the page and may drop it at once; it is read back, not kept by a pointer of our own.
      pages_.insert(number, new Page(query_.rows(number * kPageRows, kPageRows)));
      page = pages_.object(number);
    } catch (const odbc::Error& error) {
      failWith(fromDatabase(error));
    } catch (const runtime::RuntimeError& error) {
      failWith(error);
    }
    if (error_ || page == nullptr) return nullptr;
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
  return clamped(shown_);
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

// Headed by captions in words; the column's name in the database is at hand as the heading's tip.
QVariant LookupModel::headerData(int section, Qt::Orientation orientation, int role) const {
  const QStringList& names = query_.columnNames();
  if (orientation != Qt::Horizontal || section < 0 || section >= names.size()) return {};
  switch (role) {
    case Qt::DisplayRole:
      return columnCaption(names.at(section), section == 0);
    case Qt::ToolTipRole:
      return names.at(section);
    default:
      return {};
  }
}

}  // namespace suite::lookup
