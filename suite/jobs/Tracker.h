#pragma once

#include <QObject>
#include <exception>
#include <functional>
#include <memory>

#include "CancelToken.h"
#include "Pool.h"

namespace suite::jobs {

// What a job's work sees of its job: its token, and a way to hand things to the job's owner.
class Job {
 public:
  const CancelToken& token() const { return token_; }
  bool isCancelled() const { return token_.isCancelled(); }
  void throwIfCancelled() const { token_.throwIfCancelled(); }

  // Runs `delivery` in the owner's thread, later, if the job is still wanted then: not cancelled, not
  // replaced by a newer job of its tracker, its owner not gone, the program not ending. Deliveries of one job
  // arrive in the order they were posted. Safe from any thread.
  void post(std::function<void()> delivery) const;

 private:
  friend class Tracker;
  struct Shared;
  Job(std::shared_ptr<Shared> shared, quint64 id, CancelToken token)
      : shared_(std::move(shared)), id_(id), token_(std::move(token)) {}
  std::shared_ptr<Shared> shared_;
  quint64 id_;
  CancelToken token_;
};

// The background jobs of one owner, a QObject in a thread with an event loop (a window, a model), one at a
// time: a new job replaces the one before, which is cancelled and whose deliveries are dropped from then on.
// The work runs in a pool (the program's by default); its results come back to the owner's thread through
// Job::post, and only while they are still wanted. Destroying the tracker (with its owner) cancels its job.
class Tracker {
 public:
  explicit Tracker(QObject* owner, Pool& pool = Pool::shared());
  ~Tracker();
  Tracker(const Tracker&) = delete;
  Tracker& operator=(const Tracker&) = delete;

  // Starts `work` as the tracker's job. A failure of the work (an exception other than Cancelled) reaches
  // `onFailure` in the owner's thread, on the terms of a delivery; without one it is dropped.
  //
  // `onEnd` runs in the owner's thread once the work has returned (or was dropped unrun by a pool that has
  // shut down), whether it finished, failed or was cancelled: the one event an owner that waits for a
  // cancelled job gets. It comes after every delivery of the job, and isRunning() is false by then unless a
  // newer job has started. Only the owner's going drops it.
  void start(std::function<void(Job&)> work, std::function<void(std::exception_ptr)> onFailure = {},
             std::function<void()> onEnd = {});
  // The current job, if any, is cancelled: its deliveries are dropped from now on.
  void cancel();
  // True from start() until the current job's work has returned, cancelled or not.
  bool isRunning() const;
  // The current job's token; a token never cancelled when there is no job.
  CancelToken token() const { return token_; }

 private:
  std::shared_ptr<Job::Shared> shared_;
  Pool& pool_;
  CancelToken token_;
  std::shared_ptr<std::atomic_bool> running_;
};

}  // namespace suite::jobs
