#pragma once

#include <QString>

namespace suite::platform {

// The system's reason for a failed call, in the program's words: the C library's texts follow the process's
// locale, which is English (or C) on most of the machines the program runs on, while every other text of the
// program is Spanish. A write past the file-size limit (ulimit -f) names the limit.
QString systemErrorText(int error);

// The file-size limit of the process (ulimit -f) in bytes, or -1 when there is none.
long long fileSizeLimit();

}  // namespace suite::platform
