// The program's start-up, measured: the program itself (the same start as the dalvemo executable), ending at
// its window's first paint. It prints the window's widgets by class, for the reference (bench_bare_window).
//
//   bench_startup COMMAND-LINE

#include "FirstPaint.h"
#include "app/Program.h"

int main(int argc, char** argv) {
  EndOnFirstPaint end;
  return runProgram(argc, argv, [&end](QWidget& window) { window.installEventFilter(&end); });
}
