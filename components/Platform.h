#pragma once

#include <QString>

namespace components {

// The process services that the program takes from the operating system and the windowing toolkit, behind an
// interface so that a test sees "the program ends" without the test process dying.
class Platform {
 public:
  virtual ~Platform() = default;

  // The program's command-line arguments: the text after the program's own name.
  virtual QString CommandLine() const = 0;
  // The folder that holds the program's executable, without a trailing separator.
  virtual QString ExecutableFolder() const = 0;
  // The failure rule's message box: the error's number and description, modal.
  virtual void ShowErrorMessage(int number, const QString& description) = 0;
  // Ends the program at once: no further code of the program runs; it does not return.
  [[noreturn]] virtual void EndProgram(int exitCode) = 0;
};

}  // namespace components
