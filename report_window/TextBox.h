#pragma once

class QLineEdit;
class QString;

namespace report_window {

// A criteria box's maximum length limits what a user types, not what the program writes: a key handed back by
// the lookup is written whole, however long. Qt's line edit cuts every text to its maximum length, so the
// maximum is raised while a longer text is in the box, and comes back as the user shortens it.

// Sets the box's maximum length for typing.
void SetTypingLimit(QLineEdit& box, int maxLength);
// Writes the text into the box whole.
void WriteWholeText(QLineEdit& box, const QString& text);

}  // namespace report_window
