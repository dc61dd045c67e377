#include "CancelToken.h"

#include <atomic>
#include <list>
#include <mutex>

namespace suite::jobs {

struct CancelToken::State {
  std::atomic_bool cancelled = false;
  // Held while cancellers run, so that a registration cannot go (and take what its canceller reaches with it)
  // in the middle of a run.
  std::mutex mutex;
  std::list<std::shared_ptr<Registration::Entry>> cancellers;
};

struct CancelToken::Registration::Entry {
  std::weak_ptr<CancelToken::State> state;
  std::function<void()> canceller;
};

CancelToken::Registration::Registration(Registration&& other) noexcept : entry_(std::move(other.entry_)) {}

CancelToken::Registration& CancelToken::Registration::operator=(Registration&& other) noexcept {
  if (this != &other) {
    release();
    entry_ = std::move(other.entry_);
  }
  return *this;
}

CancelToken::Registration::~Registration() {
  release();
}

void CancelToken::Registration::release() {
  if (!entry_) return;
  if (const std::shared_ptr<State> state = entry_->state.lock()) {
    const std::lock_guard lock(state->mutex);
    state->cancellers.remove(entry_);
  }
  entry_.reset();
}

CancelToken::CancelToken() : state_(std::make_shared<State>()) {}

bool CancelToken::isCancelled() const noexcept {
  return state_->cancelled.load();
}

void CancelToken::throwIfCancelled() const {
  if (isCancelled()) throw Cancelled();
}

void CancelToken::markCancelled() const noexcept {
  state_->cancelled = true;
}

void CancelToken::cancel() const {
  state_->cancelled = true;
  const std::lock_guard lock(state_->mutex);
  for (const auto& entry : state_->cancellers) entry->canceller();
}

CancelToken::Registration CancelToken::onCancel(std::function<void()> canceller) const {
  auto entry = std::make_shared<Registration::Entry>();
  entry->state = state_;
  entry->canceller = std::move(canceller);
  const std::lock_guard lock(state_->mutex);
  state_->cancellers.push_back(entry);
  // Checked under the lock: a cancel() that set the flag before it either runs this canceller or has already
  // finished, and then the flag is seen here.
  if (state_->cancelled) entry->canceller();
  return Registration(std::move(entry));
}

bool CancelToken::hasCancellers() const {
  const std::lock_guard lock(state_->mutex);
  return !state_->cancellers.empty();
}

}  // namespace suite::jobs
