#pragma once

#include <QDateTime>
#include <QString>
#include <memory>

#include "suite/report_runner/pages/Page.h"
#include "suite/report_runner/pages/Paginator.h"

class QIODevice;

namespace suite::jobs {
class Pool;
}

namespace suite::report_runner {

// Writes a report's pages as a PDF/A-2u file. Pages are laid out (PageLayout, as the painter draws them) and
// their content built and compressed in jobs of the program's bounded pool (the calling thread builds pages
// too whenever it would wait), then written to the device in page order, so that the file is the same
// whatever the number of threads. Each glyph shown as text carries the characters it was shaped from (a
// ToUnicode map, one entry for a glyph, that of its first showing), in the characters' order, so that a
// search or a copy reads the data, right-to-left text included. The fonts are embedded at the end, reduced to
// the glyphs the pages use: TrueType and CFF OpenType faces, collections' faces among them. A glyph that no
// font program of a PDF carries is a Type 3 font of its own, which still reads back as its characters: a
// colour glyph (emoji) drawn as an image, a glyph of a face that cannot be embedded (Type 1, CFF2, bitmap, or
// one whose licence forbids it) as its outline, or as an image where it has none. The file carries XMP
// metadata that agrees with its information dictionary, an sRGB output intent and the document's language
// (Spanish).
//
// QPdfWriter writes every glyph with an operator of its own and compresses every page in the painting thread;
// this writer's pages are a fraction of the size and are compressed on every core.
class PdfWriter {
 public:
  struct Options {
    QString title;
    QString creator;
    QDateTime created = QDateTime::currentDateTimeUtc();
    int threads = 0;  // page jobs at once; 0: as many as the pool has threads
    // The pool that builds the pages; null: the pool whose job calls the writer, or else the program's.
    jobs::Pool* pool = nullptr;
  };

  // The frame must stay as it is until finish() has returned.
  PdfWriter(QIODevice& device, const ReportFrame& frame, const PageMetrics& metrics, Options options);
  // Waits for the page jobs at work; a PDF not finished is left incomplete (the caller removes it).
  ~PdfWriter();
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  // Hands a page over; pages come in order. Returns once the page is queued, after writing the earlier pages
  // that are ready; builds or waits for pages when many are in the jobs' hands, so that memory stays that of
  // a few pages. Throws jobs::Cancelled once the calling job is cancelled (the pool's shutdown among them).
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
