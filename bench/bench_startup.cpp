// The program's start-up, measured: the program itself (the same start as the dalvemo executable), ending at
// its window's first paint.
//
//   bench_startup COMMAND-LINE

#include "FirstPaint.h"
#include "app/Program.h"

int main(int argc, char** argv) {
  QuitOnFirstPaint quit;
  return runProgram(argc, argv, [&quit](QWidget& window) { window.installEventFilter(&quit); });
}
