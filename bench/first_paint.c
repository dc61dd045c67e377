/* Start-up from outside: the time from a program's start to the first drawing into any of its top-level windows,
   as the X server reports it (the DAMAGE extension), then the program is killed. Prints milliseconds.

     first_paint COMMAND [ARGUMENT...]        (on the display that DISPLAY names, with no window manager)

   Debian ships libXdamage without its header in the runtime package: the two functions are declared here as
   the extension's header declares them. The program runs in a session of its own, so that nothing it signals
   reaches the caller. */
#include <X11/Xlib.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
typedef XID Damage;
extern Bool XDamageQueryExtension(Display*, int*, int*);
extern Damage XDamageCreate(Display*, Drawable, int);
static double now(void) { struct timespec t; clock_gettime(CLOCK_MONOTONIC, &t); return t.tv_sec * 1e3 + t.tv_nsec / 1e6; }
static int ignore(Display* d, XErrorEvent* e) { (void)d; (void)e; return 0; }
int main(int argc, char** argv) {
  XSetErrorHandler(ignore);
  Display* d = XOpenDisplay(NULL);
  if (!d) return 2;
  int ev, er;
  if (!XDamageQueryExtension(d, &ev, &er)) return 3;
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  XSync(d, False);
  double t0 = now();
  pid_t pid = fork();
  if (pid == 0) { setsid(); execvp(argv[1], argv + 1); _exit(127); }
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == CreateNotify) XDamageCreate(d, e.xcreatewindow.window, 3 /* NonEmpty */);
    else if (e.type == ev + 0) break;
  }
  double t1 = now();
  kill(pid, SIGKILL);
  waitpid(pid, NULL, 0);
  printf("%.2f\n", t1 - t0);
  return 0;
}
