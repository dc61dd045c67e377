#pragma once

#include <QDateTime>
#include <QString>
#include <memory>

#include "Page.h"
#include "Paginator.h"

class QIODevice;

namespace suite::report_runner {

// Writes a report's pages as a PDF. Pages are laid out (PageLayout, as the painter draws them) and their
// content built and compressed in threads of the writer's own, then written to the device in page order, so
// the file is the same whatever the number of threads. Each glyph's text is the character it was shaped from
// (a ToUnicode map), and what the text engine drew is marked with the characters it stands for, so that a
// search or a copy reads the data. The fonts are embedded at the end, reduced to the glyphs the pages use.
//
// QPdfWriter writes every glyph with an operator of its own and compresses every page in the painting thread;
// this writer's pages are a fraction of the size and are compressed on every core.
class PdfWriter {
 public:
  struct Options {
    QString title;
    QString creator;
    QDateTime created = QDateTime::currentDateTimeUtc();
    int threads = 0;  // 0: one per core, up to 8
  };

  // The frame must stay as it is until finish() has returned.
  PdfWriter(QIODevice& device, const ReportFrame& frame, const PageMetrics& metrics, Options options);
  // Stops the threads; a PDF not finished is left incomplete (the caller removes it).
  ~PdfWriter();
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  // Hands a page over; pages come in order. Returns once the page is queued, after writing the earlier pages
  // that are ready; waits when many are in the threads' hands, so that memory stays that of a few pages.
  void addPage(Page page);
  // The pages still in the threads, the fonts, the cross-reference table. False when the device took fewer
  // bytes than it was given (the caller's device says why), or when a font that the pages show text in could
  // not be written (error() says which): the file is not whole. A report without pages still gets one, empty.
  bool finish();
  // Why finish() failed when the device did not, in words for the user; empty otherwise.
  QString error() const;

  int pagesWritten() const;

 private:
  struct State;
  std::unique_ptr<State> d_;
};

}  // namespace suite::report_runner
