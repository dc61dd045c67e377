// The pipeline's step between two threads: order kept whoever consumes, a pool with no free thread does not
// stop it, and a consumer's failure reaches the thread that hands the items over.

#include <gtest/gtest.h>

#include <QSemaphore>
#include <atomic>
#include <stdexcept>
#include <vector>

#include "suite/jobs/Pool.h"
#include "suite/report_runner/rows/Handoff.h"

using suite::jobs::CancelToken;
using suite::jobs::Pool;
using suite::report_runner::Handoff;

namespace {

// Every thread of the program's pool held until released, so that no job of the step can start meanwhile.
class FullPool {
 public:
  FullPool() {
    for (int i = 0; i < Pool::shared().maxThreads(); ++i) {
      Pool::shared().start(token_, [this] {
        started_.release();
        gate_.acquire();
      });
    }
    started_.acquire(Pool::shared().maxThreads());
  }
  ~FullPool() {
    gate_.release(Pool::shared().maxThreads());
    Pool::shared().waitForIdle(std::chrono::minutes(5));
  }

 private:
  CancelToken token_;
  QSemaphore started_;
  QSemaphore gate_;
};

TEST(Handoff, ConsumesEveryItemInOrderWithTheJobOrWithoutOne) {
  for (const bool poolFull : {false, true}) {
    std::unique_ptr<FullPool> full;
    if (poolFull) full = std::make_unique<FullPool>();
    std::vector<int> seen;
    Handoff<int> step(
        2, [&](int&& item) { seen.push_back(item); }, CancelToken());
    for (int i = 0; i < 1000; ++i) step.push(int(i));
    step.finish();
    ASSERT_EQ(seen.size(), 1000u) << "pool full: " << poolFull;
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(seen[size_t(i)], i) << "pool full: " << poolFull;
  }
}

TEST(Handoff, AConsumersFailureReachesTheHandingThreadAndStopsTheStep) {
  std::atomic<int> consumed = 0;
  Handoff<int> step(
      2,
      [&](int&& item) {
        if (item == 5) throw std::runtime_error("disk full");
        ++consumed;
      },
      CancelToken());
  try {
    for (int i = 0; i < 1000; ++i) step.push(int(i));
    step.finish();
    FAIL() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "disk full");
  }
  step.close();
  EXPECT_EQ(consumed, 5) << "nothing after the failed item is consumed";
}

}  // namespace
