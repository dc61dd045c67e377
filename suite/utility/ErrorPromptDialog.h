#pragma once

#include <QDialog>
#include <cstdint>

class QLabel;
class QPushButton;

namespace suite::utility {

// The suite's error prompt: the error's number and description with the place where it happened, and the
// three answers of the Windows abort/retry/ignore box. Retry is the default button, so Enter tries again;
// Esc and the close box give up (abort).
class ErrorPromptDialog : public QDialog {
  Q_OBJECT

 public:
  ErrorPromptDialog(int number, const QString& description, const QString& context, const QString& title,
                    QWidget* parent = nullptr);

  // components::prompt::kAbort, kRetry or kIgnore; abort until the user has chosen something else.
  int16_t Answer() const;

 private:
  QPushButton* addAnswer(const QString& caption, const char* objectName, int16_t answer);
};

}  // namespace suite::utility
