#include "ReportRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QStandardPaths>
#include <mutex>
#include <optional>
#include <vector>

#include "runtime/RuntimeError.h"
#include "suite/jobs/Pool.h"
#include "suite/jobs/Tracker.h"
#include "suite/odbc/Error.h"
#include "suite/platform/ProcessSignals.h"
#include "suite/report_runner/output/ReportExport.h"
#include "suite/report_runner/pages/PageStore.h"
#include "suite/report_runner/preview/PreviewWindow.h"
#include "suite/report_runner/production/PageProduction.h"
#include "suite/report_runner/production/PreparedReport.h"
#include "suite/report_runner/report/Selection.h"
#include "suite/report_runner/rows/ReportProducer.h"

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

// How often the printing's progress is posted to its dialog.
constexpr qint64 kProgressEveryMs = 100;
// The pages that wait for the count in memory (about 2 MB of them); those after them wait in a file.
constexpr size_t kPagesHeld = 64;

// The count of a report's pages, run beside its rows in a job of the pool on a connection of its own. The
// job holds what it needs; the owner reads the result whenever it looks, and cancels the job once it no
// longer needs it.
struct CountBeside {
  jobs::CancelToken token;
  std::mutex mutex;
  std::optional<int> counted;  // the pages, once counted; never, when the count failed or was cancelled

  static std::shared_ptr<CountBeside> start(const ReportProducer& producer) {
    auto count = std::make_shared<CountBeside>();
    jobs::Pool::shared().start(count->token,
                               [count, plan = producer.plan(), connect = producer.connectionOpener()] {
                                 try {
                                   ReportProducer counter(connect(), plan);
                                   counter.count(count->token);
                                   const std::lock_guard lock(count->mutex);
                                   count->counted = counter.pageCount();
                                 } catch (...) {
                                   // A count that fails or is cancelled only leaves the total to the last
                                   // page.
                                 }
                               });
    return count;
  }

  std::optional<int> pages() {
    const std::lock_guard lock(mutex);
    return counted;
  }
};

RuntimeError outputFailed(const OutputError& e) {
  if (e.path().isEmpty()) {
    return RuntimeError(ReportRunner::kOutputFailed,
                        QStringLiteral("La impresora no aceptó el informe: %1.").arg(e.reason()));
  }
  return RuntimeError(ReportRunner::kOutputFailed, QStringLiteral("No se puede escribir el informe en %1: %2")
                                                       .arg(QDir::toNativeSeparators(e.path()), e.reason()));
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
  const jobs::CancelToken& token = job.token();
  std::unique_ptr<ReportProducer> producer = openReport(printout.report, token);
  QString pdfPath;
  try {
    // "de N" is on every page, so the writer needs the total before its first page. It is counted beside
    // the rows, on a connection of its own; the pages made before it is known wait in a temporary page
    // store. When the rows end first, their pages are the total.
    const std::shared_ptr<CountBeside> count = CountBeside::start(*producer);
    const auto cancelCount = token.onCancel([count] { count->token.cancel(); });
    const auto endCount = qScopeGuard([count] { jobs::Pool::shared().cancel(count->token); });
    ReportFrame frame = producer->frame();
    // A printer is handed the PDF only once it is complete; until then it is a temporary file, which goes
    // whatever happens.
    std::optional<SpoolFile> spool;
    if (printout.submitter) spool.emplace();
    pdfPath = spool ? spool->path() : printout.pdfPathFor(frame);
    std::optional<PdfDocument> pdf;
    std::vector<Page> held;
    PageStore waiting;
    int pages = 0;
    QElapsedTimer sinceTold;
    const auto write = [&](Page&& page) {
      pdf->add(std::move(page));
      ++pages;
      // The progress dialog looks a few times a second: more posts would only cost the pages' thread.
      if (!sinceTold.isValid() || sinceTold.hasExpired(kProgressEveryMs)) {
        job.post([&outcome, &told, n = pages] {
          outcome.pages = n;
          told();
        });
        sinceTold.start();
      }
    };
    const auto open = [&](int total) {
      frame.totalPages = total;
      job.post([&outcome, &told, total] {
        outcome.total = total;
        told();
      });
      pdf.emplace(pdfPath, frame, producer->plan().metrics);
      for (Page& page : held) write(std::move(page));
      held.clear();
      for (int n = 1; n <= waiting.count(); ++n) {
        Page page;
        if (!waiting.read(n, page)) {
          throw std::runtime_error(
              QStringLiteral("No se pudo leer la página %1 del informe de su archivo temporal.")
                  .arg(n)
                  .toStdString());
        }
        write(std::move(page));
      }
    };
    int made = 0;
    producer->produce(
        [&](Page&& page) {
          if (!pdf) {
            if (const std::optional<int> total = count->pages()) open(*total);
          }
          if (pdf) {
            write(std::move(page));
          } else if (held.size() < kPagesHeld) {
            held.push_back(std::move(page));
          } else {
            waiting.append(page);
          }
          if (printout.hook) printout.hook(++made, token);
        },
        token);
    if (!pdf) open(count->pages().value_or(int(held.size()) + waiting.count()));
    // A cancel until the file goes into place leaves none, and prints nothing; after that the PDF is
    // written, or handed to the printer.
    pdf->commit([&token] { token.throwIfCancelled(); });
    job.post([&outcome, &told, pages] {
      outcome.pages = pages;
      told();
    });
    if (printout.submitter) {
      printout.submitter->submit(pdfPath, defaultPrintJob(printout.printer, frame));
      pdfPath.clear();
      outcome.notice = printout.submitter->queueNotice(printout.printer);  // read once the job has returned
    }
  } catch (const odbc::Error& e) {
    throw readFailure(e);
  } catch (const OutputError& e) {
    throw outputFailed(e);
  }
  // Read once the job has returned; set here, not posted, since a cancel that came after the file went into
  // place would drop the post and leave a written PDF untold.
  outcome.done = pdfPath;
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

ReportRunner::~ReportRunner() = default;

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
