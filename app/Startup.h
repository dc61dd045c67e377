#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class QCoreApplication;
class QLocale;
class QTranslator;

// What the program does before its window: the requests that end at once, and the toolkit's own language.
namespace app {

// A command line that begins with an option ("-…") holds options only: --help and --version print and end
// without a display or a database (help first when both are given), and any other option is refused on the
// terminal. A command line without a word asks for the login; anything else is the suite's parameters and
// starts the program.
enum class Request { Run, Login, Help, Version, BadOption };
Request requestOf(int argc, const char* const* argv);
QString helpText();
QString versionText();
// What the terminal is told of a refused option: the first option the program does not know, and the hint to
// --help.
QString badOptionText(int argc, const char* const* argv);
// The exit status of a refused command line.
inline constexpr int kBadOptionStatus = 2;

// Start-up reads each of its keys by a 16-bit position and length, as the suite's programs do: a key that
// begins past the 32,767th character of the command line, or a value longer than that, cannot be read, and
// the session would not open. The Spanish text that says so (which key, the line's length), or empty text
// when every key that the line holds can be read.
QString commandLineBeyondLimit(const QString& commandLine);
inline constexpr int kCommandLineTooLongStatus = 1;

// The data source, user and password that start-up reads from the suite's command line, read here as its
// steps read them (each key's value up to the next ";", without "=" characters and blanks at its ends), for
// the login made ahead (DataSession::loginAhead); none when a key is missing or its value has no ";" after
// it, where start-up's reading takes turns this one does not follow.
struct CommandLineLogin {
  QString dataSource;
  QString user;
  QString password;
};
std::optional<CommandLineLogin> commandLineLogin(const QString& commandLine);
// The login time-out that start-up passes to the session's Connect.
inline constexpr int kStartupLoginSeconds = 3;

// The configuration reads that the window's load handler makes one after the other as it starts: start-up's
// three settings and the article code's caption, in their order, as the module's Cfg writes them, so that the
// data session can answer them from one batch (DataSession::expectReads). A text that no longer matches the
// module's is read on its own, as any other.
QStringList startupReads();
// The reads that the window makes one after the other as a report is asked for, whichever kind: the company
// name, the VAT rate (for the valued report) and the report file of each kind, as the module writes them, so
// that the session reads them together (DataSession::expectReadsTogether).
QStringList reportRequestReads();

// While it lives, a toolkit that cannot start its display (no X server, no DISPLAY) ends the process with a
// Spanish message on the terminal and status 1, instead of the toolkit's English abort. What the toolkit says
// meanwhile is held back, and passed on when the display opened.
class DisplayGuard {
 public:
  DisplayGuard();
  ~DisplayGuard();
  DisplayGuard(const DisplayGuard&) = delete;
  DisplayGuard& operator=(const DisplayGuard&) = delete;
};
QString noDisplayText();

// Qt's own texts (file, print and message dialogs, their buttons) in Spanish, the program's language: in the
// system locale's variant when the system speaks Spanish (es_AR, es_ES …), in plain Spanish otherwise.
// Returns the translators installed, owned by the application; none when the translations are not installed.
std::vector<QTranslator*> installQtTranslations(QCoreApplication& application, const QLocale& system);

}  // namespace app
