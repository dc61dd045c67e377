#pragma once

#include <QFont>
#include <memory>

#include "Page.h"
#include "Paginator.h"

class QPainter;
class QPagedPaintDevice;
class QPaintDevice;

namespace suite::report_runner {

// Draws the pages of one report in points, the painter's origin at the page's top left corner. The painter
// must already be scaled so that one unit is one point; fonts are set in pixels of that unit, so the same
// page looks the same on a 72-dpi widget, a 1200-dpi PDF and a printer.
//
// Texts are shaped once into glyphs of the report's fonts and drawn as glyph runs, one per font and page;
// elision and alignment are arithmetic on that shaping. The texts every page shares (the header's, the
// captions, the footer) are shaped when the painter is made. A glyph is always one character of the text it
// stands for (no ligatures), so that a PDF's text layer holds the characters of the data. Texts the glyph
// tables cannot draw faithfully (a character the font lacks, combining marks, right-to-left or complex
// scripts) go through the full text engine instead, with its font fallback.
//
// The frame is read at every page, so a page count filled in later shows on the pages painted after it. One
// painter is for one thread.
class PagePainter {
 public:
  PagePainter(const ReportFrame& frame, const PageMetrics& metrics);
  ~PagePainter();
  PagePainter(const PagePainter&) = delete;
  PagePainter& operator=(const PagePainter&) = delete;

  void paint(QPainter& painter, const Page& page);

 private:
  struct State;
  std::unique_ptr<State> d_;
};

// One page with a painter made for it: for a single page on screen, where the shaping of the shared texts is
// not worth keeping.
void paintPage(QPainter& painter, const ReportFrame& frame, const PageMetrics& metrics, const Page& page);

// Sets the device's page to the frame's size, without margins (the page carries its own).
void preparePagedDevice(QPagedPaintDevice& device, const ReportFrame& frame);
// The painter's scale for points on that device.
double pointScale(const QPaintDevice& device);

}  // namespace suite::report_runner
