#pragma once

// Qt's own checks of a model's contract (QAbstractItemModelTester), run on a model for as long as a
// CheckedModel lives: on the model as it is, then on every change it signals (resets, rows inserted or
// removed, data changed), each broken rule a test failure. The tester reports through QtTest's result system
// or through warnings; a GoogleTest run reads neither, so its warnings are turned into failures here.

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QtGlobal>
#include <cstring>

namespace support {

class CheckedModel {
 public:
  explicit CheckedModel(QAbstractItemModel* model)
      : previous_(install()), tester_(model, QAbstractItemModelTester::FailureReportingMode::Warning) {
    // Rows are read on as a view or a user asks for them. The tester, left to ask itself, asks from inside its
    // own handling of a reset, and then takes the rows that brings for a change made inside the reset.
    tester_.setUseFetchMore(false);
  }
  ~CheckedModel() { qInstallMessageHandler(previous_); }

  CheckedModel(const CheckedModel&) = delete;
  CheckedModel& operator=(const CheckedModel&) = delete;

 private:
  // Where everything but the tester's reports goes: the handler installed before.
  static inline QtMessageHandler forward_ = nullptr;

  static QtMessageHandler install() {
    forward_ = qInstallMessageHandler(&CheckedModel::report);
    return forward_;
  }

  static void report(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (context.category != nullptr && std::strcmp(context.category, "qt.modeltest") == 0 &&
        type != QtDebugMsg && type != QtInfoMsg) {
      ADD_FAILURE() << "the model breaks its contract: " << message.toStdString();
      return;
    }
    if (forward_ != nullptr) forward_(type, context, message);
  }

  QtMessageHandler previous_;  // before the tester, which checks the model as it is made
  QAbstractItemModelTester tester_;
};

}  // namespace support
