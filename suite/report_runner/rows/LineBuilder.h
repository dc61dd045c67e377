#pragma once

#include <QVariant>
#include <map>
#include <vector>

#include "FigureSum.h"
#include "ReportPlan.h"
#include "suite/report_runner/pages/Page.h"
#include "suite/report_runner/pages/Paginator.h"

namespace suite::report_runner {

// Turns rows into the lines of a report: group headers and footers, the total, formatted cells, and a line
// per unit under a footer or the total whose rows count in several units. The count pass drives it with the
// count keys alone (ReportPlan::countKeys) and no text, so both passes break pages in the same places.
class LineBuilder {
 public:
  // withText false: the count pass, which lays out heights only.
  LineBuilder(const ReportPlan& plan, Paginator& paginator, bool withText);

  // A row's printed cells and the figures its totals add, worked out from the plan alone: any thread may make
  // them ahead of row(), while the builder is at earlier rows.
  struct RowCells {
    QStringList cells;
    std::vector<double> figures;
    QString totalUnit;
  };
  RowCells cellsOf(const std::vector<QVariant>& values) const;

  // values: the SELECT list of one row; in the count pass only the count keys are read.
  void row(const std::vector<QVariant>& values);
  // The same with the row's cells made beforehand (cellsOf).
  void row(const std::vector<QVariant>& values, RowCells&& cells);
  // The footers still open and the total, or the page that says no row was selected.
  void finish();

 private:
  // What one group level (or the whole report, last) has summed so far.
  struct Sums {
    qint64 rows = 0;
    std::vector<FigureSum> columns;                    // the totalled columns that count in no unit
    std::map<QString, std::vector<FigureSum>> byUnit;  // those that do, for each unit
  };

  void groups(const std::vector<QVariant>& values);
  void closeGroup(size_t level);
  void addTotals(LineKind kind, int level, const QString& label, const Sums& sums);
  QString articles(qint64 n) const;
  QString cell(const PlanColumn& c, const QVariant& v, double number, const QString& unit) const;
  QString number(const PlanColumn& c, double value, const QString& unit) const;
  QString number(const PlanColumn& c, const FigureSum& sum, const QString& unit) const;
  static QString label(const PlanGroup& g, const std::vector<QVariant>& values);
  // The group's code and name, for the spreadsheet exports.
  static QStringList key(const PlanGroup& g, const std::vector<QVariant>& values);
  static QString unitOf(const QVariant& value);

  const ReportPlan& plan_;
  Paginator& paginator_;
  bool withText_;
  size_t open_ = 0;  // how many group levels are open
  std::vector<Sums> sums_;
  std::vector<QVariant> keys_;
  QStringList labels_;
  std::vector<QStringList> keyTexts_;  // the key of each open group level
  bool started_ = false;
};

}  // namespace suite::report_runner
