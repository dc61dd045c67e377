#pragma once

namespace suite::platform {

// Overwrites, in the process's own argument strings, what follows each "@Password" (in any letter case) up to
// the next ";", or to the end of the line when none follows, so that the process list (/proc/PID/cmdline,
// ps) no longer shows the password. The words after the program's name are taken as one line, joined by one
// blank as the platform joins them, so that a password the shell split at its blanks is covered whole. The
// strings keep their lengths (the kernel shows the area they were given). Returns how many characters it
// overwrote. Call it once the command line has been read into the program's own memory.
int hidePasswordInArguments(int argc, char** argv);

}  // namespace suite::platform
