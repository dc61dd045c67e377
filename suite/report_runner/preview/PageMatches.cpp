/*
 * Finds a text in a report's pages and keeps a running count of its matches. matchesOn() lists one
 * page's matches in the order header, lines, footer, and countMatches() gives their number,
 * reading the page from the store only when it may hold the text. MatchCount runs countMatches()
 * over the pages in a job, which posts its counts in batches to add(); add() extends the running
 * sums and starts another job if pages have come meanwhile.
 */
#include "PageMatches.h"

#include <QElapsedTimer>

#include "suite/lookup/LookupSearch.h"
#include "suite/report_runner/pages/PageStore.h"
#include "suite/report_runner/pages/PageTexts.h"

namespace suite::report_runner {

namespace {

using lookup::LookupSearch;

// `folded` is the text searched for, folded.
void findIn(const QString& field, const QString& folded, int line, int index, std::vector<PageMatch>& out) {
  if (field.size() < folded.size()) return;
  const QString in = LookupSearch::folded(field);
  // Matches don't overlap: "aa" in "aaaa" is found at 0 and 2. Positions are those in the folded
  // field. `folded` must not be empty, or the search would stay at the same place for ever.
  for (qsizetype at = in.indexOf(folded); at >= 0; at = in.indexOf(folded, at + folded.size())) {
    out.push_back({line, index, at});
  }
}

void findInAll(const QStringList& fields, const QString& folded, int line, std::vector<PageMatch>& out) {
  for (qsizetype i = 0; i < fields.size(); ++i) findIn(fields[i], folded, line, int(i), out);
}

int countIn(const QStringList& fields, const QString& folded) {
  std::vector<PageMatch> found;
  findInAll(fields, folded, 0, found);
  return int(found.size());
}

}  // namespace

// A header match's field is an index into this list, so matchedText() relies on the order: with
// two criteria lines, they are 5 and 6 and the first column's caption is 7.
QStringList headerTexts(const ReportFrame& frame, int page) {
  QStringList texts{frame.company, frame.printedAt, frame.title, frame.sortCaption,
                    pageNumberText(frame, page)};
  texts += frame.criteriaLines;
  for (const FrameColumn& c : frame.columns) texts << c.caption;
  return texts;
}

QStringList footerTexts(const ReportFrame& frame, int page) {
  return {frame.footer, pageNumberText(frame, page)};
}

// `page` must be the one the match was found on, as the line index is not checked. A field of -1
// means the line's label; a field out of range gives an empty text.
QString matchedText(const ReportFrame& frame, const Page& page, const PageMatch& match) {
  if (match.line == PageMatch::kHeader) return headerTexts(frame, page.number).value(match.field);
  if (match.line == PageMatch::kFooter) return footerTexts(frame, page.number).value(match.field);
  const Line& line = page.lines[size_t(match.line)];
  return match.field < 0 ? line.label : line.cells.value(match.field);
}

std::vector<PageMatch> matchesOn(const ReportFrame& frame, const Page& page, const QString& text) {
  std::vector<PageMatch> found;
  if (text.isEmpty()) return found;
  const QString folded = LookupSearch::folded(text);
  findInAll(headerTexts(frame, page.number), folded, PageMatch::kHeader, found);
  for (size_t l = 0; l < page.lines.size(); ++l) {
    const Line& line = page.lines[l];
    findIn(line.label, folded, int(l), -1, found);
    for (qsizetype c = 0; c < line.cells.size(); ++c) findIn(line.cells[c], folded, int(l), int(c), found);
  }
  findInAll(footerTexts(frame, page.number), folded, PageMatch::kFooter, found);
  return found;
}

// The header and footer come from the frame, so a page ruled out by mayContain() is counted
// without being read. Otherwise matchesOn() counts the whole page, header and footer included, and
// `around` is dropped. Gives -1 when the page can't be read; `text` must not be empty.
int countMatches(const PageStore& store, const ReportFrame& frame, int number, const QString& text) {
  const QString folded = LookupSearch::folded(text);
  const int around =
      countIn(headerTexts(frame, number), folded) + countIn(footerTexts(frame, number), folded);
  if (!store.mayContain(number, text)) return around;
  Page page;
  if (!store.read(number, page)) return -1;
  return int(matchesOn(frame, page, text).size());
}

MatchCount::MatchCount(std::shared_ptr<const PageStore> store, const ReportFrame& frame, QObject* parent)
    : QObject(parent), store_(std::move(store)), frame_(std::make_shared<const ReportFrame>(frame)) {
  // prefix_[n] is the number of matches on the first n pages, so it starts with a 0: counts of 2,
  // 0 and 3 make it 0, 2, 2, 5.
  prefix_.push_back(0);
}

MatchCount::~MatchCount() = default;

void MatchCount::setText(const QString& text) {
  text_ = text;
  counts_.clear();
  prefix_.assign(1, 0);
  job_.cancel();
  counting_ = false;
  if (!text_.isEmpty() && pages_ > 0) startFrom(1);
  emit progressed();
}

void MatchCount::setPages(int count, bool final) {
  const bool became = final && !final_;
  pages_ = count;
  final_ = final;
  if (text_.isEmpty()) return;
  // While a job is at work the new pages just wait: add() sees them when that job ends.
  if (!counting_ && counted() < pages_) {
    startFrom(counted() + 1);
  } else if (became) {
    emit progressed();  // the total may be known now
  }
}

// Gives -1 as long as the total can still change, or when there is no text.
int MatchCount::total() const {
  return final_ && counted() == pages_ && !text_.isEmpty() ? prefix_.back() : -1;
}

void MatchCount::startFrom(int first) {
  countingTo_ = pages_;
  counting_ = true;
  // The job works on its own shares of the store and frame and a copy of the text; `this` is used
  // only in what it posts.
  job_.start([store = store_, frame = frame_, text = text_, first, last = pages_, this](jobs::Job& job) {
    // Handed over in batches, often enough that the position of an early match shows at once.
    std::vector<int> batch;
    int batchFirst = first;
    QElapsedTimer sinceLast;
    sinceLast.start();
    for (int n = first; n <= last; ++n) {
      job.throwIfCancelled();
      // A page that can't be read counts as 0, so that the sums never fall and later pages keep
      // their places.
      batch.push_back(std::max(0, countMatches(*store, *frame, n, text)));
      if (sinceLast.elapsed() >= 50 || n == last) {
        job.post(
            [this, counts = std::move(batch), batchFirst, end = n == last] { add(counts, batchFirst, end); });
        batch = {};
        batchFirst = n + 1;
        sinceLast.restart();
      }
    }
  });
}

// The count's end is settled before it is told, so that what is shown then reads it as ended, or as going
// on over the pages that came meanwhile.
void MatchCount::add(const std::vector<int>& counts, int first, bool last) {
  // Takes only the batch that follows on from the pages counted, since a count's place in the list
  // stands for its page.
  if (first == counted() + 1) {
    for (int c : counts) {
      counts_.push_back(c);
      prefix_.push_back(prefix_.back() + c);
    }
  }
  if (last) {
    counting_ = false;
    // If the job went up to page 10 and there are now 25, the next one starts at 11.
    if (counted() < pages_) startFrom(counted() + 1);
  }
  emit progressed();
}

}  // namespace suite::report_runner
