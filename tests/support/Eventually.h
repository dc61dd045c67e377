#pragma once

// Waiting for the event loop in a GoogleTest test. Qt's QTRY_* macros report to QtTest's own result system,
// which a GoogleTest run never reads: a condition that stays false there only returns from the test,
// silently. These wait the same way (processing events, QTest's default five seconds unless a time is given)
// and fail the test when they must.

#include <gtest/gtest.h>

#include <QTest>

#define EXPECT_EVENTUALLY(condition) \
  EXPECT_TRUE(QTest::qWaitFor([&] { return bool(condition); })) << #condition
#define ASSERT_EVENTUALLY(condition) \
  ASSERT_TRUE(QTest::qWaitFor([&] { return bool(condition); })) << #condition
#define ASSERT_EVENTUALLY_WITHIN(condition, milliseconds) \
  ASSERT_TRUE(QTest::qWaitFor([&] { return bool(condition); }, milliseconds)) << #condition
