// The program's pool first used before the application exists (the start-up loads its fonts in it while the
// application connects to the display): it still ends when the application goes, its jobs cancelled. Its own
// main, since every other test's main makes the application first.

#include <QCoreApplication>
#include <QSemaphore>
#include <chrono>
#include <cstdio>
#include <thread>

#include "suite/jobs/Pool.h"

using suite::jobs::CancelToken;
using suite::jobs::Pool;

int main(int argc, char** argv) {
  const CancelToken token;
  QSemaphore started;
  QSemaphore stopped;
  Pool::shared().start(token, [&] {
    started.release();
    while (!token.isCancelled()) std::this_thread::yield();
    stopped.release();
  });
  started.acquire();
  {
    QCoreApplication application(argc, argv);
    if (Pool::shared().isShutDown()) {
      std::fputs("the pool ended before the application did\n", stderr);
      return 1;
    }
  }
  if (!Pool::shared().isShutDown() || !stopped.tryAcquire(1, 0)) {
    std::fputs("the pool did not end with the application, or its job was not stopped\n", stderr);
    return 1;
  }
  return 0;
}
