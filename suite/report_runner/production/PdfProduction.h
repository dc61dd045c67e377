#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "PreparedReport.h"
#include "runtime/RuntimeError.h"
#include "suite/report_runner/pages/Page.h"

namespace suite::jobs {
class CancelToken;
}

namespace suite::report_runner {

class OutputError;
class ReportProducer;

// A report written as one PDF file, in the job that makes it. The pages go to the writer as they are made,
// and the writer puts "de N" onto every page once the last is known. The pages are counted beside the rows,
// on a connection of their own, only so that the progress tells the total early.
class PdfProduction {
 public:
  // What the production tells as it goes, in the job's thread: the total once it is known, and the pages
  // written, a few times a second and once more when the file is in place.
  struct Progress {
    std::function<void(int total)> total;
    std::function<void(int pages)> pages;
  };
  // Called after each page is made, with the job's token (tests hold the producer with it).
  using PageHook = std::function<void(int page, const jobs::CancelToken& token)>;

  // Connects and checks the request against the database. Throws as openReport does.
  PdfProduction(const PreparedReport& report, const jobs::CancelToken& token);
  ~PdfProduction();
  PdfProduction(const PdfProduction&) = delete;
  PdfProduction& operator=(const PdfProduction&) = delete;

  // The report's frame as the database gave it: where the file goes may depend on its document name.
  const ReportFrame& frame() const;

  // Reads the rows into the PDF at `path`, which is put in place once whole: a cancel until then leaves
  // nothing there. Throws RuntimeError 20511 (the database failed on the way) and 20520 (the file cannot be
  // written), what `hook` throws, and jobs::Cancelled.
  void write(const QString& path, const Progress& progress, const PageHook& hook = {});

 private:
  const jobs::CancelToken& token_;
  PreparedReport report_;
  std::unique_ptr<ReportProducer> producer_;
};

// An output that failed as the runner's caller is told of it (20520), naming the file, or the printer that
// refused it.
runtime::RuntimeError outputFailure(const OutputError& error);

}  // namespace suite::report_runner
