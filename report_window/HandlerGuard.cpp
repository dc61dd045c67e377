#include "HandlerGuard.h"

#include <new>

#include "components/Components.h"
#include "components/Platform.h"
#include "runtime/RuntimeError.h"

namespace report_window {

namespace {

// The failure rule's end: the message, then the end of the program. A message that cannot be shown does not
// keep the program alive.
void showAndEnd(int number, const QString& description) {
  try {
    components::platform().ShowErrorMessage(number, description);
  } catch (const std::exception&) {
  }
  components::platform().EndProgram(1);
}

}  // namespace

void RunHandler(const std::function<void()>& handler) {
  try {
    try {
      handler();
    } catch (const runtime::RuntimeError& error) {
      showAndEnd(error.number(), error.description());
    } catch (const std::bad_alloc&) {
      showAndEnd(runtime::errors::kOutOfMemory, QStringLiteral("Out of memory"));
    } catch (const std::exception& error) {
      showAndEnd(kInternalErrorNumber, QString::fromUtf8(error.what()));
    } catch (...) {
      showAndEnd(kInternalErrorNumber, QStringLiteral("Internal error"));
    }
  } catch (...) {
    // The end of the program does not return; whatever leaves it ends here, since nothing may unwind into the
    // toolkit, which is built without exceptions.
  }
}

}  // namespace report_window
