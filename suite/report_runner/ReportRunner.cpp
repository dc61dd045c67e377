#include "ReportRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QStandardPaths>
#include <optional>

#include "runtime/RuntimeError.h"
#include "suite/jobs/Tracker.h"
#include "suite/platform/ProcessSignals.h"
#include "suite/report_runner/output/ReportExport.h"
#include "suite/report_runner/preview/PreviewWindow.h"
#include "suite/report_runner/production/PageProduction.h"
#include "suite/report_runner/production/PdfProduction.h"
#include "suite/report_runner/production/PreparedReport.h"
#include "suite/report_runner/report/Selection.h"

namespace suite::report_runner {

using runtime::RuntimeError;

namespace {

// "Inventario valorizado 03-05-2024.pdf", then "… (2).pdf" for the day's next one.
QString uniquePdfPath(const QString& folder, const QString& base) {
  QString path = QDir(folder).filePath(base + QStringLiteral(".pdf"));
  for (int n = 2; QFileInfo::exists(path); ++n) {
    path = QDir(folder).filePath(QStringLiteral("%1 (%2).pdf").arg(base).arg(n));
  }
  return path;
}

// A dialog that shows the progress of a job and lets the user cancel it; modal, and only when the job takes
// long enough to be noticed.
void setUpProgress(QProgressDialog& progress, int showAfterMs) {
  progress.setWindowModality(Qt::ApplicationModal);
  progress.setMinimumDuration(showAfterMs);
  progress.setAutoClose(false);
  progress.setAutoReset(false);
}

// Runs the event loop until done() holds, so that the windows stay painted while a job works. User input goes
// nowhere until the progress dialog shows, and then only to it (it is modal): a click on the report window
// cannot start another report meanwhile, and the user can cancel this one.
//
// Nothing wakes the loop but events: done() must turn true while one is handled (a delivery of the job, the
// job's end, the dialog's cancel). Not a local QEventLoop: which input is taken changes when the dialog
// shows, and an application's quit would end a local loop before the job has.
void waitFor(const QProgressDialog& progress, const std::function<bool()>& done) {
  while (!done()) {
    QCoreApplication::processEvents(
        (progress.isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents) |
        QEventLoop::WaitForMoreEvents);
  }
}

// A report on its way to a printer or a PDF file, as its job holds it.
struct Printout {
  PreparedReport report;
  QString printer;                            // empty for a PDF file
  std::shared_ptr<PrintSubmitter> submitter;  // null for a PDF file
  std::function<QString(const ReportFrame&)> pdfPathFor;
  ReportRunner::PageHook hook;
};

// What a printout's job tells its owner as it goes (through deliveries, each followed by the owner's
// told()) and leaves for it when it returns.
struct PrintoutOutcome {
  int total = 0;
  int pages = 0;
  std::optional<QString> done;  // the PDF file written, empty for a printer
  QString notice;               // what the printer's queue asks the user to know (a paused printer)
  std::optional<RuntimeError> failure;
};

// The job's work: the report's pages into its PDF, then the PDF to the printer when there is one.
void writePrintout(jobs::Job& job, const Printout& printout, PrintoutOutcome& outcome,
                   const std::function<void()>& told) {
  PdfProduction production(printout.report, job.token());
  // Each figure the production tells reaches the dialog through a delivery of the job.
  const auto tell = [&job, &outcome, &told](int PrintoutOutcome::*field) {
    return [&job, &outcome, &told, field](int value) {
      job.post([&outcome, &told, field, value] {
        outcome.*field = value;
        told();
      });
    };
  };
  try {
    // A printer is handed the PDF only once it is complete; until then it is a temporary file, which goes
    // whatever happens.
    std::optional<SpoolFile> spool;
    if (printout.submitter) spool.emplace();
    QString pdfPath = spool ? spool->path() : printout.pdfPathFor(production.frame());
    production.write(pdfPath, {tell(&PrintoutOutcome::total), tell(&PrintoutOutcome::pages)}, printout.hook);
    if (printout.submitter) {
      printout.submitter->submit(pdfPath, defaultPrintJob(printout.printer, production.frame()));
      pdfPath.clear();
      outcome.notice = printout.submitter->queueNotice(printout.printer);  // read once the job has returned
    }
    // Read once the job has returned; set here, not posted, since a cancel that came after the file went
    // into place would drop the post and leave a written PDF untold.
    outcome.done = pdfPath;
  } catch (const OutputError& e) {
    throw outputFailure(e);
  }
}

// The dialog as the printout's job last told it.
void showPrintout(QProgressDialog& progress, const PrintoutOutcome& outcome) {
  if (outcome.total > 0 && progress.maximum() != outcome.total) progress.setMaximum(outcome.total);
  if (outcome.total > 0) progress.setValue(std::min(outcome.pages, outcome.total));
  progress.setLabelText(
      outcome.total > 0
          ? QStringLiteral("Imprimiendo la página %1 de %2…").arg(outcome.pages).arg(outcome.total)
          : QStringLiteral("Leyendo el informe…"));
}

}  // namespace

ReportRunner::ReportRunner(QString pdfFolder)
    : pdfFolder_(std::move(pdfFolder)), notifier_([](const QString& text) {
        QMessageBox::information(nullptr, QStringLiteral("Informe"), text);
      }) {}

// The connection kept for the next report goes with the runner: the program's end closes it.
ReportRunner::~ReportRunner() {
  closeKeptConnection();
}

void ReportRunner::warmConnection(const QString& connectionString) {
  // The sources of the report files beside the program, which the reports to come read.
  QStringList sources;
  const QDir reports(QDir(appFolder_).filePath(QStringLiteral("reports")));
  for (const QFileInfo& file : reports.entryInfoList({QStringLiteral("*.rep")}, QDir::Files)) {
    try {
      const QString source = ReportDefinition::load(file.filePath()).source;
      if (!sources.contains(source, Qt::CaseInsensitive)) sources << source;
    } catch (const ReportFileError&) {
      // Its report says what is wrong with it.
    }
  }
  try {
    report_runner::warmConnection(ReportConnection::parse(connectionString), sources);
  } catch (const runtime::RuntimeError&) {
    // The report says what is wrong with it.
  }
}

QString ReportRunner::defaultPdfFolder() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
      .filePath(QStringLiteral("Informes"));
}

void ReportRunner::BuildSelection(const components::RangeCriteria& criteria, QString& selection,
                                  const QVariant&) {
  selection = buildSelection(criteria);
}

void ReportRunner::ExtraFormulas(const QStringList& formulas, int32_t) {
  extraFormulas_ = formulas;
}

void ReportRunner::PostPrint(int32_t) {}

QString ReportRunner::resolveReportFile(const QString& reportFile) const {
  QString name = reportFile.trimmed();
  name.replace(u'\\', u'/');  // the catalogue may hold Windows paths
  if (name.isEmpty()) {
    return {};
  }
  QString folder = appFolder_;
  folder.replace(u'\\', u'/');  // start-up hands the folder over with a trailing backslash
  const QDir app(folder.isEmpty() ? QDir::currentPath() : folder);
  const QFileInfo direct(QDir::isAbsolutePath(name) ? name : app.filePath(name));
  if (direct.isFile()) {
    return direct.absoluteFilePath();
  }
  if (!name.contains(u'/') && !name.endsWith(QStringLiteral(".rep"), Qt::CaseInsensitive)) {
    const QFileInfo byName(app.filePath(QStringLiteral("reports/%1.rep").arg(name)));
    if (byName.isFile()) {
      return byName.absoluteFilePath();
    }
  }
  return {};
}

void ReportRunner::PrintReport(const QString& reportFile, const QStringList& sortFields,
                               const QString& selection, const QString& connection, const QString& formula1,
                               const QString& formula2, const QString& formula3, const QString& formula4,
                               const QString& formula5) {
  QStringList formulaTexts{formula1, formula2, formula3, formula4, formula5};
  formulaTexts += extraFormulas_;
  extraFormulas_.clear();
  NamedFormulas formulas = PreparedReport::readFormulas(formulaTexts);
  const QString path = resolveReportFile(reportFile);
  if (path.isEmpty()) {
    throw RuntimeError(kReportNotFound, QStringLiteral("No se encuentra el archivo del informe «%1» en %2.")
                                            .arg(reportFile, QDir::toNativeSeparators(appFolder_)));
  }
  PreparedReport report =
      PreparedReport::prepare(path, std::move(formulas), selection, sortFields.value(0), connection);

  if (!pdfOutput_.isEmpty()) {
    render(report, QString(), [path = pdfOutput_](const ReportFrame&) { return path; });
    return;
  }
  if (destination_ == kPrinter) {
    const std::shared_ptr<PrintSubmitter> printing = printSubmitter();
    if (const QString printer = printing->defaultPrinter(); !printer.isEmpty()) {
      render(report, printer, {});
      return;
    }
    // No printer: none set up, or a print service that does not answer, which lists none either.
    const bool answers = printing->serviceAnswers();
    if (!platform::makeUsersFolders(pdfFolder_)) {
      throw RuntimeError(kOutputFailed,
                         QStringLiteral("No se puede crear la carpeta %1 para el PDF del informe.")
                             .arg(QDir::toNativeSeparators(pdfFolder_)));
    }
    const std::optional<QString> out =
        render(report, QString(), [folder = pdfFolder_](const ReportFrame& frame) {
          return uniquePdfPath(folder, frame.documentName);
        });
    if (out) {
      notifier_((answers
                     ? QStringLiteral("Este equipo no tiene impresora. El informe se guardó en:\n%1")
                     : QStringLiteral("El servicio de impresión no responde. El informe se guardó en:\n%1"))
                    .arg(QDir::toNativeSeparators(*out)));
    }
    return;
  }
  showPreview(std::move(report));
}

void ReportRunner::showPreview(PreparedReport report) {
  auto production = std::make_unique<PageProduction>(
      std::move(report), pageHook_,
      previewCountsBeside_ ? PageProduction::Count::Beside : PageProduction::Count::AtTheEnd);
  PageProduction* p = production.get();
  p->start();
  {
    QProgressDialog progress(QStringLiteral("Leyendo el informe…"), QStringLiteral("Cancelar"), 0, 0);
    setUpProgress(progress, 1000);
    QObject::connect(&progress, &QProgressDialog::canceled, p, &PageProduction::cancel);
    waitFor(progress, [p] { return p->pageCount() > 0 || !p->isRunning(); });
  }
  if (p->pageCount() == 0) {
    if (p->failure()) throw *p->failure();
    return;  // cancelled before its first page: nothing to show
  }
  // Shown once page 1 is there, so that the window opens on it; the production goes on in the background.
  auto* preview = new PreviewWindow(std::move(production), p->frame().documentName);
  preview->setExportFolder(pdfFolder_);  // where the user keeps the reports as files
  preview->show();
}

std::optional<QString> ReportRunner::render(const PreparedReport& report, const QString& printer,
                                            const std::function<QString(const ReportFrame&)>& pdfPathFor) {
  Printout printout{report, printer, printer.isEmpty() ? nullptr : printSubmitter(), pdfPathFor, pageHook_};
  QObject owner;
  PrintoutOutcome outcome;
  jobs::Tracker job(&owner);
  bool ended = false;
  {
    QProgressDialog progress(QStringLiteral("Leyendo el informe…"), QStringLiteral("Cancelar"), 0, 0);
    setUpProgress(progress, 1500);
    QObject::connect(&progress, &QProgressDialog::canceled, &owner, [&job] { job.cancel(); });
    const std::function<void()> told = [&progress, &outcome] { showPrintout(progress, outcome); };
    job.start([&outcome, &told, printout = std::move(printout)](
                  jobs::Job& job) { writePrintout(job, printout, outcome, told); },
              [&outcome](std::exception_ptr failure) {
                try {
                  std::rethrow_exception(failure);
                } catch (const RuntimeError& e) {
                  outcome.failure = e;
                } catch (const std::exception& e) {
                  outcome.failure = RuntimeError(kOutputFailed, QString::fromUtf8(e.what()));
                }
              },
              [&ended] { ended = true; });
    // The end comes after every delivery of the job: none is left to reach the dialog once it has gone.
    waitFor(progress, [&ended] { return ended; });
  }
  if (outcome.failure) throw *outcome.failure;
  if (!outcome.notice.isEmpty()) notifier_(outcome.notice + u'.');
  return outcome.done;
}

}  // namespace suite::report_runner
