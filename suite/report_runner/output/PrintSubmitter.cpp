#include "PrintSubmitter.h"

#include <cups/cups.h>
#include <dlfcn.h>

#include <QDir>
#include <QFileInfo>
#include <QPrinterInfo>
#include <mutex>

#include "OutputFile.h"
#include "suite/platform/TempFiles.h"

namespace suite::report_runner {

namespace {

std::mutex installedMutex;
std::shared_ptr<PrintSubmitter> installed;

// libcups, loaded the first time a print needs it rather than linked: with what it links (TLS, Kerberos,
// service discovery) it took about 2.5 ms of every start of the program, before its first line ran, for the
// prints that most sessions never make. Its functions are called through these pointers, of the types its
// header declares. The soname is that of Debian's libcups2.
struct Cups {
#define DALVEMO_CUPS_FUNCTIONS(F)                                                                            \
  F(cupsSetServer)                                                                                           \
  F(cupsServer)                                                                                              \
  F(cupsGetDests2) F(cupsGetNamedDest) F(cupsFreeDests) F(cupsGetOption) F(cupsAddOption) F(cupsFreeOptions) \
      F(cupsSetPasswordCB2) F(cupsPrintFile) F(cupsLastError) F(cupsLastErrorString) F(httpConnect2)         \
          F(httpClose) F(ippPort)
#define DALVEMO_CUPS_POINTER(name) decltype(&::name) name = nullptr;
  DALVEMO_CUPS_FUNCTIONS(DALVEMO_CUPS_POINTER)
#undef DALVEMO_CUPS_POINTER
  QString missing;  // why it could not be loaded; empty when it was
};

const Cups& cups() {
  static const Cups loaded = [] {
    Cups c;
    // Kept for the process's life: libcups keeps state per thread that would outlive an unload.
    void* library = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      c.missing = QString::fromLocal8Bit(dlerror());
      return c;
    }
#define DALVEMO_CUPS_LOOKUP(name)                                     \
  c.name = reinterpret_cast<decltype(c.name)>(dlsym(library, #name)); \
  if (!c.name && c.missing.isEmpty()) c.missing = QStringLiteral("libcups.so.2 no tiene " #name);
    DALVEMO_CUPS_FUNCTIONS(DALVEMO_CUPS_LOOKUP)
#undef DALVEMO_CUPS_LOOKUP
    return c;
  }();
  return loaded;
}

// libcups, or the failure of a print that needs it.
const Cups& cupsForPrinting(const QString& printer) {
  const Cups& c = cups();
  if (!c.missing.isEmpty()) {
    throw OutputError(QString(),
                      QStringLiteral("no se pudo enviar a «%1»: falta la biblioteca de impresión (%2)")
                          .arg(printer, c.missing));
  }
  return c;
}

// A queue that asks for a login would otherwise have libcups prompt for it on the terminal, which a
// background thread of a desktop program would wait on for good: without an answer the job fails, and says
// so.
const char* noPassword(const char*, http_t*, const char*, const char*, void*) {
  return nullptr;
}

}  // namespace

QByteArray PrintJob::option(const QByteArray& name) const {
  for (const auto& [key, value] : options) {
    if (key == name) return value;
  }
  return {};
}

QString CupsSubmitter::defaultPrinter() const {
  if (server_.isEmpty()) return QPrinterInfo::defaultPrinterName();
  const Cups& c = cups();
  if (!c.missing.isEmpty()) return {};
  const QByteArray server = server_.toLocal8Bit();
  c.cupsSetServer(server.constData());
  cups_dest_t* dests = nullptr;
  const int count = c.cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  QString name;
  for (int i = 0; i < count; ++i) {
    if (dests[i].is_default) name = QString::fromUtf8(dests[i].name);
  }
  c.cupsFreeDests(count, dests);
  return name;
}

int CupsSubmitter::submit(const QString& pdf, const PrintJob& job) {
  const Cups& c = cupsForPrinting(job.printer);
  // libcups keeps its server, callback and last error per thread: set here, read here.
  const QByteArray server = server_.toLocal8Bit();
  c.cupsSetServer(server.isEmpty() ? nullptr : server.constData());
  c.cupsSetPasswordCB2(noPassword, nullptr);
  cups_option_t* options = nullptr;
  int count = 0;
  for (const auto& [name, value] : job.options) {
    count = c.cupsAddOption(name.constData(), value.constData(), count, &options);
  }
  const int id = c.cupsPrintFile(job.printer.toLocal8Bit().constData(), QFile::encodeName(pdf).constData(),
                                 job.title.toUtf8().constData(), count, options);
  c.cupsFreeOptions(count, options);
  if (id <= 0) {
    const QString why = QString::fromUtf8(c.cupsLastErrorString());
    switch (c.cupsLastError()) {
      case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
        throw OutputError(QString(),
                          QStringLiteral("no se pudo enviar a «%1»: el servicio de impresión (CUPS) "
                                         "no responde (%2)")
                              .arg(job.printer, why));
      case IPP_STATUS_ERROR_NOT_FOUND:
        throw OutputError(QString(),
                          QStringLiteral("no existe la impresora «%1» (%2)").arg(job.printer, why));
      default:
        throw OutputError(QString(), QStringLiteral("«%1» no tomó el trabajo (%2)").arg(job.printer, why));
    }
  }
  return id;
}

QString pausedPrinterNotice(const QString& printer) {
  return QStringLiteral("La impresora %1 está en pausa: el trabajo quedó en cola").arg(printer);
}

bool CupsSubmitter::serviceAnswers() const {
  const Cups& c = cups();
  if (!c.missing.isEmpty()) return false;
  const QByteArray chosen = server_.toLocal8Bit();
  const QByteArray server = chosen.isEmpty() ? QByteArray(c.cupsServer()) : chosen;
  // The local scheduler's socket where the print service was never installed: no printer, as before.
  if (chosen.isEmpty() && server.startsWith('/') &&
      !QFileInfo::exists(QStringLiteral("/etc/cups/cupsd.conf")) &&
      qEnvironmentVariableIsEmpty("CUPS_SERVER")) {
    return true;
  }
  http_t* http = c.httpConnect2(server.constData(), c.ippPort(), nullptr, AF_UNSPEC,
                                HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr);
  if (!http) return false;
  c.httpClose(http);
  return true;
}

QString CupsSubmitter::queueNotice(const QString& printer) const {
  const Cups& c = cups();
  if (!c.missing.isEmpty()) return {};
  const QByteArray server = server_.toLocal8Bit();
  c.cupsSetServer(server.isEmpty() ? nullptr : server.constData());
  cups_dest_t* dest = c.cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.toLocal8Bit().constData(), nullptr);
  if (!dest) return {};
  // IPP's printer-state: 3 idle, 4 processing, 5 stopped (paused by its administrator).
  const char* state = c.cupsGetOption("printer-state", dest->num_options, dest->options);
  const bool paused = state && QByteArray(state) == "5";
  c.cupsFreeDests(1, dest);
  return paused ? pausedPrinterNotice(printer) : QString();
}

std::shared_ptr<PrintSubmitter> printSubmitter() {
  const std::lock_guard lock(installedMutex);
  if (!installed) installed = std::make_shared<CupsSubmitter>();
  return installed;
}

void setPrintSubmitter(std::shared_ptr<PrintSubmitter> submitter) {
  const std::lock_guard lock(installedMutex);
  installed = std::move(submitter);
}

namespace {

// In the process's own temporary folder, which goes with the process's orderly end, or with the next start
// after a kill.
QString spoolTemplate() {
  QString why;
  const QString folder = platform::privateTempFolder(&why);
  if (folder.isEmpty()) throw OutputError(QDir::tempPath(), why);
  return QDir(folder).filePath(QStringLiteral("impresion-XXXXXX"));
}

}  // namespace

SpoolFile::SpoolFile() : dir_(spoolTemplate()) {
  if (!dir_.isValid()) throw OutputError(QDir::tempPath(), dir_.errorString());
  path_ = dir_.filePath(QStringLiteral("informe.pdf"));
}

}  // namespace suite::report_runner
