#pragma once

#include <sys/types.h>

#include <QString>
#include <functional>

namespace suite::platform {

// What the process sets up before anything else runs, in its first thread (the file mode mask is the
// process's, and the signal dispositions are inherited by the threads made later):
// - SIGXFSZ is ignored: a write past the file-size limit (ulimit -f) then fails, as a full disk does, and is
//   reported, where the signal's default would end the process with no word;
// - SIGTERM, SIGINT and SIGHUP are only noted (a byte into a pipe): the orderly end runs in the event loop
//   once endOnSignals() has been called, never inside the signal's handler;
// - files are made readable by their owner only (umask 077), whoever makes them: the database drivers write
//   their logs with the process's mask. The files we write for the user are given the user's own mode
//   explicitly (usualFileMode());
// - what this user's killed processes left in the temporary folder goes (removeLeftoverTempFiles()).
void prepareProcess();

// Once the application object exists: each of those signals runs `end` with its number, in the thread of the
// event loop, as soon as the loop runs (also in a modal dialog's loop). Without it, a noted signal does
// nothing.
void endOnSignals(std::function<void(int signal)> end);

// The mode a new file of the user's gets: 0666 less the mask the process started with.
mode_t usualFileMode();

// Makes the folder and the missing ones above it, each with the mode a folder of the user's gets (0777 less
// the mask the process started with), as the user's own tools would. True when the folder is there.
bool makeUsersFolders(const QString& path);

}  // namespace suite::platform
