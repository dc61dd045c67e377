#include "LineBuilder.h"

#include <cmath>

#include "FigureSum.h"

namespace suite::report_runner {

namespace {

// Whether a figure is written exactly with that many decimals, so that a unit's shorter format never hides a
// digit the data has (2,5 units stay 2,5).
// The rows that go over to the page of the total when it would stand there alone.
constexpr int kRowsWithTheTotal = 2;

bool exactWith(double value, int decimals) {
  const double scaled = value * std::pow(10.0, decimals);
  return std::abs(scaled - std::round(scaled)) < 1e-6;
}

}  // namespace

LineBuilder::LineBuilder(const ReportPlan& plan, Paginator& paginator, bool withText)
    : plan_(plan),
      paginator_(paginator),
      withText_(withText),
      sums_(plan.groups.size() + 1),
      labels_(qsizetype(plan.groups.size())),
      keyTexts_(plan.groups.size()) {
  for (Sums& s : sums_) s.columns.assign(plan.columns.size(), FigureSum());
  // A group that goes on over a page break is named again at the top of the next page.
  paginator_.setPageStart([this] {
    std::vector<Line> lines;
    for (size_t g = 0; g < open_; ++g) {
      Line header;
      header.kind = LineKind::GroupHeader;
      header.level = int(g);
      if (withText_) {
        header.label = labels_[qsizetype(g)] + QStringLiteral(" (continuación)");
        header.key = keyTexts_[g];
      }
      lines.push_back(std::move(header));
    }
    return lines;
  });
}

void LineBuilder::row(const std::vector<QVariant>& values) {
  if (withText_) {
    row(values, cellsOf(values));
    return;
  }
  groups(values);
  for (Sums& s : sums_) {
    ++s.rows;
    if (plan_.totalUnitSource >= 0) {
      std::vector<FigureSum>& figures = s.byUnit[unitOf(values[size_t(plan_.totalUnitSource)])];
      if (figures.empty()) figures.assign(plan_.columns.size(), FigureSum());
    }
  }
  paginator_.add(Line());
}

LineBuilder::RowCells LineBuilder::cellsOf(const std::vector<QVariant>& values) const {
  RowCells row;
  row.figures.assign(plan_.columns.size(), 0.0);
  row.cells.reserve(qsizetype(plan_.columns.size()));
  if (plan_.totalUnitSource >= 0) row.totalUnit = unitOf(values[size_t(plan_.totalUnitSource)]);
  std::vector<double>& numbers = row.figures;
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
    const QString unit = c.unitSource >= 0 ? unitOf(values[size_t(c.unitSource)]) : QString();
    row.cells << cell(c, v, numbers[i], unit);
  }
  return row;
}

void LineBuilder::row(const std::vector<QVariant>& values, RowCells&& cells) {
  groups(values);
  const bool byUnit = plan_.totalUnitSource >= 0;
  for (Sums& s : sums_) {
    ++s.rows;
    if (byUnit) {
      std::vector<FigureSum>& figures = s.byUnit[cells.totalUnit];
      if (figures.empty()) figures.assign(plan_.columns.size(), FigureSum());
    }
  }
  for (size_t i = 0; i < plan_.columns.size(); ++i) {
    const PlanColumn& c = plan_.columns[i];
    if (!c.total) continue;
    for (Sums& s : sums_) {
      (byUnit && c.unitSource >= 0 ? s.byUnit[cells.totalUnit] : s.columns)[i].add(cells.figures[i]);
    }
  }
  Line line;
  line.cells = std::move(cells.cells);
  paginator_.add(std::move(line));
}

// Closes the groups whose key changed and opens the new ones, with their headers.
void LineBuilder::groups(const std::vector<QVariant>& values) {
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
    header.keepWithNext = double(levels - 1 - g) * plan_.metrics.groupHeaderHeight + plan_.metrics.rowHeight;
    if (withText_) {
      header.label = label(plan_.groups[g], values);
      header.key = key(plan_.groups[g], values);
      labels_[qsizetype(g)] = header.label;
      keyTexts_[g] = header.key;
    }
    paginator_.add(std::move(header));
    open_ = g + 1;
  }
  started_ = true;
}

void LineBuilder::finish() {
  if (!started_) {
    Line message;
    message.kind = LineKind::Message;
    message.label = plan_.definition.emptyText;
    paginator_.add(std::move(message));
    return;
  }
  // The last subtotals and the total keep some of the rows they sum with them on their page.
  const double unitLine = plan_.metrics.height(LineKind::UnitTotal);
  auto unitLines = [&](const Sums& s) {
    return s.byUnit.size() > 1 ? double(s.byUnit.size()) * unitLine : 0.0;
  };
  double closing = 0;
  for (size_t g = 0; g < plan_.groups.size(); ++g) {
    closing += plan_.metrics.height(LineKind::GroupFooter) + unitLines(sums_[g]);
  }
  if (!plan_.definition.totalLabel.isEmpty()) {
    closing += plan_.metrics.height(LineKind::Total) + unitLines(sums_.back());
  }
  paginator_.keepLastRowsWith(closing, kRowsWithTheTotal);
  for (size_t g = plan_.groups.size(); g-- > 0;) closeGroup(g);
  if (!plan_.definition.totalLabel.isEmpty()) {
    addTotals(LineKind::Total, 0, plan_.definition.totalLabel, sums_.back());
  }
}

void LineBuilder::closeGroup(size_t level) {
  addTotals(LineKind::GroupFooter, int(level), QStringLiteral("Subtotal ") + labels_[qsizetype(level)],
            sums_[level]);
  open_ = level;
  sums_[level] = Sums{};
  sums_[level].columns.assign(plan_.columns.size(), FigureSum());
}

// A footer or the total: its label with the number of rows, the sums of the columns that count in no unit,
// and those that do when the rows agree on one. When they do not, a line per unit follows, kept on the page
// of its footer.
void LineBuilder::addTotals(LineKind kind, int level, const QString& label, const Sums& sums) {
  const size_t units = sums.byUnit.size();
  const double lineHeight = plan_.metrics.height(LineKind::UnitTotal);
  auto inUnits = [](const PlanColumn& c) { return c.total && c.unitSource >= 0; };
  auto shownUnit = [](const QString& unit) { return unit.isEmpty() ? QStringLiteral("sin unidad") : unit; };

  Line footer;
  footer.kind = kind;
  footer.level = level;
  footer.keepWithNext = units > 1 ? double(units) * lineHeight : 0;
  if (withText_) {
    footer.label = label + QStringLiteral(": ") + articles(sums.rows);
    for (size_t i = 0; i < plan_.columns.size(); ++i) {
      const PlanColumn& c = plan_.columns[i];
      if (!c.total) {
        footer.cells << QString();
      } else if (!inUnits(c) || units == 0) {
        footer.cells << number(c, sums.columns[i], QString());
      } else if (units == 1) {
        footer.cells << number(c, sums.byUnit.begin()->second[i], sums.byUnit.begin()->first);
      } else {
        footer.cells << QString();
      }
    }
    if (units == 1 && plan_.unitColumn >= 0) {
      footer.cells[plan_.unitColumn] = shownUnit(sums.byUnit.begin()->first);
    }
  }
  paginator_.add(std::move(footer));
  if (units <= 1) return;

  for (const auto& [unit, figures] : sums.byUnit) {
    Line byUnit;
    byUnit.kind = LineKind::UnitTotal;
    byUnit.level = level;
    if (withText_) {
      for (size_t i = 0; i < plan_.columns.size(); ++i) {
        const PlanColumn& c = plan_.columns[i];
        byUnit.cells << (inUnits(c) ? number(c, figures[i], unit) : QString());
      }
      if (plan_.unitColumn >= 0) {
        byUnit.cells[plan_.unitColumn] = shownUnit(unit);
      } else {
        byUnit.label = shownUnit(unit);
      }
    }
    paginator_.add(std::move(byUnit));
  }
}

QString LineBuilder::articles(qint64 n) const {
  return n == 1 ? QStringLiteral("1 artículo") : QStringLiteral("%1 artículos").arg(plan_.locale.toString(n));
}

QString LineBuilder::cell(const PlanColumn& c, const QVariant& v, double figure, const QString& unit) const {
  if (c.kind == PlanColumn::Kind::Blank || (c.kind == PlanColumn::Kind::Field && v.isNull())) {
    return {};
  }
  if (c.format == CellFormat::Text) return v.toString();
  return number(c, figure, unit);
}

// A figure in its column's format, or its unit's when that writes it exactly; as the exact decimal value of
// what the database gave, however large (1e20 is 100.000.000.000.000.000.000, never a wrapped integer).
QString LineBuilder::number(const PlanColumn& c, double value, const QString& unit) const {
  int decimals = c.format == CellFormat::Integer ? 0 : c.decimals;
  if (const auto it = c.unitFormats.find(unit.toLower()); it != c.unitFormats.end()) {
    const auto [unitFormat, unitDecimals] = it->second;
    const int shown = unitFormat == CellFormat::Integer ? 0 : unitDecimals;
    if (exactWith(value, shown)) decimals = shown;
  }
  return figureText(plan_.locale, value, decimals);
}

QString LineBuilder::number(const PlanColumn& c, const FigureSum& sum, const QString& unit) const {
  int decimals = c.format == CellFormat::Integer ? 0 : c.decimals;
  if (const auto it = c.unitFormats.find(unit.toLower()); it != c.unitFormats.end()) {
    const auto [unitFormat, unitDecimals] = it->second;
    const int shown = unitFormat == CellFormat::Integer ? 0 : unitDecimals;
    if (sum.exactWith(shown)) decimals = shown;
  }
  return sum.toString(plan_.locale, decimals);
}

QString LineBuilder::label(const PlanGroup& g, const std::vector<QVariant>& values) {
  QString text = g.label;
  for (const auto& [name, index] : g.placeholders) {
    text.replace(u'{' + name + u'}', values[size_t(index)].toString());
  }
  return text.trimmed();
}

QStringList LineBuilder::key(const PlanGroup& g, const std::vector<QVariant>& values) {
  QStringList name;
  for (int source : g.nameSources) name << values[size_t(source)].toString().trimmed();
  return {values[size_t(g.keySource)].toString().trimmed(), name.join(u' ')};
}

// A unit as the totals tell units apart: a CHAR column's padding and a null are no unit of their own.
QString LineBuilder::unitOf(const QVariant& value) {
  return value.isNull() ? QString() : value.toString().trimmed();
}

}  // namespace suite::report_runner
