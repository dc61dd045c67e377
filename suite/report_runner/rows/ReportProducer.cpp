#include "ReportProducer.h"

#include <QStringDecoder>
#include <mutex>
#include <string>
#include <vector>

#include "Handoff.h"
#include "LineBuilder.h"
#include "suite/jobs/CancelToken.h"
#include "suite/odbc/BlockReader.h"
#include "suite/odbc/Statement.h"

namespace suite::report_runner {

namespace {

void bindAll(odbc::Statement& statement, const QVariantList& parameters) {
  for (int i = 0; i < parameters.size(); ++i) statement.bindParameter(i + 1, parameters[i]);
}

// Every this-many rows the passes look at their token between the driver's calls; a call in progress is
// stopped by the statement's cancel.
constexpr qint64 kRowsBetweenLooks = 256;

// The rows handed from the reading thread to the next step at a time, and how many such blocks may wait
// between them: enough to ride out a step's hiccup, few enough for the memory of a few pages. The reading
// runs at most about a thousand rows ahead of the page being handed over.
constexpr qint64 kRowsPerBlock = 256;
constexpr size_t kBlocksInFlight = 2;

// Rows on their way from the reading thread to the lines' step. The texts are copied into one buffer for the
// block and become strings only in the lines' step: memory taken in one thread and given back in another
// makes the two threads wait for each other's allocator, and a string for every cell would do that for
// every cell. A text the statement reads as its bytes is copied as those and decoded there too, so that the
// reading thread does nothing with a row but fetch it and copy it. Other values (numbers, dates, nulls) take
// no memory of their own.
struct RowBlock {
  struct Cell {
    QVariant value;
    qsizetype text = -1;  // where its characters (or its bytes) start in `texts` (`bytes`), for a text
    qsizetype length = 0;
    bool utf8 = false;
  };
  std::vector<Cell> cells;
  std::u16string texts;
  std::string bytes;

  void reserve(qint64 rows, size_t columns) {
    cells.reserve(size_t(rows) * columns);
    texts.reserve(size_t(rows) * columns * 16);
    bytes.reserve(size_t(rows) * columns * 16);
  }
  void add(QVariant value) { cells.push_back({std::move(value), -1, 0, false}); }
  void addText(QStringView text) {
    cells.push_back({QVariant(), qsizetype(texts.size()), text.size(), false});
    texts.append(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
  }
  void addBytes(QByteArrayView text) {
    cells.push_back({QVariant(), qsizetype(bytes.size()), text.size(), true});
    bytes.append(text.data(), size_t(text.size()));
  }
  void clear() {
    cells.clear();
    texts.clear();
    bytes.clear();
  }
  // The cell's value, as the reader would have given it; `utf8` decodes the texts read as bytes, as the
  // reader does.
  QVariant take(size_t index, QStringDecoder& utf8) {
    Cell& c = cells[index];
    if (c.text < 0) return std::move(c.value);
    if (c.utf8) return QVariant(QString(utf8.decode(QByteArrayView(bytes.data() + c.text, c.length))));
    return QVariant(QStringView(texts.data() + c.text, c.length).toString());
  }
};

// The blocks whose rows are laid out, handed back for the reading thread to fill again: memory that stays in
// the processors' caches (a new block's first writes were most of the reading thread's own time), and that
// neither thread gives back to the other's allocator.
class SpareBlocks {
 public:
  void put(RowBlock&& block) {
    block.clear();
    const std::lock_guard lock(mutex_);
    blocks_.push_back(std::move(block));
  }
  RowBlock take(qint64 rows, size_t columns) {
    {
      const std::lock_guard lock(mutex_);
      if (!blocks_.empty()) {
        RowBlock block = std::move(blocks_.back());
        blocks_.pop_back();
        return block;
      }
    }
    RowBlock block;
    block.reserve(rows, columns);
    return block;
  }

 private:
  std::mutex mutex_;
  std::vector<RowBlock> blocks_;
};

}  // namespace

ReportProducer::ReportProducer(odbc::Connection connection, ReportPlan plan)
    : connection_(std::move(connection)), plan_(std::move(plan)) {}

std::function<odbc::Connection()> ReportProducer::connectionOpener() const {
  return connection_.opener();
}

void ReportProducer::count(const jobs::CancelToken& token) {
  odbc::Statement statement(connection_);
  statement.setQueryTimeout(kQueryTimeoutSeconds);
  const auto cancel = token.onCancel([&statement] { statement.cancel(); });
  token.throwIfCancelled();
  statement.prepare(plan_.countSql());
  statement.readTextFromBytes(plan_.countTextAsBytes());
  bindAll(statement, plan_.where.parameters);
  statement.execute();

  Paginator paginator(plan_.metrics, plan_.frame.pageHeight, [](Page&&) {});
  LineBuilder layout(plan_, paginator, false);
  const int keyCount = int(plan_.countKeys.size());
  std::vector<QVariant> values(size_t(plan_.selectSql.size()));
  rowCount_ = 0;
  while (statement.fetch()) {
    for (int k = 0; k < keyCount; ++k) values[size_t(plan_.countKeys[size_t(k)])] = statement.value(k);
    const qint64 n = statement.value(keyCount).toLongLong();
    rowCount_ += n;
    for (qint64 i = 0; i < n; ++i) {
      if (i % kRowsBetweenLooks == 0) token.throwIfCancelled();
      layout.row(values);
    }
  }
  layout.finish();
  paginator.finish();
  pageCount_ = paginator.pageCount();
  plan_.frame.totalPages = pageCount_;
}

void ReportProducer::produce(const std::function<void(Page&&)>& sink, const jobs::CancelToken& token,
                             const std::function<void(qint64)>& progress) {
  odbc::Statement statement(connection_);
  statement.setQueryTimeout(kQueryTimeoutSeconds);
  const auto cancel = token.onCancel([&statement] { statement.cancel(); });
  token.throwIfCancelled();
  statement.prepare(plan_.rowsSql());
  statement.readTextFromBytes(plan_.textAsBytes);
  bindAll(statement, plan_.where.parameters);
  statement.execute();
  executed_ = true;
  // Blocks of a quarter of the reader's default: the text columns are bound wide (a declared width is only
  // a hint to SQLite), and a smaller block stays in the processor's cache.
  odbc::BlockReader::Options blocks;
  blocks.rowsPerBlock = 256;
  blocks.decodeBytes = false;
  odbc::BlockReader reader(statement, blocks);
  const size_t columns = size_t(reader.columnCount());

  // Two steps: this thread reads the rows, and a job of the pool (where one is free) formats their cells,
  // builds their lines (groups and totals), breaks them into pages and hands the pages over (to the PDF
  // writer, to the preview's store), in order. One step, not more: the pool's other threads are the PDF
  // writer's, whose pages cost far more than any of these parts.
  qint64 laidOut = 0;
  Paginator paginator(plan_.metrics, plan_.frame.pageHeight, [&](Page&& page) {
    token.throwIfCancelled();
    sink(std::move(page));
    if (progress) progress(laidOut);
  });
  LineBuilder layout(plan_, paginator, true);
  enum class Read { Value, Text, Bytes };
  std::vector<Read> reads(columns, Read::Value);
  for (size_t i = 0; i < columns; ++i) {
    const odbc::ColumnInfo& c = reader.columns()[i];
    if (c.kind() == odbc::ValueKind::Text) reads[i] = c.textFromBytes ? Read::Bytes : Read::Text;
  }
  std::vector<QVariant> values(columns);
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  SpareBlocks spare;
  Handoff<RowBlock> lines(
      kBlocksInFlight,
      [&](RowBlock&& block) {
        for (size_t at = 0; at < block.cells.size(); at += columns) {
          for (size_t i = 0; i < columns; ++i) values[i] = block.take(at + i, utf8);
          ++laidOut;
          layout.row(values);
        }
        spare.put(std::move(block));
      },
      token);

  qint64 rows = 0;
  RowBlock block = spare.take(kRowsPerBlock, columns);
  while (reader.next()) {
    for (int i = 0; i < int(columns); ++i) {
      const Read read = reader.isNull(i) ? Read::Value : reads[size_t(i)];
      if (read == Read::Bytes) {
        block.addBytes(reader.bytes(i));
      } else if (read == Read::Text) {
        block.addText(reader.textView(i));
      } else {
        block.add(reader.value(i));
      }
    }
    ++rows;
    if (rows % kRowsPerBlock == 0) {
      token.throwIfCancelled();
      lines.push(std::move(block));
      block = spare.take(kRowsPerBlock, columns);
    }
  }
  if (!block.cells.empty()) lines.push(std::move(block));
  lines.finish();
  layout.finish();
  paginator.finish();
  rowCount_ = rows;
}

}  // namespace suite::report_runner
