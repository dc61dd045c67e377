/*
 * Turns a report definition, the caller's formulas, a selection and a sort field into a plan: the
 * SQL text, the column and group layout, and the frame printed around the rows. The builder first
 * reads the source's real columns from the database, then resolves every name against them, so a
 * wrong name throws before any report query runs. Columns and groups share one select list and
 * refer to it by position, which is why that list only grows while they are built. The plan then
 * writes two queries from the same source and condition, one for the rows and one for their
 * counts.
 */
#include "ReportPlan.h"

#include <QDateTime>
#include <QSizeF>
#include <map>

#include "Formula.h"
#include "suite/odbc/Catalog.h"
#include "suite/odbc/Connection.h"

namespace suite::report_runner {

namespace {

// There are 72 points in an inch of 25.4 mm, so a 50.8 mm column becomes 144 points wide.
constexpr double kPointsPerMm = 72.0 / 25.4;

// The source's columns by lower-case name, so that references match whatever case the database reports.
class SourceColumns {
 public:
  // Throws when the source is missing, so a constructed object has a table to name. The connection
  // is kept by reference and must outlive this object.
  SourceColumns(odbc::Connection& connection, const ReportDefinition& definition) : connection_(connection) {
    const auto table = odbc::findTable(connection, definition.source);
    if (!table) {
      throw ReportFileError(
          0, QStringLiteral("la base de datos no tiene la tabla o vista «%1»").arg(definition.source));
    }
    table_ = *table;
    for (const odbc::ColumnInfo& c : odbc::tableColumns(connection, table_)) {
      // The key is lower-cased for lookup while the value keeps the database's spelling, which is
      // what gets quoted into the SQL.
      byName_[c.name.toLower()] = c.name;
    }
  }

  std::optional<QString> realName(const QString& name) const {
    const auto it = byName_.find(name.toLower());
    if (it == byName_.end()) return std::nullopt;
    return it->second;
  }

  QString quotedSource() const {
    QString sql;
    if (!table_.schema.isEmpty()) sql = connection_.quoteIdentifier(table_.schema) + u'.';
    return sql + connection_.quoteIdentifier(table_.name);
  }
  QString quote(const QString& realName) const { return connection_.quoteIdentifier(realName); }

 private:
  odbc::Connection& connection_;
  odbc::TableName table_;
  std::map<QString, QString> byName_;
};

// Good for one build() call: the select list and the VAT text accumulate in members and are not
// reset.
class Builder {
 public:
  Builder(odbc::Connection& connection, const ReportDefinition& definition, const NamedFormulas& formulas)
      : source_(connection, definition), definition_(definition), formulas_(formulas) {}

  ReportPlan build(const QString& selection, const QString& sortField) {
    ReportPlan plan;
    plan.definition = definition_;
    plan.locale = QLocale(definition_.locale);
    plan.sourceSql = source_.quotedSource();
    plan.metrics = PageMetrics::forFont(int(definition_.fontPoints));
    // Columns go before the frame, which prints the VAT text they leave behind. Groups go before
    // the sort below, so that their keys lead ORDER BY and the rows of a group arrive together.
    buildColumns(plan);
    buildGroups(plan);

    const NodePtr tree = parseFormula(selection);
    plan.where = toSql(tree.get(), [this](const FieldRef& f) { return resolveFormulaField(f); });
    // The requested sort orders rows within the groups, and the definition's own order columns
    // come last, as tie-breakers.
    if (const auto sort = parseSortField(sortField)) {
      plan.orderBy << resolveFormulaField(sort->field) +
                          (sort->descending ? QStringLiteral(" DESC") : QString());
    }
    for (const QString& column : definition_.order) {
      plan.orderBy << source_.quote(fileColumn(column, definition_.orderLine));
    }
    // Copied only now, once columns and groups have both added what they need.
    plan.selectSql = select_;
    buildFrame(plan, tree.get());
    return plan;
  }

 private:
  // Returns the position of a column in the select list, adding it on first use. Asking for A, B,
  // A gives 0, 1, 0, so a column that is shown and also grouped on is read once.
  int selectIndex(const QString& realName) {
    const QString quoted = source_.quote(realName);
    qsizetype i = select_.indexOf(quoted);
    if (i < 0) {
      select_ << quoted;
      i = select_.size() - 1;
    }
    return int(i);
  }

  // For names written in the report file: a failure carries the file's line. Names from the
  // selection or sort go through resolveFormulaField, which reports a position in the formula
  // instead.
  QString fileColumn(const QString& name, int line) {
    const auto real = source_.realName(name);
    if (!real) {
      throw ReportFileError(line,
                            QStringLiteral("«%1» no tiene la columna «%2»").arg(definition_.source, name));
    }
    return *real;
  }

  QString resolveFormulaField(const FieldRef& f) {
    // The report reads a single source, so a field qualified with another table is refused even if
    // the column name exists here.
    if (f.table.compare(definition_.source, Qt::CaseInsensitive) != 0) {
      throw FormulaError(f.position, QStringLiteral("el campo nombra la tabla «%1»; el informe lee «%2»")
                                         .arg(f.table, definition_.source));
    }
    const auto real = source_.realName(f.column);
    if (!real) {
      throw FormulaError(f.position,
                         QStringLiteral("«%1» no tiene la columna «%2»").arg(definition_.source, f.column));
    }
    return source_.quote(*real);
  }

  void buildColumns(ReportPlan& plan) {
    std::map<QString, int> byId;
    for (const ColumnDef& def : definition_.columns) {
      PlanColumn c;
      c.format = def.format;
      c.decimals = def.decimals;
      c.total = def.total;
      QString caption = def.caption;
      if (def.blank) {
        c.kind = PlanColumn::Kind::Blank;
      } else if (!def.multiply.isEmpty()) {
        c.kind = PlanColumn::Kind::Product;
        // Operands are indexes into the plan's columns, not the select list. They must be defined
        // earlier in the file, since an id is registered only after its column is built; at()
        // throws otherwise.
        c.left = byId.at(def.multiply[0]);
        c.right = byId.at(def.multiply[1]);
      } else {
        QString field = def.field;
        if (!def.fieldFormula.isEmpty()) {
          field = def.fallbackField;
          if (formulas_.isSet(def.fieldFormula)) {
            field = formulas_.value(def.fieldFormula)->trimmed();
            // Checked here, ahead of fileColumn, so that the message names the formula the caller
            // passed rather than a line of the report file.
            if (!source_.realName(field)) {
              throw std::invalid_argument(
                  QStringLiteral("La fórmula «%1» pide la columna «%2», que «%3» no tiene.")
                      .arg(def.fieldFormula, field, definition_.source)
                      .toStdString());
            }
          }
          // The caption shows the column name as the formula or the fallback gives it: "Precio
          // {@}" with "pvp2" reads "Precio pvp2".
          caption.replace(QStringLiteral("{@}"), field);
        }
        c.source = selectIndex(fileColumn(field, def.line));
      }
      if (!def.vatFormula.isEmpty() && formulas_.isSet(def.vatFormula)) {
        bool ok = false;
        const QString text = formulas_.value(def.vatFormula)->trimmed();
        // A decimal comma is accepted as well as a point: "21,5" parses as 21.5 and gives a factor
        // of 1.215. The text is kept as typed for the criteria line.
        const double percent = QLocale::c().toDouble(QString(text).replace(u',', u'.'), &ok);
        if (!ok || percent < 0 || percent > 1000) {
          throw std::invalid_argument(
              QStringLiteral("La fórmula «%1» no es un porcentaje.").arg(def.vatFormula).toStdString());
        }
        c.factor = 1 + percent / 100;
        vatPercent_ = text;
      }
      if (!def.id.isEmpty()) byId[def.id] = int(plan.columns.size());
      plan.columns.push_back(c);

      // One frame column is pushed per plan column, blanks included, so the same index serves both
      // lists.
      FrameColumn f;
      f.caption = caption;
      f.widthPoints = def.widthMm * kPointsPerMm;
      f.align = int(def.align);
      f.blank = def.blank;
      f.total = def.total;
      plan.frame.columns.push_back(f);
    }
  }

  void buildGroups(ReportPlan& plan) {
    for (const GroupDef& def : definition_.groups) {
      // A group whose condition does not hold leaves no trace: no key in the select list, no
      // ordering, no label.
      if (!formulas_.isTrue(def.when)) {
        continue;
      }
      PlanGroup g;
      const QString key = fileColumn(def.field, def.line);
      g.keySource = selectIndex(key);
      g.label = def.label;
      for (const QString& name : ReportDefinition::labelFields(def.label)) {
        // Columns named in the label are selected too, even if no report column shows them, so the
        // label can be filled from the row.
        g.placeholders.emplace_back(name, selectIndex(fileColumn(name, def.line)));
      }
      plan.orderBy << source_.quote(key);
      plan.groups.push_back(std::move(g));
    }
  }

  void buildFrame(ReportPlan& plan, const Node* tree) {
    ReportFrame& f = plan.frame;
    f.company = formulas_.value(QStringLiteral("NombreEmpresa")).value_or(QString()).trimmed();
    f.title = definition_.title;
    // The sort caption comes as the window's option shows it; the access-key marker is not for paper.
    QString sort = formulas_.value(QStringLiteral("ORDENADO")).value_or(QString());
    // Doubled ampersands stand for a literal one, so they are parked as \x01 while single markers
    // are removed: "&Ref && Nombre" becomes "Ref & Nombre".
    sort.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(u'&').replace(u'\x01', u'&');
    f.sortCaption = sort.trimmed();
    QString criteria = describeFormula(tree);
    if (!vatPercent_.isEmpty()) {
      criteria = (criteria.isEmpty() ? QString() : criteria + QStringLiteral(" · ")) +
                 QStringLiteral("Precios con IVA %1 %").arg(vatPercent_);
    }
    f.criteria = criteria;
    f.printedAt = plan.locale.toString(QDateTime::currentDateTime(), QStringLiteral("dd/MM/yyyy HH:mm"));
    f.footer = definition_.footer;
    const QPageSize size(definition_.paper);
    QSizeF points = size.size(QPageSize::Point);
    // The paper size comes in portrait, so landscape swaps it: 595 by 842 points becomes 842 by
    // 595.
    if (definition_.orientation == QPageLayout::Landscape) points.transpose();
    f.pageWidth = points.width();
    f.pageHeight = points.height();
    f.fontPixels = int(definition_.fontPoints);
  }

  SourceColumns source_;
  const ReportDefinition& definition_;
  const NamedFormulas& formulas_;
  QStringList select_;
  QString vatPercent_;
};

}  // namespace

// The condition's values are not in the text; whoever runs it binds where.parameters in order.
QString ReportPlan::rowsSql() const {
  QString sql =
      QStringLiteral("SELECT ") + selectSql.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + sourceSql;
  if (!where.sql.isEmpty()) sql += QStringLiteral(" WHERE ") + where.sql;
  if (!orderBy.isEmpty()) sql += QStringLiteral(" ORDER BY ") + orderBy.join(QStringLiteral(", "));
  return sql;
}

// Gives one row per combination of group keys, with the count after the keys; without groups, a
// single row with the total. With two groups it reads SELECT k1, k2, COUNT(*) … GROUP BY k1, k2
// ORDER BY k1, k2. The key order matches the start of the rows' ORDER BY, so groups come in the
// same sequence in both queries. It takes the same bound parameters as rowsSql().
QString ReportPlan::countSql() const {
  QStringList keys;
  for (const PlanGroup& g : groups) keys << selectSql[g.keySource];
  QString sql = QStringLiteral("SELECT ");
  if (!keys.isEmpty()) sql += keys.join(QStringLiteral(", ")) + QStringLiteral(", ");
  sql += QStringLiteral("COUNT(*) FROM ") + sourceSql;
  if (!where.sql.isEmpty()) sql += QStringLiteral(" WHERE ") + where.sql;
  if (!keys.isEmpty()) {
    sql += QStringLiteral(" GROUP BY ") + keys.join(QStringLiteral(", ")) + QStringLiteral(" ORDER BY ") +
           keys.join(QStringLiteral(", "));
  }
  return sql;
}

ReportPlan buildPlan(odbc::Connection& connection, const ReportDefinition& definition,
                     const NamedFormulas& formulas, const QString& selection, const QString& sortField) {
  return Builder(connection, definition, formulas).build(selection, sortField);
}

}  // namespace suite::report_runner
