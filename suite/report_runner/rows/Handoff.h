#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

#include "suite/jobs/CancelToken.h"
#include "suite/jobs/Pool.h"

namespace suite::report_runner {

// One step of a pipeline: items handed over in order by one thread are consumed in that order by a job of the
// pool, so that the thread handing them over (the one reading the rows) does nothing else. The queue between
// them is bounded, which keeps memory that of a few items.
//
// The pool is bounded and shared, so the job may start late or not at all (it is not asked for when the pool
// is nearly busy): until it runs, the thread handing over consumes an item itself when the queue is full, and
// finish() consumes whatever is left.
// Only one thread consumes at a time, always the oldest item, so the order holds whoever does it. Nothing
// waits for the job to start, and no step can wait for a pool thread that another step holds.
//
// A failure of `consume` (what it throws, a cancel among them) stops the step: the next push() or finish()
// throws it in the handing thread. After close() (or the destructor) consume is never called again, so it may
// refer to what its owner destroys next.
template <class T>
class Handoff {
 public:
  using Consume = std::function<void(T&&)>;
  static constexpr int kThreadsLeftFree = 2;

  Handoff(size_t capacity, Consume consume, const jobs::CancelToken& token)
      : state_(std::make_shared<State>()) {
    state_->capacity = capacity;
    state_->consume = std::move(consume);
    // A step's job holds its thread while it waits for the next item, so it takes one only while others
    // stay free for the program's other work (a count, a lookup, another report); else the handing thread
    // does the step's work itself.
    jobs::Pool& pool = jobs::Pool::shared();
    if (pool.activeJobs() + kThreadsLeftFree < pool.maxThreads()) {
      pool.start(token, [state = state_] { run(*state); });
    }
  }
  ~Handoff() { close(); }
  Handoff(const Handoff&) = delete;
  Handoff& operator=(const Handoff&) = delete;

  // Hands an item over; throws what the consumer threw.
  void push(T item) {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    for (;;) {
      if (s.failure) std::rethrow_exception(s.failure);
      if (s.closed) throw jobs::Cancelled();
      if (s.items.size() < s.capacity) break;
      // Once the job runs it consumes until the end: waiting for it is enough, and keeps this thread to its
      // own work.
      if (!s.busy && !s.running) {
        consumeOne(s, lock);
      } else {
        wait(s, lock);
      }
    }
    s.items.push_back(std::move(item));
    wake(s);
  }

  // Every item handed over consumed, by the job or here; throws what the consumer threw. The job then ends.
  void finish() {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    s.ended = true;
    s.changed.notify_all();
    for (;;) {
      if (s.failure) std::rethrow_exception(s.failure);
      if (s.items.empty() && !s.busy) break;
      if (s.busy || s.running) {
        wait(s, lock);
      } else {
        consumeOne(s, lock);
      }
    }
    s.closed = true;
    s.changed.notify_all();
  }

  // Stops the step: returns once no thread is in consume, which is not called again; items not consumed are
  // dropped.
  void close() {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    s.closed = true;
    s.changed.notify_all();
    while (s.busy) wait(s, lock);
    s.items.clear();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<T> items;
    size_t capacity = 1;
    Consume consume;
    bool busy = false;     // some thread is consuming
    bool running = false;  // the job has begun, and consumes until the end
    bool ended = false;    // nothing more will be handed over
    bool closed = false;   // consume is not to be called again
    std::exception_ptr failure;
    int waiting = 0;  // threads waiting for a change: a change wakes them, and nobody when none waits
  };

  static void wait(State& s, std::unique_lock<std::mutex>& lock) {
    ++s.waiting;
    s.changed.wait(lock);
    --s.waiting;
  }
  static void wake(State& s) {
    if (s.waiting > 0) s.changed.notify_all();
  }

  // With the lock held and nobody consuming: consumes the oldest item outside the lock. A failure is kept for
  // the handing thread and stops the step.
  static void consumeOne(State& s, std::unique_lock<std::mutex>& lock) {
    s.busy = true;
    T item = std::move(s.items.front());
    s.items.pop_front();
    wake(s);  // room in the queue
    lock.unlock();
    std::exception_ptr failure;
    try {
      s.consume(std::move(item));
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    s.busy = false;
    if (failure && !s.failure) s.failure = failure;
    wake(s);
  }

  static void run(State& s) {
    std::unique_lock lock(s.mutex);
    s.running = true;
    const auto stopped = [&s] {
      s.running = false;
      wake(s);
    };
    for (;;) {
      if (s.closed || s.failure) return stopped();
      if (s.busy || s.items.empty()) {
        if (s.ended && !s.busy && s.items.empty()) return stopped();
        wait(s, lock);
        continue;
      }
      consumeOne(s, lock);
    }
  }

  std::shared_ptr<State> state_;
};

}  // namespace suite::report_runner
