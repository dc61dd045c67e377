#pragma once

#include <QString>

namespace suite::report_runner {

// A text as a report draws it on one line: a line break inside it (a description typed with Enter, a
// criterion pasted from elsewhere) becomes the mark "↵", a tab a blank, and any other control character (NUL
// among them) or bidirectional control (U+202A to U+202E, U+2066 to U+2069) the replacement mark "�", so that
// nothing the data holds can start a new line over the next one, reorder the text after it or vanish unseen.
// Every other character stays as it is.
QString printableText(QStringView text);
// Whether printableText changes the text.
bool needsMarks(QStringView text);
// A text for a file that other programs read (a CSV, a workbook) keeps every character as the data holds it
// but NUL, which those programs take for the end of the text and which XML cannot hold at all: it becomes the
// mark "�", as on the page.
QString withNulMarked(QString text);

}  // namespace suite::report_runner
