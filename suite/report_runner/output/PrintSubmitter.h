#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <utility>
#include <vector>

namespace suite::report_runner {

// A print job as the printing system takes it: the queue, the title it lists the job under, and its options
// by their CUPS names ("copies", "collate", "sides", "media", and what the print dialog's own tabs set).
struct PrintJob {
  QString printer;
  QString title;
  std::vector<std::pair<QByteArray, QByteArray>> options;

  // The option's value; empty when the job does not set it.
  QByteArray option(const QByteArray& name) const;
};

// Hands complete PDF files to the printing system. Every print of ours is written out in full first, so that
// a print that is cancelled or fails on the way reaches no printer: only a finished file is handed over.
class PrintSubmitter {
 public:
  virtual ~PrintSubmitter() = default;
  // The queue a report goes to without a print dialog; empty when the machine has none.
  virtual QString defaultPrinter() const = 0;
  // Queues the file (which may be removed once this returns) and returns the job's number. Throws
  // OutputError (with no path) when the printing system refuses it. Called in a background thread.
  virtual int submit(const QString& pdf, const PrintJob& job) = 0;
  // Whether the printing system answers at all: a machine whose print service is installed but stopped (or
  // whose print server is away) has no default printer either, and is told so instead of "no printer".
  virtual bool serviceAnswers() const { return true; }
  // What the user should know of a queue once a job went to it, in Spanish: that the printer is paused and
  // the job waits in its queue; empty when nothing stands in its way. Called in a background thread.
  virtual QString queueNotice(const QString& printer) const {
    (void)printer;
    return {};
  }
};

// What the user is told of a paused printer.
QString pausedPrinterNotice(const QString& printer);

// Through libcups, to the scheduler the system is set up with, or to `server` (a host or a socket path).
class CupsSubmitter : public PrintSubmitter {
 public:
  explicit CupsSubmitter(QString server = {}) : server_(std::move(server)) {}
  QString defaultPrinter() const override;
  int submit(const QString& pdf, const PrintJob& job) override;
  bool serviceAnswers() const override;
  QString queueNotice(const QString& printer) const override;

 private:
  QString server_;
};

// The submitter every print of the program goes through: libcups unless another was installed (tests record
// what would have been printed). Safe from any thread; a print keeps the one it started with.
std::shared_ptr<PrintSubmitter> printSubmitter();
// Null puts libcups back.
void setPrintSubmitter(std::shared_ptr<PrintSubmitter> submitter);

// Where the PDF for a printer is written: a folder of its own in the system's temporary folder, removed with
// everything in it when this goes, whether the print was handed over, cancelled or failed.
class SpoolFile {
 public:
  // Throws OutputError when the temporary folder takes no folder.
  SpoolFile();
  const QString& path() const { return path_; }

 private:
  QTemporaryDir dir_;
  QString path_;
};

}  // namespace suite::report_runner
