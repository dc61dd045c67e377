/*
 * Drives the error prompt through its real modal loop and checks what it shows and which number
 * each answer returns. Most tests go through answerPrompt, which queues a timer, opens the prompt
 * with a fixed error and lets the timer's callback act on the dialog once it is active. The
 * callback records the visible text if asked, runs the given action and waits for the dialog to
 * hide, after which the blocked call returns the answer. The plain text test builds the dialog
 * directly and never shows it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "suite/utility/ErrorPromptDialog.h"
#include "suite/utility/GeneralTools.h"
#include "support/Eventually.h"

namespace {

using namespace Qt::StringLiterals;
namespace prompt = components::prompt;

// Runs the prompt as the program does and answers it from inside its own modal loop.
int16_t answerPrompt(const std::function<void(QWidget&)>& answer, QString* seen = nullptr) {
  // The callback writes this local by reference, which holds because ErrorPrompt keeps this frame
  // alive until the dialog is gone.
  bool answered = false;
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(support::waitFor([] { return QApplication::activeModalWidget() != nullptr; }));
    QWidget& dialog = *QApplication::activeModalWidget();
    // Key presses are sent to the focused widget, and there is none until the window is active.
    ASSERT_TRUE(support::waitForActive(&dialog));
    if (seen) {
      // The label texts come first, each ended by a line break, and the window title last; the
      // caption check with endsWith relies on that order.
      for (const QLabel* label : dialog.findChildren<QLabel*>()) *seen += label->text() + u'\n';
      *seen += dialog.windowTitle();
    }
    answer(dialog);
    // An access key clicks its button the way a mouse would, after a short animation.
    answered = support::waitFor([&] { return !dialog.isVisible(); });
    if (!answered) dialog.close();  // never leave the test hanging in the prompt's loop
  });
  const int16_t result = suite::utility::GeneralTools().ErrorPrompt(
      runtime::RuntimeError(3265, u"Item cannot be found in the collection"_s), QVariant(), u"Cfg"_s);
  // Tells an answer that closed the prompt from one that did nothing and left the closing to the
  // fallback, whose result could otherwise pass for a real abort.
  EXPECT_TRUE(answered);
  return result;
}

TEST(ErrorPrompt, ShowsTheErrorNumberDescriptionAndContext) {
  QApplication::setApplicationDisplayName(u"Dalvemo"_s);
  QString seen;
  answerPrompt([](QWidget& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }, &seen);
  EXPECT_TRUE(seen.contains(u"3265"_s)) << seen.toStdString();
  EXPECT_TRUE(seen.contains(u"Item cannot be found in the collection"_s)) << seen.toStdString();
  EXPECT_TRUE(seen.contains(u"Cfg"_s)) << seen.toStdString();
  EXPECT_TRUE(seen.endsWith(u"Dalvemo"_s)) << seen.toStdString();
}

// One way to answer the prompt and the number it must return; the action has to close the dialog
// itself.
struct AnswerCase {
  const char* tag;
  std::function<void(QWidget&)> act;
  int16_t expected;
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
  *os << c.tag;
}

class ErrorPromptAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ErrorPromptAnswers, GiveTheMessageBoxNumbers) {
  EXPECT_EQ(answerPrompt(GetParam().act), GetParam().expected);
}

// Sends the key where a user's key press would go, so that Return and Space act on the button that
// has the focus; the dialog gets it only when nothing is focused.
void key(QWidget& dialog, Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, k, modifiers);
}

// Looks the button up by its object name, not its caption, so a new caption leaves these cases
// working but a renamed object fails them.
void click(QWidget& dialog, const char* button) {
  auto* target = dialog.findChild<QPushButton*>(QString::fromLatin1(button));
  ASSERT_NE(target, nullptr) << button;
  QTest::mouseClick(target, Qt::LeftButton);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ErrorPromptAnswers,
    ::testing::Values(
        AnswerCase{"EnterRetries", [](QWidget& d) { key(d, Qt::Key_Return); }, prompt::kRetry},
        AnswerCase{"EscapeAborts", [](QWidget& d) { key(d, Qt::Key_Escape); }, prompt::kAbort},
        AnswerCase{"AltAAborts", [](QWidget& d) { key(d, Qt::Key_A, Qt::AltModifier); }, prompt::kAbort},
        AnswerCase{"AltRRetries", [](QWidget& d) { key(d, Qt::Key_R, Qt::AltModifier); }, prompt::kRetry},
        AnswerCase{"AltOIgnores", [](QWidget& d) { key(d, Qt::Key_O, Qt::AltModifier); }, prompt::kIgnore},
        AnswerCase{"TabToIgnoreThenSpace",
                   [](QWidget& d) {
                     // One Tab from the button focused at the start must land on Ignore, so this
                     // case also fixes the tab order.
                     key(d, Qt::Key_Tab);
                     key(d, Qt::Key_Space);
                   },
                   prompt::kIgnore},
        AnswerCase{"ClickAbort", [](QWidget& d) { click(d, "abortButton"); }, prompt::kAbort},
        AnswerCase{"ClickRetry", [](QWidget& d) { click(d, "retryButton"); }, prompt::kRetry},
        AnswerCase{"ClickIgnore", [](QWidget& d) { click(d, "ignoreButton"); }, prompt::kIgnore},
        AnswerCase{"CloseBoxAborts", [](QWidget& d) { d.close(); }, prompt::kAbort}),
    [](const auto& info) { return std::string(info.param.tag); });

TEST(ErrorPrompt, DescriptionIsShownAsPlainText) {
  suite::utility::ErrorPromptDialog dialog(1, u"<b>not bold</b>"_s, u"Cfg"_s, u"t"_s);
  const auto* label = dialog.findChild<QLabel*>(u"descriptionLabel"_s);
  ASSERT_NE(label, nullptr);
  // A QLabel left at its default format guesses, and would take this text for rich text and hide
  // the tags. The text check alone would not notice, because text() returns the source string in
  // either format.
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_EQ(label->text(), u"<b>not bold</b>"_s);
}

}  // namespace
