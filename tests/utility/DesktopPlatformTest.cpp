/*
 * Checks the desktop platform object against the real Qt application: the command line it rebuilds
 * from its arguments, the program folder it reports, the error box it shows and the way it ends
 * the process. The command line cases run from a table, each with a fresh object built from its
 * own argument list. The error box blocks its caller, so a timer set beforehand reads and closes
 * it. Ending the process is checked in a child process, since it would take the test run with it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "suite/platform/DesktopPlatform.h"

namespace {

using namespace Qt::StringLiterals;

struct CommandLineCase {
  const char* tag;
  QStringList arguments;
  QString expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct; a failing case is then named by its tag instead of by a dump of its bytes.
void PrintTo(const CommandLineCase& c, std::ostream* os) {
  *os << c.tag;
}

class CommandLineTable : public ::testing::TestWithParam<CommandLineCase> {};

// The first argument counts as the program's name and is dropped, so a list with only that entry
// and an empty list both give empty text.
TEST_P(CommandLineTable, IsTheArgumentsAfterTheProgramsName) {
  EXPECT_EQ(suite::platform::DesktopPlatform(GetParam().arguments).CommandLine(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTable,
    ::testing::Values(
        CommandLineCase{"NoArguments", {u"/opt/dalvemo/dalvemo"_s}, u""_s},
        CommandLineCase{"NothingAtAll", {}, u""_s},
        CommandLineCase{
            "OneString", {u"dalvemo"_s, u"@Server=SRV1;@DbName=STOCK;"_s}, u"@Server=SRV1;@DbName=STOCK;"_s},
        // The shell split what the menu wrote as one string; the pairs read the same after the join.
        CommandLineCase{"WordsJoinedWithOneBlank",
                        {u"dalvemo"_s, u"@Server"_s, u"="_s, u"SRV1"_s, u";"_s, u"@Usuario=ana;"_s},
                        u"@Server = SRV1 ; @Usuario=ana;"_s},
        CommandLineCase{"QuotedArgumentKeepsItsBlanks",
                        {u"dalvemo"_s, u"@Menu=Stock  Informes;"_s},
                        u"@Menu=Stock  Informes;"_s},
        CommandLineCase{"EmptyArgumentKeepsItsPlace", {u"dalvemo"_s, u"a"_s, u""_s, u"b"_s}, u"a  b"_s}),
    [](const auto& info) { return std::string(info.param.tag); });

TEST(DesktopPlatform, ExecutableFolderIsTheProgramsFolder) {
  EXPECT_EQ(suite::platform::DesktopPlatform().ExecutableFolder(), QCoreApplication::applicationDirPath());
  EXPECT_FALSE(suite::platform::DesktopPlatform().ExecutableFolder().endsWith(u'/'));
}

TEST(DesktopPlatform, ErrorMessageShowsNumberAndDescriptionUnderTheProgramsCaption) {
  QApplication::setApplicationDisplayName(u"Dalvemo"_s);
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  // Must be queued before the call below, which does not return while the box is open; the timer
  // then fires inside the box's own event loop.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    // Return presses the box's button, which ends the modal loop and lets ShowErrorMessage return
    // to the checks.
    QTest::keyClick(box, Qt::Key_Return);
  });
  suite::platform::DesktopPlatform().ShowErrorMessage(91,
                                                      u"Object variable or With block variable not set"_s);
  EXPECT_EQ(title, u"Dalvemo"_s);
  EXPECT_TRUE(text.contains(u"91"_s)) << text.toStdString();
  EXPECT_TRUE(text.contains(u"Object variable or With block variable not set"_s)) << text.toStdString();
  EXPECT_EQ(icon, QMessageBox::Critical);
}

TEST(DesktopPlatformDeathTest, EndProgramEndsTheProcessAtOnceWithItsCode) {
  // The threadsafe style starts the test binary anew for the child instead of only forking, which
  // matters once Qt has threads running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::fputs("written before the end", stderr);
        suite::platform::DesktopPlatform().EndProgram(7);
        std::fputs("after the end", stderr);
      },
      ::testing::ExitedWithCode(7),
      ::testing::AllOf(::testing::HasSubstr("written before the end"),
                       ::testing::Not(::testing::HasSubstr("after"))));
}

}  // namespace
