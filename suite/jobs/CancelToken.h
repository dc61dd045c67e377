#pragma once

#include <exception>
#include <functional>
#include <memory>

namespace suite::jobs {

// What work throws when it stops because its job was cancelled. The job facility drops it quietly: a
// cancelled job has neither a result nor a failure.
class Cancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "cancelled"; }
};

// The cancel flag of one job, shared by the job and whoever may cancel it. Copies share the flag.
//
// Work polls isCancelled() between its steps. A step that cannot poll (a statement the database is executing)
// registers a canceller for as long as it runs, and cancel() runs that canceller from the cancelling thread.
class CancelToken {
 public:
  // A canceller's registration, move-only. It unregisters when it goes, and waits for a run of the canceller
  // that has already begun, so that what the canceller reaches may be destroyed right after it.
  class Registration {
   public:
    Registration() = default;
    Registration(Registration&& other) noexcept;
    Registration& operator=(Registration&& other) noexcept;
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
    ~Registration();

   private:
    friend class CancelToken;
    struct Entry;
    explicit Registration(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
    void release();
    std::shared_ptr<Entry> entry_;
  };

  CancelToken();

  bool isCancelled() const noexcept;
  // Throws Cancelled once the token is cancelled.
  void throwIfCancelled() const;

  // Safe from any thread. Marks the token cancelled, then runs every canceller registered at this moment, in
  // this thread. Another call runs them again: a driver may miss a cancel that comes just before its call
  // begins, so the job facility repeats the cancel while the job still runs.
  void cancel() const;
  // Marks the token cancelled without running the cancellers: work that polls stops, a call in progress goes
  // on. For a canceller that must not run in the calling thread (the job facility runs them in a thread of
  // its own, since a driver's cancel may wait on the network).
  void markCancelled() const noexcept;

  // Runs `canceller` at every cancel() while the registration lives, and once before returning when the token
  // is cancelled already. The canceller must not use the token itself.
  [[nodiscard]] Registration onCancel(std::function<void()> canceller) const;
  // Whether some canceller is registered now, i.e. some call is in progress that only a canceller stops.
  bool hasCancellers() const;

  friend bool operator==(const CancelToken& a, const CancelToken& b) { return a.state_ == b.state_; }

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace suite::jobs
