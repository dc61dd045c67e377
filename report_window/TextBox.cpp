#include "TextBox.h"

#include <QLineEdit>
#include <algorithm>

namespace report_window {

namespace {

constexpr char kTypingLimitProperty[] = "TypingLimit";

}  // namespace

void SetTypingLimit(QLineEdit& box, int maxLength) {
  box.setProperty(kTypingLimitProperty, maxLength);
  box.setMaxLength(maxLength);
  // After the user's edit: a text written longer than the limit may be shortened, never lengthened by typing,
  // and once it fits the limit is the limit again. Queued, so that the line edit has finished its edit before
  // its maximum changes under it.
  QObject::connect(
      &box, &QLineEdit::textEdited, &box,
      [&box] {
        const int allowed =
            std::max(box.property(kTypingLimitProperty).toInt(), static_cast<int>(box.text().size()));
        if (box.maxLength() == allowed) return;
        // A new maximum sets the text again, which moves the cursor to the end and drops the selection.
        const int cursor = box.cursorPosition();
        const int selectionStart = box.selectionStart();
        const int selectionLength = box.selectionLength();
        box.setMaxLength(allowed);
        if (selectionStart >= 0 && selectionLength > 0) {
          const bool cursorAtStart = cursor == selectionStart;
          box.setSelection(cursorAtStart ? selectionStart + selectionLength : selectionStart,
                           cursorAtStart ? -selectionLength : selectionLength);
        } else {
          box.setCursorPosition(cursor);
        }
      },
      Qt::QueuedConnection);
}

void WriteWholeText(QLineEdit& box, const QString& text) {
  const int limit = box.property(kTypingLimitProperty).isValid() ? box.property(kTypingLimitProperty).toInt()
                                                                 : box.maxLength();
  box.setMaxLength(std::max(limit, static_cast<int>(text.size())));
  box.setText(text);
}

}  // namespace report_window
