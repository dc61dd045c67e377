#include "Tracker.h"

#include <QMetaObject>
#include <atomic>
#include <mutex>

namespace suite::jobs {

// What a tracker shares with its jobs, which may outlive it.
struct Job::Shared {
  std::mutex mutex;
  QObject* owner;                   // null once the tracker is gone; posted to only under the lock
  std::atomic<quint64> current{0};  // the id of the tracker's current job; 0 for none
  Pool* pool;
};

void Job::post(std::function<void()> delivery) const {
  if (token_.isCancelled()) return;
  const std::lock_guard lock(shared_->mutex);
  // Posted while the owner is known to live; if it goes before the delivery runs, Qt drops the call with it.
  if (shared_->owner == nullptr) return;
  QMetaObject::invokeMethod(
      shared_->owner,
      [shared = shared_, id = id_, token = token_, delivery = std::move(delivery)] {
        if (shared->current == id && !token.isCancelled() && !shared->pool->isShutDown()) delivery();
      },
      Qt::QueuedConnection);
}

Tracker::Tracker(QObject* owner, Pool& pool) : shared_(std::make_shared<Job::Shared>()), pool_(pool) {
  shared_->owner = owner;
  shared_->pool = &pool;
}

Tracker::~Tracker() {
  cancel();
  const std::lock_guard lock(shared_->mutex);
  shared_->owner = nullptr;
}

void Tracker::start(std::function<void(Job&)> work, std::function<void(std::exception_ptr)> onFailure,
                    std::function<void()> onEnd) {
  cancel();
  static std::atomic<quint64> lastId{0};
  const quint64 id = ++lastId;
  token_ = CancelToken();
  running_ = std::make_shared<std::atomic_bool>(true);
  shared_->current = id;
  // Posted to the owner, if it is still there; unlike a delivery, whatever became of the job.
  const auto postEnd = [](Job::Shared& shared, std::function<void()> onEnd) {
    if (!onEnd) return;
    const std::lock_guard lock(shared.mutex);
    if (shared.owner == nullptr) return;
    QMetaObject::invokeMethod(shared.owner, std::move(onEnd), Qt::QueuedConnection);
  };
  const bool started =
      pool_.start(token_, [job = Job(shared_, id, token_), running = running_, work = std::move(work),
                           onFailure = std::move(onFailure), onEnd, postEnd]() mutable {
        try {
          if (!job.isCancelled()) work(job);
        } catch (const Cancelled&) {
        } catch (...) {
          if (onFailure) job.post([onFailure, error = std::current_exception()] { onFailure(error); });
        }
        *running = false;
        postEnd(*job.shared_, std::move(onEnd));
      });
  if (!started) {
    *running_ = false;
    postEnd(*shared_, std::move(onEnd));
  }
}

void Tracker::cancel() {
  if (shared_->current == 0) return;
  shared_->current = 0;
  pool_.cancel(token_);
}

bool Tracker::isRunning() const {
  return running_ && running_->load();
}

}  // namespace suite::jobs
