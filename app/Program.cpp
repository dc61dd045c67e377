#include "Program.h"

#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImageReader>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <cstdio>
#include <future>
#include <optional>

#include "Startup.h"
#include "components/Components.h"
#include "report_window/Dalvemo.h"
#include "session/ModGlobal.h"
#include "suite/Install.h"
#include "suite/data_session/DataSession.h"
#include "suite/icons/Icons.h"
#include "suite/jobs/Pool.h"
#include "suite/login/Login.h"
#include "suite/odbc/Connection.h"
#include "suite/platform/HiddenPassword.h"
#include "suite/platform/ProcessSignals.h"
#include "suite/report_runner/ReportRunner.h"

namespace {

// Fontconfig reads its configuration and scans the font folders the first time any text is measured, and the
// toolkit then lists every font in its font database: together a third of the work before the window shows.
// Both run in a job of the program's pool: fontconfig from the start, while the application connects to the
// display, and the list as soon as the application exists.
class FontLoading {
 public:
  FontLoading() : made_(application_.get_future()), loaded_(done_.get_future()) {
    started_ = suite::jobs::Pool::shared().start(suite::jobs::CancelToken(), [this] { load(); });
    if (!started_) {
      FcInit();  // a pool that has ended (it cannot yet, here): the list loads at its first use
      done_.set_value();
    }
  }
  FontLoading(const FontLoading&) = delete;
  FontLoading& operator=(const FontLoading&) = delete;
  ~FontLoading() {
    wait();
    if (finished_.valid() && started_) finished_.get();
  }

  // The application exists: the toolkit's font database can be filled.
  void applicationMade() { answer(true); }
  // Returns once the fonts are loaded; without an application, once fontconfig is.
  void wait() {
    answer(false);
    if (loaded_.valid()) loaded_.get();
  }

 private:
  void answer(bool made) {
    if (answered_) return;
    answered_ = true;
    application_.set_value(made);
  }
  void load() {
    FcInit();
    const bool made = made_.get();
    if (made) (void)QFontDatabase::families();
    done_.set_value();
    // Then, while the window is being made, the fallback lists of the window's two fonts: fontconfig sorts
    // every font against the family the first time a text in it is measured, and the toolkit keeps the
    // list for every thread, so that the window's thread finds it made (or waits for it here rather than
    // making it again). Each thread loads its own font engines.
    if (made) {
      for (const char* family : {"Liberation Sans", "MS Sans Serif"}) {
        QFont font(QString::fromLatin1(family));
        font.setPointSizeF(8);
        (void)QFontMetricsF(font).height();
      }
    }
    warmed_.set_value();
  }

  std::promise<bool> application_;
  std::future<bool> made_;
  bool answered_ = false;
  bool started_ = false;
  std::promise<void> done_;
  std::future<void> loaded_;
  std::promise<void> warmed_;
  std::future<void> finished_ = warmed_.get_future();
};

}  // namespace

int runProgram(int argc, char** argv, const std::function<void(QWidget& window)>& created) {
  // Before the application object: printing needs no display, and no session is opened.
  const app::Request request = app::requestOf(argc, argv);
  switch (request) {
    case app::Request::Help:
      std::fputs(app::helpText().toLocal8Bit().constData(), stdout);
      return 0;
    case app::Request::Version:
      std::fputs(app::versionText().toLocal8Bit().constData(), stdout);
      return 0;
    case app::Request::BadOption:
      std::fputs(app::badOptionText(argc, argv).toLocal8Bit().constData(), stderr);
      return app::kBadOptionStatus;
    case app::Request::Run:
    case app::Request::Login:
      break;
  }

  // Before any thread or file: the signals' dispositions, the file mode mask, and what killed runs left.
  suite::platform::prepareProcess();
  FontLoading fonts;
  std::optional<app::DisplayGuard> display(std::in_place);
  QApplication application(argc, argv);
  display.reset();
  fonts.applicationMade();
  // The session's login begins now that there is a display, beside the fonts, for the Connect that start-up
  // makes once the window is being made.
  if (request == app::Request::Run) {
    // As the platform component reads it.
    const QString commandLine = QCoreApplication::arguments().mid(1).join(u' ');
    if (const std::optional<app::CommandLineLogin> login = app::commandLineLogin(commandLine);
        login && app::commandLineBeyondLimit(commandLine).isEmpty()) {
      suite::data_session::DataSession::loginAhead(login->dataSource, login->user, login->password,
                                                   app::kStartupLoginSeconds);
    }
  }
  QApplication::setOrganizationName(QStringLiteral("Kelvorn"));
  QApplication::setApplicationName(QStringLiteral("Dalvemo"));
  QApplication::setApplicationDisplayName(QStringLiteral("Dalvemo"));
  QApplication::setApplicationVersion(QStringLiteral(DALVEMO_VERSION));
  app::installQtTranslations(application, QLocale::system());

  suite::icons::initIcons();
  suite::installComponents();
  // The platform keeps its own copy of the command line; the process's copy, which every user can read in the
  // process list, then loses the password.
  (void)components::platform().CommandLine();
  // The signals' orderly end is in place before the password goes, so that whoever sees it gone may signal.
  suite::platform::endOnSignals([](int signal) { components::platform().EndProgram(128 + signal); });
  suite::platform::hidePasswordInArguments(argc, argv);
  // The first picture decoded (the toolbar's) would have the toolkit load every image format plugin, to ask
  // each whether it reads the picture; loaded here, they load while the fonts are listed.
  (void)QImageReader::supportedImageFormats();

  // The window measures its first caption as it is made.
  fonts.wait();
  // Started without a command line (the desktop's menu): the login is asked for, and start-up gets it as the
  // suite's menu would have passed it.
  if (request == app::Request::Login && !suite::login::AskAndInstall()) return 0;
  // A line whose keys start-up cannot reach would open the window without a session: said here, in Spanish.
  if (const QString beyond = app::commandLineBeyondLimit(components::platform().CommandLine());
      !beyond.isEmpty()) {
    QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(), beyond,
                    QMessageBox::Ok);
    box.setObjectName(QStringLiteral("CommandLineTooLong"));
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return app::kCommandLineTooLongStatus;
  }
  // Creating the window runs its load handler, which opens the session or ends the program. The window lives
  // until its unload handler ends the program.
  auto* session = dynamic_cast<suite::data_session::DataSession*>(&components::dataSession());
  if (session) session->expectReads(app::startupReads());
  TheDalvemo = new Dalvemo;
  if (session) {
    session->forgetExpectedReads();
    session->expectReadsTogether(app::reportRequestReads());
  }
  suite::data_session::DataSession::dropLoginAhead();
  if (created) created(*TheDalvemo);
  TheDalvemo->show();
  // A database across a network: the first report's login is made while the clerk fills the window in, and
  // the catalog is asked about the tables of the window's lookups (the fields' tags).
  if (session && session->IsConnected() && session->odbcConnection().dbmsName() != u"SQLite") {
    if (auto* runner = dynamic_cast<suite::report_runner::ReportRunner*>(&components::reportRunner())) {
      runner->warmConnection(ModGlobal::SessionSettings.ConnectionString);
    }
    QStringList tables;
    for (const QLineEdit* field : TheDalvemo->findChildren<QLineEdit*>(QStringLiteral("txtFields"))) {
      const QString table = field->property("Tag").toString().trimmed();
      if (!table.isEmpty() && !tables.contains(table, Qt::CaseInsensitive)) tables << table;
    }
    session->prepareLookups(tables);
  }
  return QApplication::exec();
}
