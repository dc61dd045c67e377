#include "PageMatches.h"

#include <QElapsedTimer>

#include "../PageStore.h"

namespace suite::report_runner {

namespace {

void findIn(const QString& field, const QString& text, int line, int index, std::vector<PageMatch>& out) {
  for (qsizetype at = field.indexOf(text, 0, Qt::CaseInsensitive); at >= 0;
       at = field.indexOf(text, at + text.size(), Qt::CaseInsensitive)) {
    out.push_back({line, index, at});
  }
}

}  // namespace

std::vector<PageMatch> matchesOn(const Page& page, const QString& text) {
  std::vector<PageMatch> found;
  if (text.isEmpty()) return found;
  for (size_t l = 0; l < page.lines.size(); ++l) {
    const Line& line = page.lines[l];
    findIn(line.label, text, int(l), -1, found);
    for (qsizetype c = 0; c < line.cells.size(); ++c) findIn(line.cells[c], text, int(l), int(c), found);
  }
  return found;
}

int countMatches(const PageStore& store, int number, const QString& text) {
  if (!store.mayContain(number, text)) return 0;
  Page page;
  if (!store.read(number, page)) return -1;
  return int(matchesOn(page, text).size());
}

MatchCount::MatchCount(std::shared_ptr<const PageStore> store, QObject* parent)
    : QObject(parent), store_(std::move(store)) {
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
  if (!counting_ && counted() < pages_) {
    startFrom(counted() + 1);
  } else if (became) {
    emit progressed();  // the total may be known now
  }
}

int MatchCount::total() const {
  return final_ && counted() == pages_ && !text_.isEmpty() ? prefix_.back() : -1;
}

void MatchCount::startFrom(int first) {
  countingTo_ = pages_;
  counting_ = true;
  job_.start([store = store_, text = text_, first, last = pages_, this](jobs::Job& job) {
    // Handed over in batches, often enough that the position of an early match shows at once.
    std::vector<int> batch;
    int batchFirst = first;
    QElapsedTimer sinceLast;
    sinceLast.start();
    for (int n = first; n <= last; ++n) {
      job.throwIfCancelled();
      batch.push_back(std::max(0, countMatches(*store, n, text)));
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
  if (first == counted() + 1) {
    for (int c : counts) {
      counts_.push_back(c);
      prefix_.push_back(prefix_.back() + c);
    }
  }
  if (last) {
    counting_ = false;
    if (counted() < pages_) startFrom(counted() + 1);
  }
  emit progressed();
}

}  // namespace suite::report_runner
