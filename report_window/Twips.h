#pragma once

#include <QtGlobal>

// Helpers of the report window's handlers, apart from the window's own operations.
namespace report_window {

// Layouts are given in twips (1/1440 inch). Converting through the screen's logical resolution keeps the
// layout at any scale factor: 15 twips are one pixel at 96 dpi, 12 at 120 dpi.
inline int TwipsToPixels(double twips, int logicalDpi) {
  return qRound(twips * logicalDpi / 1440.0);
}
inline float PixelsToTwips(double pixels, int logicalDpi) {
  return static_cast<float>(pixels * 1440.0 / logicalDpi);
}

}  // namespace report_window
