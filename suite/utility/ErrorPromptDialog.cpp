/*
 * Builds the modal error prompt and turns the way it was closed into one of three answers. Each
 * button closes the dialog with its own answer code as the dialog result, and Answer reads that
 * result back after exec returns. The texts come first, with the place of the error only when
 * there is one, and the buttons go below them.
 */
#include "ErrorPromptDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "components/GeneralTools.h"

namespace suite::utility {

namespace {

QLabel* plainLabel(const QString& text, const char* objectName, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(objectName));
  // Descriptions come from drivers and servers: shown as they are, never interpreted as markup.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

ErrorPromptDialog::ErrorPromptDialog(int number, const QString& description, const QString& context,
                                     const QString& title, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("ErrorPrompt"));
  setWindowTitle(title);
  setModal(true);

  auto* icon = new QLabel(this);
  const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(size, size));
  icon->setAlignment(Qt::AlignTop);

  auto* texts = new QVBoxLayout;
  texts->addWidget(plainLabel(QStringLiteral("Error %1").arg(number), "numberLabel", this));
  texts->addWidget(plainLabel(description, "descriptionLabel", this));
  if (!context.isEmpty())
    texts->addWidget(plainLabel(QStringLiteral("En: %1").arg(context), "contextLabel", this));

  auto* message = new QHBoxLayout;
  message->addWidget(icon);
  message->addLayout(texts, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(addAnswer(QStringLiteral("&Anular"), "abortButton", components::prompt::kAbort));
  QPushButton* retry = addAnswer(QStringLiteral("&Reintentar"), "retryButton", components::prompt::kRetry);
  buttons->addWidget(retry);
  buttons->addWidget(addAnswer(QStringLiteral("&Omitir"), "ignoreButton", components::prompt::kIgnore));

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(message);
  layout->addLayout(buttons);
  // The window takes the size its layout asks for, so it fits a long wrapped description and the
  // user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // Push buttons in a dialog act as the default while they hold the focus, so Retry gets the focus
  // as well; otherwise Enter could fall to another answer.
  retry->setDefault(true);
  retry->setFocus();
}

// The code is captured by value, as the click comes long after this call has returned.
QPushButton* ErrorPromptDialog::addAnswer(const QString& caption, const char* objectName, int16_t answer) {
  auto* button = new QPushButton(caption, this);
  button->setObjectName(QString::fromLatin1(objectName));
  connect(button, &QPushButton::clicked, this, [this, answer] { done(answer); });
  return button;
}

// Maps any result other than retry or ignore to abort, which also covers a dialog not yet run.
int16_t ErrorPromptDialog::Answer() const {
  // QDialog::reject (Esc, the close box) leaves 0.
  switch (result()) {
    case components::prompt::kRetry:
      return components::prompt::kRetry;
    case components::prompt::kIgnore:
      return components::prompt::kIgnore;
    default:
      return components::prompt::kAbort;
  }
}

}  // namespace suite::utility
