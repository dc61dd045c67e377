#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "support/Eventually.h"

namespace support {

// Runs `drive` on the modal dialog once it is shown; the caller's modal call returns when `drive` has closed
// it. A dialog that `drive` left open is a failure, and is closed so that the test does not hang.
inline void whenModal(std::function<void(QWidget&)> drive) {
  QTimer::singleShot(0, [drive] {
    QPointer<QWidget> modal;
    if (!support::waitFor([&] { return (modal = QApplication::activeModalWidget()) != nullptr; }) ||
        !support::waitForExposed(modal)) {
      ADD_FAILURE() << "no modal dialog came up";
      return;
    }
    drive(*modal);
    if (!support::waitFor([&] { return modal.isNull() || !modal->isVisible(); })) {
      ADD_FAILURE() << "the dialog is still open";
      modal->close();
    }
  });
}

}  // namespace support
