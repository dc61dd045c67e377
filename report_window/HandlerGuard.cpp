#include "HandlerGuard.h"

#include <new>

#include "components/Components.h"
#include "components/Platform.h"
#include "components/RuntimeError.h"

namespace {

void showAndEnd(int number, const QString& description) {
  try {
    components::platform().ShowErrorMessage(number, description);
  } catch (const components::ProgramEnded&) {
    return;
  } catch (...) {
    // The message could not be shown; the program still ends.
  }
  try {
    components::platform().EndProgram(1);
  } catch (...) {
    // ProgramEnded from a test's platform: the end is recorded. The real platform does not return.
  }
}

}  // namespace

void RunHandler(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const components::ProgramEnded&) {
    // The program ended inside the handler (a test's platform throws instead of exiting): nothing to report.
  } catch (const components::RuntimeError& error) {
    showAndEnd(error.number(), error.description());
  } catch (const std::bad_alloc&) {
    showAndEnd(components::errors::kOutOfMemory, QStringLiteral("Out of memory"));
  } catch (const std::exception& error) {
    showAndEnd(kInternalErrorNumber, QString::fromUtf8(error.what()));
  } catch (...) {
    showAndEnd(kInternalErrorNumber, QStringLiteral("Internal error"));
  }
}
