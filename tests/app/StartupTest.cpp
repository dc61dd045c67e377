// Before the window: Qt's own dialogs in Spanish whatever the system's language, and the requests that end at
// once.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTranslator>
#include <memory>
#include <optional>

#include "app/Startup.h"
#include "report_window/Dalvemo.h"
#include "session/ModGlobal.h"
#include "suite/utility/FieldTools.h"
#include "support/Doubles.h"
#include "support/Eventually.h"

using namespace Qt::StringLiterals;

namespace {

// One case: the tag ends the test's name, the system is the locale name handed to QLocale.
struct Language {
  const char* tag;
  const char* system;
};
// GoogleTest finds this by argument type and prints the tag in its messages in place of the
// struct's raw bytes.
void PrintTo(const Language& row, std::ostream* os) {
  *os << row.tag;
}

class QtTranslations : public ::testing::TestWithParam<Language> {
 protected:
  // The translators are installed on the application, which outlives each test. Removing them
  // here, even after a failed assertion, keeps one case's Spanish from making the next one pass.
  ~QtTranslations() override {
    for (QTranslator* translator : installed) {
      QCoreApplication::removeTranslator(translator);
      delete translator;
    }
  }
  std::vector<QTranslator*> installed;
};

TEST_P(QtTranslations, SpeakSpanishInMessageFileAndPrintDialogs) {
  installed = app::installQtTranslations(*QCoreApplication::instance(),
                                         QLocale(QString::fromLatin1(GetParam().system)));
  ASSERT_FALSE(installed.empty()) << "Qt's translations are missing: install qt6-translations-l10n";

  QMessageBox box;
  box.setStandardButtons(QMessageBox::Save | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text().toStdString(), "Cancelar");
  EXPECT_EQ(box.button(QMessageBox::Save)->text().toStdString(), "Guardar");
  EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove(u'&').toStdString(), "Sí");

  QFileDialog files;
  files.setOption(QFileDialog::DontUseNativeDialog);
  const auto labels = files.findChildren<QLabel*>();
  const bool spanish = std::any_of(labels.begin(), labels.end(),
                                   [](const QLabel* l) { return l->text() == u"&Nombre de fichero:"_s; });
  QStringList texts;
  for (const QLabel* l : labels) texts << l->text();
  EXPECT_TRUE(spanish) << "the file dialog's labels: " << texts.join(u" | "_s).toStdString();
  EXPECT_EQ(QCoreApplication::translate("QPrintDialog", "Print").toStdString(), "Imprimir");

  // The print dialog and its printer's properties, whole: what Qt's translation lacks ("Pages", two-sided
  // printing) is the program's own.
  QPrinter printer;
  QPrintDialog print(&printer);
  print.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                   QAbstractPrintDialog::PrintCollateCopies | QAbstractPrintDialog::PrintCurrentPage);
  QStringList shown;
  for (const QAbstractButton* b : print.findChildren<QAbstractButton*>()) shown << b->text();
  for (const QGroupBox* g : print.findChildren<QGroupBox*>()) shown << g->title();
  for (const QLabel* l : print.findChildren<QLabel*>()) shown << l->text();
  for (const char* english :
       {"Pages", "Off", "Long side binding", "Short side binding", "Double Sided Printing"}) {
    EXPECT_FALSE(shown.contains(QString::fromLatin1(english))) << english;
  }
  EXPECT_TRUE(shown.contains(u"Páginas"_s)) << shown.join(u" | "_s).toStdString();
  EXPECT_EQ(QCoreApplication::translate("QPrintPropertiesDialog", "Advanced").toStdString(), "Avanzado");
}

// The English and C rows matter most: they show that Spanish does not depend on the system's
// locale.
INSTANTIATE_TEST_SUITE_P(, QtTranslations,
                         ::testing::Values(Language{"SpanishOfArgentina", "es_AR"},
                                           Language{"SpanishOfSpain", "es_ES"}, Language{"English", "en_US"},
                                           Language{"CLocale", "C"}),
                         [](const auto& info) { return std::string(info.param.tag); });

TEST(StartupRequests, OptionsEndAtOnceNoWordAsksForTheLoginAnythingElseRuns) {
  const struct {
    std::vector<const char*> args;
    app::Request expected;
  } cases[] = {
      {{"--help"}, app::Request::Help},
      {{"-h"}, app::Request::Help},
      {{"--version"}, app::Request::Version},
      {{"-V"}, app::Request::Version},
      {{"--help", "--version"}, app::Request::Help},
      {{"--version", "-h"}, app::Request::Help},
      {{"--bogus"}, app::Request::BadOption},
      {{"--help", "--bogus"}, app::Request::BadOption},
      {{"-"}, app::Request::BadOption},
      {{}, app::Request::Login},
      {{"", "  "}, app::Request::Login},
      {{"@Server=db1; @DbName=STOCK; @Usuario=ana; @Password=--help;"}, app::Request::Run},
      // The shell splits the suite's parameters at blanks: a later word of them is never an option.
      {{"@Password=a", "--help"}, app::Request::Run},
      {{"STOCK"}, app::Request::Run},
  };
  for (const auto& [args, expected] : cases) {
    std::vector<const char*> argv = args;
    argv.insert(argv.begin(), "dalvemo");
    std::string line;
    for (const char* arg : args) line += std::string(arg) + ' ';
    EXPECT_EQ(app::requestOf(static_cast<int>(argv.size()), argv.data()), expected) << line;
  }
  EXPECT_TRUE(app::helpText().contains(u"@DbName"_s));
  EXPECT_TRUE(app::versionText().startsWith(u"dalvemo "_s));
  const char* bogus[] = {"dalvemo", "--help", "--bogus"};
  EXPECT_EQ(app::badOptionText(3, bogus).toStdString(),
            "dalvemo: opción desconocida: «--bogus»\n"
            "Pruebe «dalvemo --help» para ver las opciones y los parámetros que acepta.\n");
}

}  // namespace

namespace {

// The reads the data session is told to expect at start-up are the window's own first reads, text for text
// and in their order: a text that drifted from the module's would only be read on its own again.
TEST(StartupReads, AreTheReadsTheWindowsLoadMakesFirst) {
  doubles::InstalledDoubles doubles;
  auto window = std::make_unique<Dalvemo>();
  const QStringList expected = app::startupReads();
  ASSERT_GE(doubles.session->selects.size(), expected.size());
  EXPECT_EQ(doubles.session->selects.mid(0, expected.size()), expected);
}

}  // namespace

namespace {

// The login read ahead from the command line is what start-up itself hands the session, whatever the line
// holds; a line that it cannot read the same way gives none.
TEST(CommandLineLogin, IsWhatStartupHandsTheSession) {
  const QString lines[] = {
      u"@ParametroAdicional=X1;@Menu=7;@Server=SRV1;@DbName=STOCK;@Usuario=ana;@Password=s3cr=to;"_s,
      u"@server = SRV1 ; @dbname = STOCK_PG ;  @USUARIO= ana maría ;@password=  con blancos  ;"_s,
      u"@DbName=STOCK;@Usuario=;@Password=;@Menu=Stock;"_s,
      u"@DbName=STOCK;@Usuario=ana;@Password=sin punto y coma"_s,
      u"@DbName=STOCK;@Password=p;"_s,
      u"@Usuario=ana;@DbName=STOCK;@Password=a;b;"_s,
  };
  for (const QString& line : lines) {
    SCOPED_TRACE(line.toStdString());
    const std::optional<app::CommandLineLogin> login = app::commandLineLogin(line);
    if (!login) continue;
    doubles::InstalledDoubles doubles;
    doubles.platform->commandLine = line;
    ModGlobal::StartSession();
    EXPECT_EQ(login->dataSource, doubles.session->dbName);
    EXPECT_EQ(login->user, doubles.session->usuario);
    EXPECT_TRUE(login->password == doubles.session->password) << "the password differs";
  }
  EXPECT_TRUE(app::commandLineLogin(lines[0]));
  EXPECT_FALSE(app::commandLineLogin(lines[3])) << "a value without its \";\"";
  EXPECT_FALSE(app::commandLineLogin(lines[4])) << "a key missing";
}

}  // namespace

namespace {

// What the window reads as a report is asked for, of either kind and with the VAT rate, is among the reads
// that the session is told come together.
TEST(ReportRequestReads, AreWhatTheWindowReadsAsAReportIsAskedFor) {
  doubles::InstalledDoubles doubles;
  components::Shared<components::FieldTools>::Install(std::make_unique<suite::utility::FieldTools>());
  const auto reset = qScopeGuard([] { components::Shared<components::FieldTools>::Reset(); });
  doubles.platform->commandLine = u"@Server=SRV1;@DbName=STOCK;@Usuario=ana;@Password=s3cr3t;"_s;
  auto window = std::make_unique<Dalvemo>();
  window->show();
  ASSERT_TRUE(support::waitForExposed(window.get()));
  auto* toolbar = qobject_cast<doubles::FakeToolbar*>(window->TBarRep1);
  ASSERT_NE(toolbar, nullptr);
  const QStringList together = app::reportRequestReads();
  for (int kind : {0, 1}) {
    SCOPED_TRACE(kind);
    window->OptTipoReporte(1).click();  // the VAT box is in view only for the valued report
    if (kind == 1) window->ChkIVA->setChecked(true);
    window->OptTipoReporte(kind).click();
    doubles.session->selects.clear();
    toolbar->press(u"PANTALLA"_s);
    ASSERT_FALSE(doubles.session->selects.isEmpty()) << doubles.log.join(u'\n').toStdString();
    for (const QString& select : doubles.session->selects) {
      EXPECT_TRUE(together.contains(select)) << select.toStdString();
    }
  }
  window.reset();
}

}  // namespace
