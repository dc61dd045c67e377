#pragma once

// Waiting in a GoogleTest test for what the event loop brings about: a focus that moves, a window that shows,
// a dialog that comes up, a count that arrives from a thread. Qt's QTRY_* macros report to QtTest's own
// result system, which a GoogleTest run never reads (a condition that stays false there only returns from the
// test, silently); these fail the test.
//
// A wait ends when its condition holds, not when time has passed. Its bound is a safety net far beyond what
// any step takes on a loaded machine, there only so that a hang fails the test instead of stopping the run.
// Where a verdict would depend on how far a producer got in some time, the test holds the producer at a known
// point instead (the report runner's page hook, the lookup model's held count) and waits for the event.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QVariant>
#include <QWidget>
#include <chrono>
#include <functional>
#include <string>

namespace support {

// What only a hang outlasts.
inline constexpr int kHangMs = 3 * 60 * 1000;
inline constexpr std::chrono::milliseconds kHang{kHangMs};

// Processes events until the condition holds; false only when it still does not after kHangMs.
inline bool waitFor(const std::function<bool()>& condition) {
  return QTest::qWaitFor(condition, kHangMs);
}

inline bool waitForExposed(QWidget* window) {
  return QTest::qWaitForWindowExposed(window, kHangMs);
}

// Keyboard focus needs an active window; on a platform without a window manager the test asks for it.
inline bool waitForActive(QWidget* window) {
  window->activateWindow();
  return QTest::qWaitForWindowActive(window, kHangMs);
}

// A widget as a failure message names it: its object name, with its index in a control array.
inline std::string describe(const QWidget* widget) {
  if (widget == nullptr) return "nothing";
  const QVariant index = widget->property("Index");
  return widget->objectName().toStdString() +
         (index.isValid() ? "(" + index.toString().toStdString() + ")" : std::string());
}

inline ::testing::AssertionResult focusReaches(const QWidget* expected) {
  if (waitFor([expected] { return QApplication::focusWidget() == expected; })) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "the focus is on " << describe(QApplication::focusWidget()) << ", not on " << describe(expected);
}

}  // namespace support

#define EXPECT_EVENTUALLY(condition) \
  EXPECT_TRUE(::support::waitFor([&] { return bool(condition); })) << "never came true: " #condition
#define ASSERT_EVENTUALLY(condition) \
  ASSERT_TRUE(::support::waitFor([&] { return bool(condition); })) << "never came true: " #condition
