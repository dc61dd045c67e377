/*
 * Builds the search bar out of a line edit, three tool buttons and a count label, and turns what
 * the user does in it into signals. It searches nothing itself: whoever listens to the signals
 * does the search and hands the result back as text through setCount(). Typing is passed on at
 * each change of the edit's text, while Enter is caught by an event filter before the edit handles
 * it.
 */
#include "FindBar.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

namespace suite::report_runner {

FindBar::FindBar(QWidget* parent) : QToolBar(QStringLiteral("Buscar"), parent) {
  setObjectName(QStringLiteral("findBar"));
  setAccessibleName(QStringLiteral("Barra de búsqueda"));
  setMovable(false);
  edit_ = new QLineEdit;
  edit_->setObjectName(QStringLiteral("findEdit"));
  edit_->setAccessibleName(QStringLiteral("Buscar en el informe"));
  edit_->setPlaceholderText(QStringLiteral("Texto a buscar"));
  edit_->setClearButtonEnabled(true);
  // The edit's own clear button is a tool button of the edit's, without a name until it is given one.
  for (QToolButton* b : edit_->findChildren<QToolButton*>())
    b->setAccessibleName(QStringLiteral("Borrar el texto"));
  edit_->setMaximumWidth(edit_->fontMetrics().averageCharWidth() * 40);
  edit_->installEventFilter(this);
  connect(edit_, &QLineEdit::textChanged, this, &FindBar::textChanged);
  addWidget(edit_);

  // Adding the action makes its tool button at once, so widgetForAction() can name the button
  // here. The action and its button get separate object names, such as "findNext" and
  // "findNextButton".
  auto button = [this](const char* name, const QString& text, QStyle::StandardPixmap icon, auto signal) {
    QAction* a = addAction(style()->standardIcon(icon), text);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(text);
    connect(a, &QAction::triggered, this, signal);
    widgetForAction(a)->setAccessibleName(text);
    widgetForAction(a)->setObjectName(QString::fromLatin1(name) + QStringLiteral("Button"));
    widgetForAction(a)->setFocusPolicy(Qt::TabFocus);  // in the Tab order, as the window's toolbars are
    return a;
  };
  button("findPrevious", QStringLiteral("Coincidencia anterior (Mayús+F3)"), QStyle::SP_ArrowUp,
         &FindBar::previous);
  button("findNext", QStringLiteral("Coincidencia siguiente (F3)"), QStyle::SP_ArrowDown, &FindBar::next);
  count_ = new QLabel;
  count_->setObjectName(QStringLiteral("findCount"));
  count_->setAccessibleName(QStringLiteral("Coincidencias"));
  // Wide enough from the start for two five-digit numbers, so that the label keeps its width while
  // the count changes.
  count_->setMinimumWidth(count_->fontMetrics().horizontalAdvance(QStringLiteral("00.000 de 00.000")));
  count_->setContentsMargins(6, 0, 6, 0);
  addWidget(count_);
  // Takes the width left over, which pushes the close button to the far end.
  QWidget* spacer = new QWidget;
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  addWidget(spacer);
  button("findClose", QStringLiteral("Cerrar la búsqueda (Esc)"), QStyle::SP_TitleBarCloseButton,
         &FindBar::closeRequested);
}

QString FindBar::text() const {
  return edit_->text();
}

void FindBar::open() {
  show();
  edit_->setFocus(Qt::ShortcutFocusReason);
  // With the old text selected, typing replaces it.
  edit_->selectAll();
}

void FindBar::setCount(const QString& text) {
  count_->setText(text);
  count_->setAccessibleDescription(text);
}

QString FindBar::count() const {
  return count_->text();
}

// Key_Enter is the keypad's key. Returning true ends the event here, so the edit never sees Enter;
// other keys go on to it.
bool FindBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      if (key->modifiers() & Qt::ShiftModifier) {
        emit previous();
      } else {
        emit next();
      }
      return true;
    }
  }
  return QToolBar::eventFilter(watched, event);
}

}  // namespace suite::report_runner
