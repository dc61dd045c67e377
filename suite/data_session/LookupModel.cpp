#include "LookupModel.h"

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <climits>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "LookupQuery.h"
#include "suite/odbc/Connection.h"
#include "suite/odbc/Error.h"
#include "suite/odbc/Statement.h"

namespace suite::data_session {

namespace {

runtime::RuntimeError fromDatabase(const odbc::Error& error) {
  return runtime::RuntimeError(runtime::errors::kProviderError, error.description());
}

int clamped(qint64 rows) {
  return static_cast<int>(std::min<qint64>(rows, INT_MAX));
}

// The counting threads, outliving the models that started them: an outdated count is left to run out, and
// the last of them are joined when the program ends, before the ODBC layer they use is torn down.
class CountThreads {
 public:
  static CountThreads& instance() {
    static CountThreads threads;
    return threads;
  }

  void start(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    std::erase_if(running_, [](Running& running) {
      if (!running.done->load()) return false;
      running.thread.join();
      return true;
    });
    auto done = std::make_shared<std::atomic<bool>>(false);
    running_.push_back({std::thread([work = std::move(work), done] {
                          work();
                          done->store(true);
                        }),
                        done});
  }

  ~CountThreads() {
    for (Running& running : running_) running.thread.join();
  }

 private:
  struct Running {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex mutex_;
  std::vector<Running> running_;
};

}  // namespace

// What a counting thread shares with its model: the model while it lives. A thread posts its result under
// the lock, so the model is never destroyed between the check and the post; Qt drops the posted call when the
// model goes afterwards.
struct LookupModel::CountLink {
  std::mutex mutex;
  LookupModel* model;
};

LookupModel::LookupModel(LookupQuery& query, QObject* parent)
    : QAbstractTableModel(parent), query_(query), link_(std::make_shared<CountLink>()) {
  link_->model = this;
  countTimer_.setSingleShot(true);
  countTimer_.setInterval(0);
  connect(&countTimer_, &QTimer::timeout, this, &LookupModel::countStep);
}

LookupModel::~LookupModel() {
  std::lock_guard lock(link_->mutex);
  link_->model = nullptr;
}

void LookupModel::startCountThread() {
  threadCounting_ = true;
  CountThreads::instance().start([link = link_, search = search_, login = *query_.login(),
                                  counting = query_.countStatement()] {
    qint64 rows = -1;
    QString failure;
    try {
      odbc::Connection connection = odbc::Connection::connect(login.dataSource, login.user, login.password);
      odbc::Statement statement(connection);
      statement.execute(counting.sql, counting.parameters);
      rows = statement.fetch() ? statement.value(0).toLongLong() : 0;
    } catch (const odbc::Error& error) {
      failure = error.description();
    } catch (const std::exception& error) {
      failure = QString::fromLocal8Bit(error.what());
    }
    std::lock_guard lock(link->mutex);
    if (LookupModel* model = link->model) {
      QMetaObject::invokeMethod(
          model, [model, search, rows, failure] { model->countArrived(search, rows, failure); },
          Qt::QueuedConnection);
    }
  });
}

void LookupModel::countArrived(quint64 search, qint64 rows, const QString& failure) {
  if (search != search_ || counted() || error_) return;
  if (!failure.isEmpty()) {
    failWith(runtime::RuntimeError(runtime::errors::kProviderError, failure));
    return;
  }
  finishCount(rows);
}

void LookupModel::setSearch(const QString& text) {
  beginResetModel();
  stopCounting();
  pages_.clear();
  count_ = -1;
  shown_ = 0;
  matched_ = 0;
  ++search_;
  threadCounting_ = false;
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
  } else if (!held_ && query_.login()) {
    startCountThread();
  } else if (!held_) {
    // Not counted here: the cursor is opened by the first step, after the first rows have been painted.
    countTimer_.start();
  }
}

void LookupModel::holdCount(bool held) {
  held_ = held;
  if (held_) {
    countTimer_.stop();
  } else if (!counted() && !error_) {
    countTimer_.start();
  }
}

void LookupModel::countStep() {
  if (held_ || counted() || error_) return;
  if (query_.login()) {
    if (!threadCounting_) startCountThread();
    return;
  }
  QElapsedTimer clock;
  clock.start();
  try {
    if (counter_ == nullptr) counter_ = std::make_unique<odbc::Statement>(query_.openMatchCursor());
    do {
      for (int i = 0; i < 256; ++i) {
        if (!counter_->fetch()) {
          finishCount(matched_);
          return;
        }
        matched_ += counter_->value(0).toInt();
      }
    } while (!clock.hasExpired(kCountStepMs));
  } catch (const odbc::Error& error) {
    stopCounting();
    failWith(fromDatabase(error));
    return;
  }
  showRows(matched_);
  countTimer_.start();
}

void LookupModel::stopCounting() {
  countTimer_.stop();
  counter_.reset();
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
  stopCounting();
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
      auto fetched = std::make_unique<Page>(query_.rows(number * kPageRows, kPageRows));
      page = fetched.get();
      pages_.insert(number, fetched.release());
    } catch (const odbc::Error& error) {
      failWith(fromDatabase(error));
    } catch (const runtime::RuntimeError& error) {
      failWith(error);
    }
    if (error_) return nullptr;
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

QVariant LookupModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
  const QStringList& names = query_.columnNames();
  return section >= 0 && section < names.size() ? QVariant(names.at(section)) : QVariant();
}

}  // namespace suite::data_session
