#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "CancelToken.h"

namespace suite::jobs {

// The threads that background work runs in: a bounded number, shared by every job of the program, and the one
// place that knows every job still running, so that the end of the program can stop them all.
//
// A cancel through the pool never runs a driver's canceller in the caller's thread (PostgreSQL's cancel opens
// a connection to the server, which can wait on the network), and it is repeated while the job still runs:
// a cancel that reaches a driver just before its call begins is otherwise lost.
class Pool {
 public:
  // Threads: as many as the machine has cores, at least 4 and at most 8.
  static int defaultThreads();

  explicit Pool(int maxThreads = defaultThreads());
  // Shuts the pool down, waiting for every job however long it takes.
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // The program's pool. Never destroyed by a static destructor, which would wait for a job that does not end;
  // shut down when the application object goes (the next one made, when first used before any), or by the end
  // of the program.
  static Pool& shared();

  // Runs work in a thread of the pool, as soon as one is free. What escapes the work is dropped: the caller
  // catches what it wants to report. A token cancelled before
  // the work begins does not stop it from running: the work is expected to look at its token. False, and the
  // work dropped unrun, once the pool is shut down.
  bool start(const CancelToken& token, std::function<void()> work);
  // Marks the token cancelled at once and runs its cancellers in the pool's canceller thread, again every
  // few milliseconds for as long as a job of the pool holding that token runs and a canceller is registered.
  void cancel(const CancelToken& token);

  // The end of the program: no job starts any more; every job is cancelled, and waited for up to `timeout`.
  // True when every job had returned by then. Can be called again, to wait longer.
  bool shutdown(std::chrono::milliseconds timeout);
  bool isShutDown() const;

  // The pool whose job the calling thread runs, and that job's token; null outside every pool's jobs. Work
  // that hands parts of itself to further jobs starts them in that pool under that token, so that they count
  // against the one bound and a cancel of the job reaches them.
  static Pool* current();
  static const CancelToken* currentToken();

  int maxThreads() const;
  // Jobs started and not yet returned, queued ones among them.
  int activeJobs() const;
  // Waits up to `timeout` for every job to return; true when they have.
  bool waitForIdle(std::chrono::milliseconds timeout) const;

 private:
  struct Private;
  std::unique_ptr<Private> d_;
};

}  // namespace suite::jobs
