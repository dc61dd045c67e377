#pragma once

#include <functional>

class QWidget;

// The program from its start to its end: the application object, our components in place of the interfaces,
// and the report window as the start-up object. Returns the exit code when the event loop ends (the window's
// unload handler ends the process before that). `created`, when given, sees the window once it exists and
// before it is shown: the start-up benchmark watches for its first paint through it.
int runProgram(int argc, char** argv, const std::function<void(QWidget& window)>& created = {});
