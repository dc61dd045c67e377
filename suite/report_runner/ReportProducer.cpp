#include "ReportProducer.h"

#include "suite/odbc/BlockReader.h"
#include "suite/odbc/Statement.h"

namespace suite::report_runner {

// Turns rows into lines: group breaks, subtotals, the total, formatted cells. The count pass drives it with
// keys and no values, so both passes break pages in the same places.
class ReportProducer::Layout {
 public:
  // withText false: the count pass, which lays out heights only.
  Layout(const ReportPlan& plan, Paginator& paginator, bool withText)
      : plan_(plan),
        paginator_(paginator),
        withText_(withText),
        sums_(plan.groups.size() + 1),
        counts_(plan.groups.size() + 1, 0),
        labels_(qsizetype(plan.groups.size())) {
    for (auto& s : sums_) s.assign(plan.columns.size(), 0.0);
    // A group that goes on over a page break is named again at the top of the next page.
    paginator_.setPageStart([this] {
      std::vector<Line> lines;
      for (size_t g = 0; g < open_; ++g) {
        Line header;
        header.kind = LineKind::GroupHeader;
        header.level = int(g);
        if (withText_) header.label = labels_[qsizetype(g)] + QStringLiteral(" (continuación)");
        lines.push_back(std::move(header));
      }
      return lines;
    });
  }

  // values: the SELECT list of one row.
  void row(const std::vector<QVariant>& values) {
    const bool withText = withText_;
    const size_t levels = plan_.groups.size();
    size_t changed = levels;
    for (size_t g = 0; g < levels; ++g) {
      const QVariant& key = values[size_t(plan_.groups[g].keySource)];
      if (!started_ || key != keys_[g]) {
        changed = g;
        break;
      }
    }
    if (!started_) {
      keys_.resize(levels);
    } else {
      for (size_t g = levels; g-- > changed;) closeGroup(g);
    }
    for (size_t g = changed; g < levels; ++g) {
      keys_[g] = values[size_t(plan_.groups[g].keySource)];
      Line header;
      header.kind = LineKind::GroupHeader;
      header.level = int(g);
      header.keepWithNext =
          double(levels - 1 - g) * plan_.metrics.groupHeaderHeight + plan_.metrics.rowHeight;
      if (withText) {
        header.label = label(plan_.groups[g], values);
        labels_[qsizetype(g)] = header.label;
      }
      paginator_.add(std::move(header));
      open_ = g + 1;
    }
    started_ = true;

    Line line;
    std::vector<double> numbers(plan_.columns.size(), 0.0);
    for (size_t i = 0; i < plan_.columns.size(); ++i) {
      const PlanColumn& c = plan_.columns[i];
      QVariant v;
      if (c.kind == PlanColumn::Kind::Field) {
        v = values[size_t(c.source)];
        if (c.format != CellFormat::Text) numbers[i] = v.toDouble() * c.factor;
      } else if (c.kind == PlanColumn::Kind::Product) {
        numbers[i] = numbers[size_t(c.left)] * numbers[size_t(c.right)] * c.factor;
        v = numbers[i];
      }
      if (c.total) {
        for (auto& level : sums_) level[i] += numbers[i];
      }
      if (withText) {
        line.cells << cell(c, v, numbers[i]);
      }
    }
    for (auto& n : counts_) ++n;
    paginator_.add(std::move(line));
  }

  void finish() {
    const bool withText = withText_;
    if (!started_) {
      Line message;
      message.kind = LineKind::Message;
      message.label = plan_.definition.emptyText;
      paginator_.add(std::move(message));
      return;
    }
    for (size_t g = plan_.groups.size(); g-- > 0;) closeGroup(g);
    if (!plan_.definition.totalLabel.isEmpty()) {
      Line total;
      total.kind = LineKind::Total;
      if (withText) {
        total.label = QStringLiteral("%1 (%2)").arg(plan_.definition.totalLabel, articles(counts_.back()));
        total.cells = totals(sums_.back());
      }
      paginator_.add(std::move(total));
    }
  }

 private:
  void closeGroup(size_t g) {
    Line footer;
    footer.kind = LineKind::GroupFooter;
    footer.level = int(g);
    if (withText_) {
      footer.label = QStringLiteral("Subtotal %1 (%2)").arg(labels_[qsizetype(g)], articles(counts_[g]));
      footer.cells = totals(sums_[g]);
    }
    paginator_.add(std::move(footer));
    open_ = g;
    sums_[g].assign(plan_.columns.size(), 0.0);
    counts_[g] = 0;
  }

  QString articles(qint64 n) const {
    return n == 1 ? QStringLiteral("1 artículo")
                  : QStringLiteral("%1 artículos").arg(plan_.locale.toString(n));
  }

  QStringList totals(const std::vector<double>& sums) const {
    QStringList cells;
    for (size_t i = 0; i < plan_.columns.size(); ++i) {
      const PlanColumn& c = plan_.columns[i];
      cells << (c.total ? cell(c, sums[i], sums[i]) : QString());
    }
    return cells;
  }

  QString cell(const PlanColumn& c, const QVariant& v, double number) const {
    if (c.kind == PlanColumn::Kind::Blank || (c.kind == PlanColumn::Kind::Field && v.isNull())) {
      return {};
    }
    switch (c.format) {
      case CellFormat::Text:
        return v.toString();
      case CellFormat::Integer:
        return plan_.locale.toString(qRound64(number));
      case CellFormat::Decimal:
        return plan_.locale.toString(number, 'f', c.decimals);
    }
    return {};
  }

  static QString label(const PlanGroup& g, const std::vector<QVariant>& values) {
    QString text = g.label;
    for (const auto& [name, index] : g.placeholders) {
      text.replace(u'{' + name + u'}', values[size_t(index)].toString());
    }
    return text.trimmed();
  }

  const ReportPlan& plan_;
  Paginator& paginator_;
  bool withText_;
  size_t open_ = 0;                        // how many group levels are open
  std::vector<std::vector<double>> sums_;  // per group level, then the whole report last
  std::vector<qint64> counts_;
  std::vector<QVariant> keys_;
  QStringList labels_;
  bool started_ = false;
};

namespace {

void bindAll(odbc::Statement& statement, const QVariantList& parameters) {
  for (int i = 0; i < parameters.size(); ++i) statement.bindParameter(i + 1, parameters[i]);
}

}  // namespace

ReportProducer::ReportProducer(odbc::Connection connection, ReportPlan plan)
    : connection_(std::move(connection)), plan_(std::move(plan)) {}

void ReportProducer::count() {
  odbc::Statement statement(connection_);
  statement.prepare(plan_.countSql());
  bindAll(statement, plan_.where.parameters);
  statement.execute();

  Paginator paginator(plan_.metrics, plan_.frame.pageHeight, [](Page&&) {});
  Layout layout(plan_, paginator, false);
  const int keyCount = int(plan_.groups.size());
  std::vector<QVariant> values(size_t(plan_.selectSql.size()));
  rowCount_ = 0;
  while (statement.fetch()) {
    for (int g = 0; g < keyCount; ++g) values[size_t(plan_.groups[size_t(g)].keySource)] = statement.value(g);
    const qint64 n = statement.value(keyCount).toLongLong();
    rowCount_ += n;
    for (qint64 i = 0; i < n; ++i) layout.row(values);
  }
  layout.finish();
  paginator.finish();
  pageCount_ = paginator.pageCount();
  plan_.frame.totalPages = pageCount_;
}

void ReportProducer::produce(const std::function<void(Page&&)>& sink, const std::atomic_bool& cancelled,
                             const std::function<void(qint64)>& progress) {
  odbc::Statement statement(connection_);
  statement.prepare(plan_.rowsSql());
  bindAll(statement, plan_.where.parameters);
  statement.execute();
  odbc::BlockReader reader(statement);

  qint64 rows = 0;
  bool stop = false;
  Paginator paginator(plan_.metrics, plan_.frame.pageHeight, [&](Page&& page) {
    if (!stop) sink(std::move(page));
    if (progress) progress(rows);
    stop = stop || cancelled.load();
  });
  Layout layout(plan_, paginator, true);
  std::vector<QVariant> values(size_t(reader.columnCount()));
  while (!stop && reader.next()) {
    for (int i = 0; i < reader.columnCount(); ++i) values[size_t(i)] = reader.value(i);
    ++rows;
    layout.row(values);
    if ((rows & 0xff) == 0 && cancelled.load()) stop = true;
  }
  if (stop) return;
  layout.finish();
  paginator.finish();
}

}  // namespace suite::report_runner
