#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "components/ReportRunner.h"
#include "suite/jobs/CancelToken.h"
#include "suite/report_runner/production/ErrorNumbers.h"

namespace suite::report_runner {

struct PreparedReport;
struct ReportFrame;

// The suite's report runner: report files of our own format (reports/FORMAT.md) run over an ODBC data source,
// shown in a preview window of our own, printed, or written as PDF.
//
// PrintReport reads the request (named formulas, report file, connection) and hands it to its destination:
// the preview, the printer, or a PDF file. Whatever needs the database (connecting, checking the request
// against it, counting, the rows) runs as a background job that can be cancelled down to the database; the
// windows stay painted meanwhile, and a progress dialog with a cancel button shows when it takes a while.
//
// Failures reach the caller as runtime::RuntimeError with the numbers of ErrorNumbers, which it carries.
//
// What the window's remaining settings mean here:
//   FlagA, FlagB: kept and readable, but they switch nothing; this runner has no option they could stand for.
//   ExtraFormulas(list, count): the list's formulas are added to the next PrintReport's named formulas (then
//     dropped); count has no meaning, every element of the list is read.
//   PostPrint(value): has no meaning; PrintReport has done everything by the time it returns.
//   RangeCriterion::Reserved: not read.
//   An empty named formula (or "IVA = ''") means that formula is not set.
class ReportRunner : public components::ReportRunner, public ErrorNumbers {
 public:
  // Destinations; a value that is neither shows the report on screen.
  static constexpr int32_t kScreen = 0;
  static constexpr int32_t kPrinter = 1;

  // pdfFolder: where a report goes as PDF when the machine has no printer.
  explicit ReportRunner(QString pdfFolder = defaultPdfFolder());
  ~ReportRunner() override;

  // "Informes" in the user's documents folder.
  static QString defaultPdfFolder();

  // Logs in for the reports to come over that connection string in the background, and asks the catalogue
  // about the sources of the report files in the program's folder, so that the first report needs neither
  // (see warmConnection in production/PreparedReport.h); nothing for a string that does not read. The
  // connection is kept until a report takes it, and closed when the runner goes.
  void warmConnection(const QString& connectionString);

  QString AppFolder() const override { return appFolder_; }
  void SetAppFolder(const QString& folder) override { appFolder_ = folder; }

  int32_t ScreenDestination() const override { return kScreen; }
  int32_t PrinterDestination() const override { return kPrinter; }
  int32_t Destination() const override { return destination_; }
  void SetDestination(int32_t destination) override { destination_ = destination; }

  void BuildSelection(const components::RangeCriteria& criteria, QString& selection,
                      const QVariant& optional = {}) override;

  int32_t flagA() const { return flagA_; }
  int32_t flagB() const { return flagB_; }
  void SetFlagA(int32_t value) override { flagA_ = value; }
  void SetFlagB(int32_t value) override { flagB_ = value; }
  void ExtraFormulas(const QStringList& formulas, int32_t count) override;

  // Screen: returns once page 1 is on screen; the preview goes on producing the rest. Printer: returns when
  // the printer's queue has taken the whole report (written first as a PDF that goes afterwards), or when it
  // is in the PDF folder when the machine has no printer. Cancelled by the user on the way: returns with
  // nothing shown, printed or written.
  void PrintReport(const QString& reportFile, const QStringList& sortFields, const QString& selection,
                   const QString& connection, const QString& formula1 = {}, const QString& formula2 = {},
                   const QString& formula3 = {}, const QString& formula4 = {},
                   const QString& formula5 = {}) override;
  void PostPrint(int32_t value) override;

  // While set, every report is written to this PDF file instead of its destination (tests, scripted runs).
  void setPdfOutput(const QString& path) { pdfOutput_ = path; }
  // How the user is told where a PDF went when there was no printer; a message box unless replaced.
  void setNotifier(std::function<void(const QString&)> notifier) { notifier_ = std::move(notifier); }
  // Called in the thread that hands the pages over after each page is handed over, with the job's token
  // (tests hold the producer with it).
  using PageHook = std::function<void(int page, const jobs::CancelToken& token)>;
  void setPageHook(PageHook hook) { pageHook_ = std::move(hook); }
  // Whether the preview counts its pages beside the rows (the default), so that "de N" comes soon, or learns
  // its total only when the last page is in.
  void setPreviewCountsBeside(bool beside) { previewCountsBeside_ = beside; }

  // The report file for what the catalogue gave: a path relative to AppFolder (either separator), an absolute
  // path, or a bare report name found as AppFolder + "reports/" + name + ".rep". Empty when none exists.
  QString resolveReportFile(const QString& reportFile) const;
  // The folder a report goes to as PDF when the machine has no printer.
  const QString& pdfFolder() const { return pdfFolder_; }

 private:
  void showPreview(PreparedReport report);
  // Writes the report as a PDF file and hands it to that printer once complete or, with no printer, puts it
  // at the path that pdfPathFor gives for the report's frame (known once the request is checked). Returns the
  // file written (empty for a printer); nothing when the user cancelled it.
  std::optional<QString> render(const PreparedReport& report, const QString& printer,
                                const std::function<QString(const ReportFrame&)>& pdfPathFor);

  QString appFolder_;
  int32_t destination_ = kScreen;
  int32_t flagA_ = 0;
  int32_t flagB_ = 0;
  QStringList extraFormulas_;
  QString pdfOutput_;
  QString pdfFolder_;
  std::function<void(const QString&)> notifier_;
  PageHook pageHook_;
  bool previewCountsBeside_ = true;
};

}  // namespace suite::report_runner
