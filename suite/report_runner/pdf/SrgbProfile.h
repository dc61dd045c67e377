#pragma once

#include <QByteArray>

namespace suite::report_runner {

// The sRGB ICC profile that every PDF of ours names as the meaning of its colours (PDF/A's output intent).
// Built into the program from Debian's icc-profiles-free when it is compiled.
QByteArray srgbProfile();

}  // namespace suite::report_runner
