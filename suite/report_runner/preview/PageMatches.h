#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

#include "suite/jobs/Tracker.h"
#include "suite/report_runner/pages/Page.h"

namespace suite::report_runner {

class PageStore;

// One occurrence of the text searched for on a page: in the page header (line kHeader, field: which of
// headerTexts), in a line (its label, field -1, or which cell), or in the page footer (line kFooter, field:
// which of footerTexts), and where. Matches are ordered as the page reads: the header, the lines in order
// (the label before the cells), the footer, then by offset; they do not overlap.
struct PageMatch {
  static constexpr int kHeader = -1;
  static constexpr int kFooter = -2;
  int line = 0;
  int field = -1;
  qsizetype offset = 0;

  friend bool operator==(const PageMatch&, const PageMatch&) = default;
};

// The texts of a page's header (company, date, title, sort, page number, criteria, column captions) and of
// its footer (its text, the page number), as find sees them.
QStringList headerTexts(const ReportFrame& frame, int page);
QStringList footerTexts(const ReportFrame& frame, int page);
// The text a match is in.
QString matchedText(const ReportFrame& frame, const Page& page, const PageMatch& match);

// Every occurrence of `text` on the page, without regard to letter case or accents as the lookup finds
// ("cafe" finds "Café"): in its header, its lines' labels and cells, and its footer.
std::vector<PageMatch> matchesOn(const ReportFrame& frame, const Page& page, const QString& text);
// How many there are on a stored page, without decoding one whose lines cannot hold the text; -1 when the
// page does not read.
int countMatches(const PageStore& store, const ReportFrame& frame, int number, const QString& text);

// The matches of one text in every page of a report, counted in the background as a job of its own: page by
// page from the first, the counts handed to the GUI thread as they come, so that the position of a match
// ("3 de 17") is known as soon as the pages before it are counted. Pages that come later are counted when
// they are told. A new text, or the owner's end, drops the count under way.
class MatchCount : public QObject {
  Q_OBJECT

 public:
  // The frame's texts as they stand now are those searched on every page.
  MatchCount(std::shared_ptr<const PageStore> store, const ReportFrame& frame, QObject* parent = nullptr);
  ~MatchCount() override;

  // Starts counting `text` over the pages there are; empty stops counting.
  void setText(const QString& text);
  const QString& text() const { return text_; }
  // The report has `count` pages now; `final` once no more will come.
  void setPages(int count, bool final);

  // Pages 1 to counted() are counted.
  int counted() const { return int(counts_.size()); }
  // The matches on a counted page.
  int on(int page) const { return counts_[size_t(page - 1)]; }
  // The matches on the pages before `page` (counted up to page - 1).
  int before(int page) const { return prefix_[size_t(page - 1)]; }
  // All the matches, once every page of a report that is complete has been counted; -1 until then.
  int total() const;
  // From the start of a count until its last delivery, which sees itself as the end; the tracker would still
  // call its job running then, the job's work not having returned yet.
  bool isCounting() const { return counting_; }

 signals:
  // More pages are counted, or the total is known.
  void progressed();

 private:
  void startFrom(int first);
  // A batch of the running count's; `last`: its final one.
  void add(const std::vector<int>& counts, int first, bool last);

  std::shared_ptr<const PageStore> store_;
  std::shared_ptr<const ReportFrame> frame_;
  QString text_;
  int pages_ = 0;
  bool final_ = false;
  std::vector<int> counts_;
  std::vector<int> prefix_;  // prefix_[i]: matches on pages 1 to i (prefix_[0] = 0)
  int countingTo_ = 0;       // the last page the running job counts
  bool counting_ = false;
  jobs::Tracker job_{this};
};

}  // namespace suite::report_runner
