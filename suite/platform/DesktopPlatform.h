#pragma once

#include <QStringList>
#include <chrono>

#include "components/Platform.h"

namespace suite::platform {

class DesktopPlatform final : public components::Platform {
 public:
  // The program's own arguments, QCoreApplication::arguments().
  DesktopPlatform();
  // The arguments as the process received them, the program's name first.
  explicit DesktopPlatform(QStringList arguments);

  // The suite's menu passes its parameters as one string, which Windows hands over as it is; here the shell
  // splits it into words, so the words after the program's name are joined again with one blank each. Runs of
  // blanks inside the string come back as one, which the "key=value;" pairs do not notice.
  QString CommandLine() const override;
  QString ExecutableFolder() const override;
  // A modal critical message box captioned with the program's name.
  void ShowErrorMessage(int number, const QString& description) override;
  // How long the end waits for the background jobs, once they are cancelled, to return.
  static constexpr std::chrono::milliseconds kJobsWait{1500};

  // Ends the process here and now. Quitting the event loop would return to the caller, and the rest of the
  // handler would run, or, during the window's load, the window would still be shown: the end must be at
  // once. The windows are hidden, every background job is cancelled (down to the database) and given a
  // moment to return, the process's temporary folder goes, and the process ends; static destructors run only
  // when no job of ours is left running. The ending signals (SIGTERM, SIGINT, SIGHUP) end the program here
  // too.
  [[noreturn]] void EndProgram(int exitCode) override;

 private:
  QStringList arguments_;
};

}  // namespace suite::platform
