// The job facility on its own: tokens and their cancellers, the bounded pool and its end, and the tracker
// that hands results to their owner only while they are still wanted.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QObject>
#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <memory>
#include <stdexcept>

#include "suite/jobs/CancelToken.h"
#include "suite/jobs/Pool.h"
#include "suite/jobs/Tracker.h"
#include "support/Eventually.h"

using namespace std::chrono_literals;
using suite::jobs::CancelToken;
using suite::jobs::Job;
using suite::jobs::Pool;
using suite::jobs::Tracker;

namespace {

// Whether a thread of this process is blocked in the kernel (the state letter after the name in its stat
// line).
bool threadIsAsleep(pid_t tid) {
  QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray line = stat.readAll();
  const qsizetype afterName = line.lastIndexOf(')');
  return afterName >= 0 && line.size() > afterName + 2 && line.at(afterName + 2) == 'S';
}

// Blocks until released or until its token is cancelled, as work that watches its token does.
bool holdUntilReleasedOrCancelled(QSemaphore& gate, const CancelToken& token) {
  while (!gate.tryAcquire(1, 5)) {
    if (token.isCancelled()) return false;
  }
  return true;
}

TEST(CancelToken, RunsItsCancellersAtEveryCancelWhileTheyAreRegistered) {
  CancelToken token;
  int runs = 0;
  {
    const auto registration = token.onCancel([&] { ++runs; });
    EXPECT_FALSE(token.isCancelled());
    token.cancel();
    token.cancel();
    EXPECT_TRUE(token.isCancelled());
    EXPECT_EQ(runs, 2);
  }
  token.cancel();
  EXPECT_EQ(runs, 2) << "a canceller runs no more once its registration is gone";
  EXPECT_FALSE(token.hasCancellers());

  // Registered on a token that is cancelled already: runs at once.
  int late = 0;
  const auto registration = token.onCancel([&] { ++late; });
  EXPECT_EQ(late, 1);
  EXPECT_THROW(token.throwIfCancelled(), suite::jobs::Cancelled);
}

TEST(CancelToken, ARegistrationThatGoesWaitsForTheRunOfItsCancellerInAnotherThread) {
  CancelToken token;
  QSemaphore inCanceller;
  QSemaphore letCancellerGo;
  std::atomic_bool cancellerDone = false;
  std::atomic_bool resetReturned = false;
  std::atomic<pid_t> resetter = 0;
  auto registration = std::make_unique<CancelToken::Registration>(token.onCancel([&] {
    inCanceller.release();
    letCancellerGo.acquire();
    cancellerDone = true;
  }));
  std::unique_ptr<QThread> canceller(QThread::create([&] { token.cancel(); }));
  canceller->start();
  inCanceller.acquire();
  std::unique_ptr<QThread> releasing(QThread::create([&] {
    resetter = gettid();
    registration.reset();  // must not return while the canceller still runs
    resetReturned = true;
  }));
  releasing->start();
  // The thread that drops the registration has nothing to sleep on but the canceller's run: once it sleeps,
  // it waits inside the reset, and the canceller may go.
  ASSERT_TRUE(support::waitFor([&] { return resetReturned || (resetter != 0 && threadIsAsleep(resetter)); }));
  EXPECT_FALSE(resetReturned) << "the reset returned while the canceller still ran";
  letCancellerGo.release();
  releasing->wait();
  EXPECT_TRUE(cancellerDone);
  canceller->wait();
}

TEST(Pool, RunsNoMoreJobsAtOnceThanItHasThreads) {
  Pool pool(2);
  QSemaphore started;
  QSemaphore gate;
  for (int i = 0; i < 4; ++i) {
    CancelToken token;
    ASSERT_TRUE(pool.start(token, [&, token] {
      started.release();
      holdUntilReleasedOrCancelled(gate, token);
    }));
  }
  started.acquire(2);
  // Both threads are held, so the other two cannot have begun.
  EXPECT_EQ(started.available(), 0);
  EXPECT_EQ(pool.activeJobs(), 4);
  gate.release(4);
  ASSERT_TRUE(pool.waitForIdle(support::kHang));
  EXPECT_EQ(started.available(), 2);
}

TEST(Pool, ACancelRepeatsTheCancellersUntilTheCallTheyStopHasReturned) {
  Pool pool(1);
  CancelToken token;
  std::atomic_int cancels = 0;
  QSemaphore running;
  // A "driver call" that misses the first two cancels, as a call does when a cancel comes just before it.
  pool.start(token, [&] {
    const auto registration = token.onCancel([&] { ++cancels; });
    running.release();
    while (cancels < 3) QThread::msleep(1);
  });
  running.acquire();
  pool.cancel(token);
  EXPECT_TRUE(token.isCancelled()) << "marked at once, in the caller's thread";
  ASSERT_TRUE(pool.waitForIdle(support::kHang));
  EXPECT_GE(cancels, 3);
}

TEST(Pool, ShutdownCancelsEveryJobWaitsForThemAndStartsNoMore) {
  Pool pool(4);
  QSemaphore started;
  QSemaphore never;
  std::atomic_int stoppedByCancel = 0;
  for (int i = 0; i < 3; ++i) {
    CancelToken token;
    pool.start(token, [&, token] {
      started.release();
      if (!holdUntilReleasedOrCancelled(never, token)) ++stoppedByCancel;
    });
  }
  // One job that looks at no token: the end waits for it only as long as it was told to.
  QSemaphore stubborn;
  pool.start(CancelToken(), [&] {
    started.release();
    stubborn.acquire();
  });
  started.acquire(4);

  // The stubborn job outlasts any wait; the others see their cancel, however long the machine takes to run
  // them.
  EXPECT_FALSE(pool.shutdown(1ms));
  EXPECT_TRUE(support::waitFor([&] { return stoppedByCancel == 3 && pool.activeJobs() == 1; }))
      << stoppedByCancel << " of 3 stopped by their cancel, " << pool.activeJobs() << " still running";
  EXPECT_FALSE(pool.start(CancelToken(), [] { ADD_FAILURE() << "a job ran after the end"; }));
  stubborn.release();
  EXPECT_TRUE(pool.shutdown(60s));
  EXPECT_TRUE(pool.isShutDown());
}

// An owner that lives in the test's thread, where deliveries arrive.
class Owner : public QObject {
 public:
  explicit Owner(Pool& pool) : tracker(this, pool) {}
  Tracker tracker;
  std::vector<int> delivered;
  QString failure;
};

TEST(Tracker, DeliversInTheOwnersThreadInTheOrderPosted) {
  Pool pool(2);
  Owner owner(pool);
  std::vector<bool> inOwnersThread;
  owner.tracker.start([&](Job& job) {
    for (int i = 1; i <= 3; ++i) {
      job.post([&, i] {
        owner.delivered.push_back(i);
        inOwnersThread.push_back(QThread::currentThread() == owner.thread());
      });
    }
  });
  ASSERT_EVENTUALLY(owner.delivered.size() == 3);
  EXPECT_EQ(owner.delivered, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(inOwnersThread, (std::vector<bool>{true, true, true}));
  ASSERT_EVENTUALLY(!owner.tracker.isRunning());
}

TEST(Tracker, ANewerJobReplacesTheOlderWhoseResultsAreDroppedAndWhoseTokenIsCancelled) {
  Pool pool(2);
  Owner owner(pool);
  QSemaphore olderRunning;
  QSemaphore letOlderFinish;
  CancelToken olderToken;
  owner.tracker.start([&](Job& job) {
    olderToken = job.token();
    olderRunning.release();
    letOlderFinish.acquire();  // held here, past its cancel, so that it still posts afterwards
    job.post([&] { owner.delivered.push_back(1); });
  });
  olderRunning.acquire();
  owner.tracker.start([&](Job& job) { job.post([&] { owner.delivered.push_back(2); }); });
  EXPECT_TRUE(olderToken.isCancelled());
  letOlderFinish.release();
  ASSERT_TRUE(pool.waitForIdle(support::kHang));
  QCoreApplication::processEvents();
  EXPECT_EQ(owner.delivered, std::vector<int>{2});
}

TEST(Tracker, AnOwnerThatGoesCancelsItsJobAndGetsNothing) {
  Pool pool(2);
  QSemaphore posted;
  QSemaphore letFinish;
  CancelToken token;
  {
    auto owner = std::make_unique<Owner>(pool);
    owner->tracker.start([&](Job& job) {
      token = job.token();
      // Posted while the owner lives, not yet delivered when it goes; then one posted after it has gone.
      job.post([] { ADD_FAILURE() << "delivered to an owner that is gone"; });
      posted.release();
      letFinish.acquire();
      job.post([] { ADD_FAILURE() << "delivered to an owner that is gone"; });
    });
    posted.acquire();
  }
  EXPECT_TRUE(token.isCancelled());
  letFinish.release();
  ASSERT_TRUE(pool.waitForIdle(support::kHang));
  QCoreApplication::processEvents();
}

TEST(Tracker, AFailureReachesTheOwnerAndACancelIsNoFailure) {
  Pool pool(2);
  Owner owner(pool);
  auto report = [&](std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      owner.failure = QString::fromUtf8(e.what());
    }
  };
  owner.tracker.start([](Job&) { throw std::runtime_error("the read failed"); }, report);
  ASSERT_EVENTUALLY(owner.failure == QStringLiteral("the read failed"));

  owner.failure.clear();
  QSemaphore running;
  owner.tracker.start(
      [&](Job& job) {
        running.release();
        while (true) {
          job.throwIfCancelled();
          QThread::msleep(1);
        }
      },
      report);
  running.acquire();
  owner.tracker.cancel();
  ASSERT_TRUE(pool.waitForIdle(support::kHang));
  QCoreApplication::processEvents();
  EXPECT_TRUE(owner.failure.isEmpty()) << owner.failure.toStdString();
  EXPECT_FALSE(owner.tracker.isRunning());
}

TEST(Tracker, ItsEndReachesTheOwnerAfterEveryDeliveryWhateverBecameOfTheJob) {
  enum class Outcome { Finishes, Fails, IsCancelled };
  for (const Outcome outcome : {Outcome::Finishes, Outcome::Fails, Outcome::IsCancelled}) {
    SCOPED_TRACE(int(outcome));
    Pool pool(2);
    Owner owner(pool);
    QSemaphore posted;
    QSemaphore letEnd;
    std::vector<QString> heard;
    owner.tracker.start(
        [&](Job& job) {
          job.post([&] { heard.push_back(QStringLiteral("delivery")); });
          posted.release();
          letEnd.acquire();
          if (outcome == Outcome::Fails) throw std::runtime_error("failed");
          job.throwIfCancelled();
        },
        [&](std::exception_ptr) { heard.push_back(QStringLiteral("failure")); },
        [&] {
          heard.push_back(owner.tracker.isRunning() ? QStringLiteral("end while running")
                                                    : QStringLiteral("end"));
        });
    posted.acquire();
    if (outcome == Outcome::IsCancelled) owner.tracker.cancel();
    letEnd.release();
    ASSERT_EVENTUALLY(!heard.empty() && heard.back().startsWith(QStringLiteral("end")));
    const std::vector<QString> expected =
        outcome == Outcome::Fails ? std::vector<QString>{QStringLiteral("delivery"),
                                                         QStringLiteral("failure"), QStringLiteral("end")}
        : outcome == Outcome::Finishes
            ? std::vector<QString>{QStringLiteral("delivery"), QStringLiteral("end")}
            : std::vector<QString>{QStringLiteral("end")};
    EXPECT_EQ(heard, expected);
  }
}

}  // namespace
