#pragma once

#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

namespace suite::report_runner {

// A report file that cannot be read: the line (1-based, 0 for the file as a whole) and why.
class ReportFileError : public std::runtime_error {
 public:
  ReportFileError(int line, const QString& reason)
      : std::runtime_error(reason.toStdString()), line_(line), reason_(reason) {}
  int line() const noexcept { return line_; }
  const QString& reason() const noexcept { return reason_; }

 private:
  int line_;
  QString reason_;
};

enum class CellFormat { Text, Integer, Decimal };

struct ColumnDef {
  int line = 0;
  QString id;  // to refer to the column from `multiply`
  QString caption;
  QString field;          // a column of the source; empty for a blank or computed column
  QString fieldFormula;   // `field = @name`: the column named by that named formula ...
  QString fallbackField;  // ... or this one when the formula is not set
  QStringList multiply;   // ids of two earlier columns whose values this column is the product of
  QString vatFormula;     // the named formula whose percentage raises the value
  bool blank = false;     // an empty column with a line to write on
  bool total = false;     // summed in group footers and in the report's total
  double widthMm = 20;
  Qt::Alignment align = Qt::AlignLeft;
  CellFormat format = CellFormat::Text;
  int decimals = 0;
};

struct GroupDef {
  int line = 0;
  QString when;   // the named formula that switches the grouping on
  QString field;  // the column the rows are grouped by
  QString label;  // the group header, "{Column}" replaced by the value in the group's first row
};

struct ReportDefinition {
  QString title;
  QString source;
  QString emptyText = QStringLiteral("No hay artículos que cumplan las condiciones pedidas.");
  QString footer;
  QString totalLabel;  // non-empty: the report ends with a total line
  QString locale = QStringLiteral("es_AR");
  QPageSize::PageSizeId paper = QPageSize::A4;
  QPageLayout::Orientation orientation = QPageLayout::Portrait;
  double fontPoints = 8;
  QStringList order;  // columns that order rows the request's sort leaves equal, so every run prints alike
  int orderLine = 0;
  std::vector<ColumnDef> columns;
  std::vector<GroupDef> groups;

  // Reads the format described in reports/FORMAT.md. Throws ReportFileError.
  static ReportDefinition parse(const QString& text);
  static ReportDefinition load(const QString& path);

  // The columns of the source that a label template "{Column}" names.
  static QStringList labelFields(const QString& label);
};

}  // namespace suite::report_runner
