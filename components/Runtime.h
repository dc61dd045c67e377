#pragma once

#include <QString>

// Text operations of the suite's runtime that the system's procedures are written in, where they differ from
// Qt's own.
namespace components::runtime {

// Leading and trailing spaces removed; tabs, line breaks and other blanks stay, as the runtime's Trim keeps
// them (QString::trimmed would take them too).
QString Trim(const QString& text);

}  // namespace components::runtime
