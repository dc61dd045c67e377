#pragma once

#include <functional>

// Helpers of the report window's handlers, apart from the window's own operations.
namespace report_window {

// The failure rule of the window's event handlers, in one place: an error that leaves a handler is shown in a
// message box with its number and description, and the program ends (exit code 1). Nothing escapes into the
// toolkit. Every toolkit event that reaches a handler runs it through here; handlers that call each other
// directly do not.
void RunHandler(const std::function<void()>& handler);

// The number shown for a failure that carries no error number of the suite's runtime ("Internal error").
inline constexpr int kInternalErrorNumber = 51;

}  // namespace report_window
