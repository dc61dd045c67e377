#pragma once

#include <QToolBar>

class QLabel;
class QLineEdit;
class QToolButton;

namespace suite::report_runner {

// The preview's find bar, as document viewers have it: the text, the previous and next buttons, where the
// current match stands among all ("3 de 17"), and a close button. Enter finds the next match, Shift+Enter the
// previous one; the window gives F3, Shift+F3 and Esc.
class FindBar : public QToolBar {
  Q_OBJECT

 public:
  explicit FindBar(QWidget* parent = nullptr);

  QString text() const;
  // Shows the bar with the text selected and the keyboard in it.
  void open();
  // "3 de 17", "Sin coincidencias", …
  void setCount(const QString& text);
  QString count() const;

 signals:
  void textChanged(const QString& text);
  void next();
  void previous();
  void closeRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* edit_ = nullptr;
  QLabel* count_ = nullptr;
};

}  // namespace suite::report_runner
