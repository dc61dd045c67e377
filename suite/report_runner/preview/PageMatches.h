#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

#include "../Page.h"
#include "suite/jobs/Tracker.h"

namespace suite::report_runner {

class PageStore;

// One occurrence of the text searched for on a page: in which line, in its label (field -1) or in which cell,
// and where. Matches are ordered by line, the label before the cells, then by offset; they do not overlap.
struct PageMatch {
  int line = 0;
  int field = -1;
  qsizetype offset = 0;

  friend bool operator==(const PageMatch&, const PageMatch&) = default;
};

// Every occurrence of `text` (case ignored) in the page's labels and cells.
std::vector<PageMatch> matchesOn(const Page& page, const QString& text);
// How many there are on a stored page, without decoding one that cannot hold the text; -1 when the page does
// not read.
int countMatches(const PageStore& store, int number, const QString& text);

// The matches of one text in every page of a report, counted in the background as a job of its own: page by
// page from the first, the counts handed to the GUI thread as they come, so that the position of a match
// ("3 de 17") is known as soon as the pages before it are counted. Pages that come later are counted when
// they are told. A new text, or the owner's end, drops the count under way.
class MatchCount : public QObject {
  Q_OBJECT

 public:
  explicit MatchCount(std::shared_ptr<const PageStore> store, QObject* parent = nullptr);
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
