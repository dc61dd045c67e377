#pragma once

#include <QString>

namespace suite::platform {

// The program's temporary files. Where the system allows, a temporary file has no name at all (O_TMPFILE): it
// goes with its last descriptor, however the process ends. What needs a name (a folder that a print is
// spooled from, a file that a library opens by name) goes into one folder of the process's own in the
// system's temporary folder, "dalvemo-<uid>-XXXXXX", readable by its owner only and locked for as long as the
// process lives. The orderly end removes that folder; a process killed outright (SIGKILL) cannot, so each
// start removes the folders of this user's processes that are gone.

// The process's folder, made on first use. Empty when it cannot be made, with the reason in *reason (the
// temporary folder named as such).
QString privateTempFolder(QString* reason = nullptr);

// A file without a name, open for reading and writing, readable by its owner only: in the process's folder
// (O_TMPFILE, or a file removed as soon as it is open where the file system has no unnamed files). -1 when
// it cannot be made, with the reason in *reason.
int openUnnamedTempFile(QString* reason = nullptr);

// The path through which this process opens a descriptor again by name ("/proc/self/fd/N"), for a library
// that takes only a file name; empty where the system has no such path.
QString descriptorPath(int descriptor);

// The orderly end: the process's folder and all that is in it go. No folder is made afterwards.
void removePrivateTempFolder();

// At start: removes what this user's earlier processes left in the temporary folder when they were killed,
// the folders of processes that are gone. Folders and files of the names that earlier versions of the
// program used directly in the temporary folder go too once they are an hour old (a process of such a
// version may still be writing a younger one). Returns how many entries it removed.
int removeLeftoverTempFiles();

}  // namespace suite::platform
