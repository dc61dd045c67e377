#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <cstdio>

// The start-up benchmark's end point, the same for the program and for its reference: the first paint of the
// watched window. Then it says how many widgets the window has (so that the reference can have as many) and
// ends the event loop.
class QuitOnFirstPaint : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !done_) {
      done_ = true;
      const auto widgets = static_cast<QWidget*>(watched)->findChildren<QWidget*>().size() + 1;
      std::fprintf(stderr, "shown: %lld widgets\n", static_cast<long long>(widgets));
      QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  bool done_ = false;
};
