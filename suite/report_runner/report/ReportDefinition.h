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
  QString counts;         // of a blank column: the id of the column whose count is written in it
  bool total = false;     // summed in group footers and in the report's total
  double widthMm = 20;
  Qt::Alignment align = Qt::AlignLeft;
  CellFormat format = CellFormat::Text;
  int decimals = 0;
  QString unitField;  // the source column that says what the figures count ("Unidad"); empty for none
};

// The number format of the figures of some units: "un, caja, par" whole, "kg, l" with three decimals.
struct UnitDef {
  int line = 0;
  QString field;       // the unit column, as a column's `unit` names it
  QStringList values;  // the units, compared without regard to case
  CellFormat format = CellFormat::Decimal;
  int decimals = 2;
};

// How the page header's criteria line names a column of the source: its caption ("Artículos") and, for a
// yes/no column, what a test for 1 and for 0 means ("Usa lote", "Sin suspendidos").
struct FieldDef {
  int line = 0;
  QString name;
  QString caption;
  QString yes;
  QString no;
};

struct GroupDef {
  int line = 0;
  QString when;   // the named formula that switches the grouping on
  QString field;  // the column the rows are grouped by
  QString label;  // the group header, "{Column}" replaced by the value in the group's first row
  QString
      caption;  // what the group is ("Rubro"): the page header's "Agrupado por rubro", the exports' column
  QString nameCaption;  // the exports' column of the group's name ("Nombre del rubro")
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
  std::vector<UnitDef> units;
  std::vector<FieldDef> fields;

  // Reads the format described in reports/FORMAT.md. Throws ReportFileError.
  static ReportDefinition parse(const QString& text);
  static ReportDefinition load(const QString& path);

  // The columns of the source that a label template "{Column}" names.
  static QStringList labelFields(const QString& label);

  // What the criteria line calls a column of the source: the caption of its [field], else the caption of
  // the one printed column that shows it, else empty. Names compare without regard to case.
  QString fieldCaption(const QString& column) const;
  // The [field] of a column of the source, or null.
  const FieldDef* field(const QString& column) const;
};

}  // namespace suite::report_runner
