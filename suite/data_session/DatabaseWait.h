#pragma once

#include <QString>
#include <chrono>
#include <functional>

#include "suite/jobs/CancelToken.h"

class QWidget;

namespace suite::data_session {

// A wait for the database that does not freeze the window for long: `work` runs in a thread of the program's
// pool, and a wait that lasts beyond kNoticeDelay is told in a small window of its own, "Esperando la base de
// datos…", with Cancelar, the window's events handled from then on. Cancelar cancels the work's token
// (whose cancellers stop the driver's call where the driver can be stopped) and says "Cancelando…" until the
// work has returned: the work always ends before the wait does, so nothing of it outlives its caller. Until
// the notice is shown the caller's thread handles no event at all (as if the work were its own call), so
// nothing else runs in the middle of its handler; then the notice, modal, is the only window that takes
// input.
class DatabaseWait {
 public:
  static constexpr std::chrono::milliseconds kNoticeDelay{500};

  // What the notice says, e.g. "Esperando la base de datos \"STOCK\"…".
  explicit DatabaseWait(QString text);

  // Runs `work` with a token that Cancelar cancels, and returns when it has returned. What it throws is
  // thrown here. True when the user pressed Cancelar.
  bool run(const std::function<void(const jobs::CancelToken&)>& work);

  // For tests: the delay before the notice (0 shows it at once), and a function told of each notice shown.
  static void setNoticeDelay(std::chrono::milliseconds delay);
  static void setOnNotice(std::function<void(QWidget& notice)> onNotice);

 private:
  QString text_;
};

}  // namespace suite::data_session
