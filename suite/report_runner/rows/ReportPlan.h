#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

#include "suite/odbc/Catalog.h"
#include "suite/report_runner/pages/Page.h"
#include "suite/report_runner/pages/Paginator.h"
#include "suite/report_runner/report/NamedFormulas.h"
#include "suite/report_runner/report/ReportDefinition.h"
#include "suite/report_runner/report/SqlWriter.h"

namespace suite::odbc {
class Connection;
}  // namespace suite::odbc

namespace suite::report_runner {

// A column of the printed report, bound to what the query reads.
struct PlanColumn {
  enum class Kind { Field, Blank, Product } kind = Kind::Field;
  int source = -1;            // Field: index in the SELECT list
  int left = -1, right = -1;  // Product: indexes of two earlier plan columns
  double factor = 1;          // VAT: 1 + percentage / 100
  CellFormat format = CellFormat::Text;
  int decimals = 0;
  bool total = false;
  // Figures that count in units: the SELECT index of the unit column, and the format of each unit that has
  // one of its own (by lower-case unit).
  int unitSource = -1;
  std::map<QString, std::pair<CellFormat, int>> unitFormats;
};

struct PlanGroup {
  int keySource = -1;  // index in the SELECT list
  QString keyOrder;    // the ORDER BY terms that keep the group's rows together
  QString label;       // with "{Column}" placeholders ...
  std::vector<std::pair<QString, int>> placeholders;  // ... and the SELECT index each one reads
  std::vector<int> nameSources;  // the label's columns besides the key: what names the group
};

// Everything one run of a report needs, checked against the database before a row is read: the SQL with its
// parameters, what each printed column shows, the active groupings, the page header's texts.
struct ReportPlan {
  ReportDefinition definition;
  QString sourceSql;      // the quoted table or view
  QStringList selectSql;  // quoted column names, in SELECT order
  // The SELECT indexes of the text columns that the reads select as their bytes (odbc::Connection::
  // cutsTextAtNul), so that a text reaches the report whole; sorting, grouping and criteria use the column.
  std::vector<int> textAsBytes;
  std::vector<PlanColumn> columns;
  std::vector<PlanGroup> groups;
  // The SELECT index of the unit that the totalled columns count in, and the printed column that shows it;
  // -1 for none.
  int totalUnitSource = -1;
  int unitColumn = -1;
  // What the count pass groups by, as SELECT indexes: the groups' keys, outermost first, then the unit.
  std::vector<int> countKeys;
  SqlCondition where;
  QStringList orderBy;  // quoted, with the direction; text by its case-free form first (caseFree)
  QLocale locale;
  ReportFrame frame;
  PageMetrics metrics;

  // Both reads select the textAsBytes columns as their bytes; the statement that runs one is told which of
  // its columns those are: textAsBytes for rowsSql, countTextAsBytes for countSql.
  QString rowsSql() const;
  std::vector<int> countTextAsBytes() const;
  // One row for each value of the count keys with those values and its number of rows, in the report's order;
  // without keys, one row with the number of rows.
  QString countSql() const;

 private:
  QString readSql(int source) const;
};

// The report's title and date, as the preview's window title and as an exported file's name
// ("Inventario valorizado 03-05-2024"): no character that a file system of the suite's users refuses, and
// "Informe" for a report without a title.
QString documentName(const QString& title, const QDateTime& when);

// What the catalogue says of a report's source: the table or view as the database names it, and its columns.
struct SourceDescription {
  odbc::TableName table;
  std::vector<odbc::ColumnInfo> columns;
};
// Asks the catalogue. Throws ReportFileError when the database has no such table or view, odbc::Error.
SourceDescription describeSource(odbc::Connection& connection, const QString& source);

// Builds the plan on what the catalogue said of its source (describeSource, here or before), as below.
ReportPlan buildPlan(odbc::Connection& connection, const SourceDescription& source,
                     const ReportDefinition& definition, const NamedFormulas& formulas,
                     const QString& selection, const QString& sortField);

// Builds the plan. Throws ReportFileError for a report file that names what the source does not have (its
// source, a column), FormulaError for a selection or sort field that does not parse or names an unknown
// column, and std::invalid_argument for a named formula with an unusable value (a price column the source
// lacks, a VAT that is not a number).
ReportPlan buildPlan(odbc::Connection& connection, const ReportDefinition& definition,
                     const NamedFormulas& formulas, const QString& selection, const QString& sortField);

}  // namespace suite::report_runner
