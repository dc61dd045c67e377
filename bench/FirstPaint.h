#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

// The start-up benchmark's end point, the same for the program and for its reference: the first paint of the
// watched window, once the X server has it. Then it says how many widgets the window has (itself among them)
// and of which classes its children are (so that the reference can have as many of each), and ends the
// process at once: what would run after it (the program's unload handler saving the window's settings and
// closing its session, either program's teardown) is no part of the start-up.
class EndOnFirstPaint : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !done_) {
      done_ = true;
      auto* window = static_cast<QWidget*>(watched);
      // Queued: the paint reaches the window system only once every widget has painted and the backing store
      // is flushed, after this event.
      QMetaObject::invokeMethod(
          qApp, [window] { end(*window); }, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  [[noreturn]] static void end(const QWidget& window) {
    // A round trip to the X server: the flushed picture has been drawn by the time it returns.
    QGuiApplication::sync();
    const QList<QWidget*> widgets = window.findChildren<QWidget*>();
    QMap<QString, int> kinds;
    for (const QWidget* widget : widgets) kinds[QString::fromLatin1(widget->metaObject()->className())] += 1;
    QStringList parts;
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it) {
      parts.append(it.key() + QLatin1Char('=') + QString::number(it.value()));
    }
    std::fprintf(stderr, "shown: %lld widgets\nkinds: %s\n", static_cast<long long>(widgets.size() + 1),
                 parts.join(QLatin1Char(',')).toLatin1().constData());
    std::fflush(nullptr);
    std::_Exit(0);
  }

  bool done_ = false;
};
