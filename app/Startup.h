#pragma once

#include <QString>
#include <vector>

class QCoreApplication;
class QLocale;
class QTranslator;

// What the program does before its window: the requests that end at once, and the toolkit's own language.
namespace app {

// --help and --version, alone on the command line, print and end without a display or a database; anything
// else is the suite's parameters and starts the program.
enum class Request { Run, Help, Version };
Request requestOf(int argc, const char* const* argv);
QString helpText();
QString versionText();

// Qt's own texts (file, print and message dialogs, their buttons) in Spanish, the program's language: in the
// system locale's variant when the system speaks Spanish (es_AR, es_ES …), in plain Spanish otherwise.
// Returns the translators installed, owned by the application; none when the translations are not installed.
std::vector<QTranslator*> installQtTranslations(QCoreApplication& application, const QLocale& system);

}  // namespace app
