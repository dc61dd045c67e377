#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace support {

// Runs `drive` on the modal dialog once it is shown; the caller's modal call returns when `drive` has closed
// it. A dialog that `drive` left open is a failure, and is closed so that the test does not hang.
inline void whenModal(std::function<void(QWidget&)> drive) {
  QTimer::singleShot(0, [drive] {
    QPointer<QWidget> modal;
    if (!QTest::qWaitFor([&] { return (modal = QApplication::activeModalWidget()) != nullptr; }) ||
        !QTest::qWaitForWindowExposed(modal)) {
      ADD_FAILURE() << "no modal dialog came up";
      return;
    }
    drive(*modal);
    if (!QTest::qWaitFor([&] { return modal.isNull() || !modal->isVisible(); })) {
      ADD_FAILURE() << "the dialog is still open";
      modal->close();
    }
  });
}

}  // namespace support
