#include "Pool.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

namespace suite::jobs {

namespace {

// How often a cancel is repeated while the job it is meant for still runs.
constexpr auto kCancelRepeat = std::chrono::milliseconds(25);

// The job the calling thread runs, if any.
struct CurrentJob {
  Pool* pool = nullptr;
  const CancelToken* token = nullptr;
};
thread_local CurrentJob tCurrent;

}  // namespace

struct Pool::Private {
  struct Running {
    CancelToken token;
    bool cancelRequested = false;
  };

  QThreadPool threads;
  mutable std::mutex mutex;
  mutable std::condition_variable changed;  // a job ended, or a cancel was asked for, or the pool shuts down
  std::list<Running> running;               // every job started and not yet returned
  bool shutDown = false;
  bool stopCanceller = false;
  std::thread canceller;  // runs the cancellers of cancelled jobs, outside every caller's thread

  void cancelLoop() {
    std::unique_lock lock(mutex);
    while (!stopCanceller) {
      std::vector<CancelToken> due;
      for (const Running& r : running) {
        if (r.cancelRequested) due.push_back(r.token);
      }
      if (due.empty()) {
        changed.wait(lock);
        continue;
      }
      lock.unlock();
      for (const CancelToken& token : due) token.cancel();
      lock.lock();
      changed.wait_for(lock, kCancelRepeat);
    }
  }
};

int Pool::defaultThreads() {
  return std::clamp(QThread::idealThreadCount(), 4, 8);
}

Pool::Pool(int maxThreads) : d_(std::make_unique<Private>()) {
  d_->threads.setMaxThreadCount(std::max(1, maxThreads));
  d_->canceller = std::thread([d = d_.get()] { d->cancelLoop(); });
}

Pool::~Pool() {
  while (!shutdown(std::chrono::hours(1))) {
  }
  {
    const std::lock_guard lock(d_->mutex);
    d_->stopCanceller = true;
  }
  d_->changed.notify_all();
  d_->canceller.join();
}

Pool& Pool::shared() {
  static Pool* const pool = [] {
    auto* p = new Pool();
    // The application's end is the last moment at which the jobs' owners, and Qt, are whole: the jobs end
    // there, each given a moment to see its cancel. A pool first used before the application (the start-up's
    // font loading) ends with the application made next.
    constexpr QtCleanUpFunction end = [] { Pool::shared().shutdown(std::chrono::seconds(5)); };
    if (QCoreApplication::instance()) {
      qAddPostRoutine(end);
    } else {
      qAddPreRoutine([] { qAddPostRoutine(end); });
    }
    return p;
  }();
  return *pool;
}

bool Pool::start(const CancelToken& token, std::function<void()> work) {
  std::list<Private::Running>::iterator entry;
  {
    const std::lock_guard lock(d_->mutex);
    if (d_->shutDown) return false;
    entry = d_->running.insert(d_->running.end(), Private::Running{token});
  }
  Private* d = d_.get();
  d_->threads.start(QRunnable::create([this, d, entry, token, work = std::move(work)] {
    const CurrentJob outer = tCurrent;
    tCurrent = {this, &token};
    try {
      work();
    } catch (...) {
      // Nothing may leave a pool thread; reporting is the work's own.
    }
    tCurrent = outer;
    {
      const std::lock_guard lock(d->mutex);
      d->running.erase(entry);
    }
    d->changed.notify_all();
  }));
  return true;
}

void Pool::cancel(const CancelToken& token) {
  token.markCancelled();
  bool found = false;
  {
    const std::lock_guard lock(d_->mutex);
    for (Private::Running& r : d_->running) {
      if (r.token == token) {
        r.cancelRequested = true;
        found = true;
      }
    }
  }
  if (found) d_->changed.notify_all();
}

bool Pool::shutdown(std::chrono::milliseconds timeout) {
  {
    const std::lock_guard lock(d_->mutex);
    d_->shutDown = true;
    for (Private::Running& r : d_->running) {
      r.token.markCancelled();
      r.cancelRequested = true;
    }
  }
  d_->changed.notify_all();
  // Jobs that were queued and not begun run now and see their cancelled tokens at once.
  return waitForIdle(timeout);
}

bool Pool::isShutDown() const {
  const std::lock_guard lock(d_->mutex);
  return d_->shutDown;
}

Pool* Pool::current() {
  return tCurrent.pool;
}

const CancelToken* Pool::currentToken() {
  return tCurrent.token;
}

int Pool::maxThreads() const {
  return d_->threads.maxThreadCount();
}

int Pool::activeJobs() const {
  const std::lock_guard lock(d_->mutex);
  return int(d_->running.size());
}

bool Pool::waitForIdle(std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(d_->mutex);
  if (!d_->changed.wait_until(lock, deadline, [this] { return d_->running.empty(); })) return false;
  lock.unlock();
  // A job's entry goes just before its runnable returns; wait for the runnables themselves too, so that no
  // thread of ours is still unwinding one when the caller goes on to end the program.
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return d_->threads.waitForDone(int(std::max<long long>(1, left.count())));
}

}  // namespace suite::jobs
