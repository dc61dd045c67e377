#include "ReportRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QStandardPaths>
#include <optional>

#include "ConnectionString.h"
#include "Formula.h"
#include "NamedFormulas.h"
#include "PagePainter.h"
#include "PdfWriter.h"
#include "PreviewWindow.h"
#include "ReportDefinition.h"
#include "ReportPlan.h"
#include "ReportProducer.h"
#include "Selection.h"
#include "components/Components.h"
#include "runtime/RuntimeError.h"
#include "suite/odbc/Error.h"

namespace suite::report_runner {

using runtime::RuntimeError;

namespace {

// The report window's login is taken back exactly as the window wrote it and handed to the driver as it is;
// any other connection string is read by the general rules.
odbc::Connection connect(const QString& text) {
  const std::optional<WindowLogin> login = readWindowLogin(text);
  ConnectionString parsed;
  QString driverString;
  if (!login) {
    try {
      parsed = ConnectionString::parse(text);
      if (!parsed.isPlainDataSource()) driverString = parsed.toDriverString();
    } catch (const std::invalid_argument& e) {
      throw RuntimeError(ReportRunner::kBadRequest, QString::fromUtf8(e.what()));
    }
  }
  try {
    if (login) return odbc::Connection::connect(login->dataSource, login->user, login->password);
    if (parsed.isPlainDataSource()) {
      return odbc::Connection::connect(*parsed.value(QStringLiteral("DSN")),
                                       parsed.value(QStringLiteral("UID")).value_or(QString()),
                                       parsed.value(QStringLiteral("PWD")).value_or(QString()));
    }
    return odbc::Connection::connectWithString(driverString);
  } catch (const odbc::Error& e) {
    throw RuntimeError(ReportRunner::kConnectionFailed,
                       QStringLiteral("No se pudo conectar con la base de datos: %1").arg(e.description()));
  }
}

[[noreturn]] void databaseFailed(const odbc::Error& e) {
  throw RuntimeError(ReportRunner::kDatabaseFailed,
                     QStringLiteral("La base de datos falló al leer el informe: %1").arg(e.description()));
}

// "Inventario valorizado 03-05-2024.pdf", then "… (2).pdf" for the day's next one.
QString uniquePdfPath(const QString& folder, const QString& base) {
  QString path = QDir(folder).filePath(base + QStringLiteral(".pdf"));
  for (int n = 2; QFileInfo::exists(path); ++n) {
    path = QDir(folder).filePath(QStringLiteral("%1 (%2).pdf").arg(base).arg(n));
  }
  return path;
}

// Produces the report in this thread, page by page as the rows come, handing each page to `consume`. A
// progress dialog (shown only when the run takes a while) keeps the windows painted and lets the user cancel.
// Returns false when cancelled.
bool producePages(ReportProducer& producer, const std::function<void(Page&&)>& consume,
                  const std::function<void(int)>& hook) {
  QProgressDialog progress(QStringLiteral("Imprimiendo el informe…"), QStringLiteral("Cancelar"), 0,
                           std::max(1, producer.pageCount()));
  progress.setWindowModality(Qt::ApplicationModal);
  progress.setMinimumDuration(1500);
  std::atomic_bool cancelled = false;
  // The dialog handles the pending events at every value it is given: ten times a second keeps the windows
  // painted and a press on Cancelar seen, where every page would cost more than writing it.
  QElapsedTimer sinceShown;
  sinceShown.start();
  try {
    producer.produce(
        [&](Page&& page) {
          const int number = page.number;
          consume(std::move(page));
          if (sinceShown.elapsed() >= 100) {
            progress.setValue(std::min(number, progress.maximum()));
            if (progress.wasCanceled()) cancelled = true;
            sinceShown.restart();
          }
          if (hook) hook(number);
        },
        cancelled);
  } catch (const odbc::Error& e) {
    databaseFailed(e);
  }
  return !cancelled;
}

// Paints the report into a paged device (the printer) in this thread.
bool renderPages(ReportProducer& producer, QPagedPaintDevice& device, const std::function<void(int)>& hook) {
  QPainter painter;
  if (!painter.begin(&device)) {
    throw RuntimeError(ReportRunner::kOutputFailed, QStringLiteral("No se puede escribir el informe."));
  }
  painter.scale(pointScale(device), pointScale(device));
  bool first = true;
  PagePainter pagePainter(producer.frame(), producer.plan().metrics);
  bool done = false;
  try {
    done = producePages(
        producer,
        [&](Page&& page) {
          if (!first) device.newPage();
          first = false;
          pagePainter.paint(painter, page);
        },
        hook);
  } catch (...) {
    painter.end();
    throw;
  }
  painter.end();
  return done;
}

// A PDF file written through a QFile of our own: QFile forgets a failed write (a full disk, a device that
// takes no bytes) at the next one, so every write is watched here and the PDF that did not reach the disk is
// an error, not a report said to be saved.
class PdfFile {
 public:
  explicit PdfFile(const QString& path) : file_(path) {
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) fail(file_.errorString());
  }
  QIODevice& device() { return file_; }
  // After the last page: every byte written, flushed and closed, else kOutputFailed.
  void finish() {
    const bool flushed = file_.flush();
    if (file_.failed || !flushed) fail(file_.failure.isEmpty() ? file_.errorString() : file_.failure);
    file_.close();
  }

 private:
  struct WatchedFile : QFile {
    using QFile::QFile;
    bool failed = false;
    QString failure;
    qint64 writeData(const char* data, qint64 length) override {
      const qint64 written = QFile::writeData(data, length);
      if (written != length && !failed) {
        failed = true;
        failure = errorString();
      }
      return written;
    }
  };

  // A half-written PDF goes; a path that is no regular file (a device) is left as it is.
  [[noreturn]] void fail(const QString& reason) {
    if (file_.isOpen()) {
      file_.close();
      if (QFileInfo(file_.fileName()).isFile()) file_.remove();
    }
    throw RuntimeError(ReportRunner::kOutputFailed,
                       QStringLiteral("No se puede escribir el informe en %1: %2")
                           .arg(QDir::toNativeSeparators(file_.fileName()), reason));
  }

  WatchedFile file_;
};

// Writes the report into the PDF file; false when cancelled.
bool writePdf(ReportProducer& producer, PdfFile& file, const std::function<void(int)>& hook) {
  PdfWriter::Options options;
  options.title = producer.frame().title;
  options.creator = QStringLiteral("Dalvemo");
  PdfWriter writer(file.device(), producer.frame(), producer.plan().metrics, options);
  if (!producePages(
          producer, [&](Page&& page) { writer.addPage(std::move(page)); }, hook))
    return false;
  writer.finish();  // a write the file refused is the file's to tell, in finish()
  return true;
}

}  // namespace

ReportRunner::ReportRunner()
    : notifier_(
          [](const QString& text) { QMessageBox::information(nullptr, QStringLiteral("Informe"), text); }) {}

ReportRunner::~ReportRunner() = default;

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

QString ReportRunner::pdfFolder() const {
  const QString fallback = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                               .filePath(QStringLiteral("Informes"));
  const QString folder = components::iniReader()
                             .ReadValue(QStringLiteral("Kelvorn.INI"), QStringLiteral("Reportes"),
                                        QStringLiteral("CarpetaPDF"), fallback)
                             .trimmed();
  return folder.isEmpty() ? fallback : folder;
}

void ReportRunner::PrintReport(const QString& reportFile, const QStringList& sortFields,
                               const QString& selection, const QString& connection, const QString& formula1,
                               const QString& formula2, const QString& formula3, const QString& formula4,
                               const QString& formula5) {
  QStringList formulaTexts{formula1, formula2, formula3, formula4, formula5};
  formulaTexts += extraFormulas_;
  extraFormulas_.clear();
  NamedFormulas formulas;
  try {
    formulas = NamedFormulas::parse(formulaTexts);
  } catch (const std::invalid_argument& e) {
    throw RuntimeError(kBadRequest, QString::fromUtf8(e.what()));
  }

  const QString path = resolveReportFile(reportFile);
  if (path.isEmpty()) {
    throw RuntimeError(kReportNotFound, QStringLiteral("No se encuentra el archivo del informe «%1» en %2.")
                                            .arg(reportFile, QDir::toNativeSeparators(appFolder_)));
  }
  const QString fileName = QFileInfo(path).fileName();
  ReportDefinition definition;
  try {
    definition = ReportDefinition::load(path);
  } catch (const ReportFileError& e) {
    throw RuntimeError(kReportFileInvalid,
                       e.line() > 0
                           ? QStringLiteral("%1, línea %2: %3").arg(fileName).arg(e.line()).arg(e.reason())
                           : QStringLiteral("%1: %2").arg(fileName, e.reason()));
  }

  odbc::Connection db = connect(connection);
  const QString sortField = sortFields.value(0);
  std::unique_ptr<ReportProducer> producer;
  try {
    ReportPlan plan = buildPlan(db, definition, formulas, selection, sortField);
    producer = std::make_unique<ReportProducer>(std::move(db), std::move(plan));
    producer->count();
  } catch (const ReportFileError& e) {
    throw RuntimeError(kUnknownColumn,
                       e.line() > 0
                           ? QStringLiteral("%1, línea %2: %3").arg(fileName).arg(e.line()).arg(e.reason())
                           : QStringLiteral("%1: %2").arg(fileName, e.reason()));
  } catch (const FormulaError& e) {
    throw RuntimeError(
        kFormulaInvalid,
        QStringLiteral("La fórmula de selección o de orden no se puede leer: %1, en el carácter %2.")
            .arg(e.reason())
            .arg(e.position() + 1));
  } catch (const std::invalid_argument& e) {
    throw RuntimeError(kFormulaValue, QString::fromUtf8(e.what()));
  } catch (const odbc::Error& e) {
    databaseFailed(e);
  }

  const QString baseName = producer->frame().documentName;
  if (!pdfOutput_.isEmpty()) {
    PdfFile file(pdfOutput_);
    writePdf(*producer, file, pageHook_);
    file.finish();
    return;
  }

  if (destination_ == kPrinter) {
    const QPrinterInfo printerInfo = QPrinterInfo::defaultPrinter();
    if (printerInfo.isNull()) {
      const QString folder = pdfFolder();
      if (!QDir().mkpath(folder)) {
        throw RuntimeError(kOutputFailed,
                           QStringLiteral("No se puede crear la carpeta %1 para el PDF del informe.")
                               .arg(QDir::toNativeSeparators(folder)));
      }
      const QString out = uniquePdfPath(folder, baseName);
      {
        PdfFile file(out);
        const bool done = writePdf(*producer, file, pageHook_);
        file.finish();
        if (!done) {
          QFile::remove(out);
          return;
        }
      }
      notifier_(QStringLiteral("Este equipo no tiene impresora. El informe se guardó en:\n%1")
                    .arg(QDir::toNativeSeparators(out)));
      return;
    }
    QPrinter printer(printerInfo, QPrinter::HighResolution);
    printer.setFullPage(true);  // the page draws its own margins, from the paper's corner
    printer.setDocName(baseName);
    preparePagedDevice(printer, producer->frame());
    if (!renderPages(*producer, printer, pageHook_)) {
      printer.abort();
    }
    return;
  }

  // Screen: the preview produces the pages in its own thread; we return once page 1 is on screen.
  auto* preview = new PreviewWindow(std::move(producer), baseName, pageHook_);
  QPointer<PreviewWindow> guard(preview);
  QEventLoop loop;
  QObject::connect(preview, &PreviewWindow::pageAdded, &loop, &QEventLoop::quit);
  QObject::connect(preview, &PreviewWindow::failed, &loop, &QEventLoop::quit);
  QObject::connect(preview, &PreviewWindow::destroyed, &loop, &QEventLoop::quit);
  preview->show();
  preview->start();
  if (preview->pageCount() == 0 && preview->error().isEmpty()) {
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  if (guard && guard->pageCount() == 0) {
    const QString error = guard->error();
    guard->close();
    throw RuntimeError(kDatabaseFailed,
                       QStringLiteral("La base de datos falló al leer el informe: %1").arg(error));
  }
}

}  // namespace suite::report_runner
