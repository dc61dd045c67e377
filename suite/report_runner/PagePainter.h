#pragma once

#include <QFont>

#include "Page.h"
#include "Paginator.h"

class QPainter;
class QPagedPaintDevice;
class QPaintDevice;

namespace suite::report_runner {

// Draws one page in points, the painter's origin at the page's top left corner. The painter must already be
// scaled so that one unit is one point; fonts are set in pixels of that unit, so the same page looks the same
// on a 72-dpi widget, a 1200-dpi PDF and a printer.
void paintPage(QPainter& painter, const ReportFrame& frame, const PageMetrics& metrics, const Page& page);

// The font of the page header's criteria lines, for the layout to measure them as they are drawn.
QFont criteriaFont(const ReportFrame& frame);

// Sets the device's page to the frame's size, without margins (the page carries its own).
void preparePagedDevice(QPagedPaintDevice& device, const ReportFrame& frame);
// The painter's scale for points on that device.
double pointScale(const QPaintDevice& device);

}  // namespace suite::report_runner
