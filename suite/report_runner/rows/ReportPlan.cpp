/*
 * Resolves a report definition, its named formulas, a selection and a sort field against the
 * columns the database reports, giving a ReportPlan, and writes the SQL of the two reads from that
 * plan. A Builder makes one plan: columns and groups register what they read in a shared SELECT
 * list and are bound to it by index, while sort terms and criteria phrases gather in lists of
 * their own. Names are looked up without regard to case and then used in the database's spelling.
 * Problems surface as exceptions while the plan is built, before rowsSql or countSql is called.
 * The two statements share source, condition and group order, so the counts line up with the rows.
 */
#include "ReportPlan.h"

#include <QDateTime>
#include <QSizeF>
#include <algorithm>
#include <map>
#include <optional>

#include "suite/odbc/Catalog.h"
#include "suite/odbc/Connection.h"
#include "suite/report_runner/pages/PageTexts.h"
#include "suite/report_runner/report/CriteriaText.h"
#include "suite/report_runner/report/Formula.h"
#include "suite/report_runner/report/PrintableText.h"

namespace suite::report_runner {

namespace {

// An inch is 25.4 mm and 72 points, so a 50 mm column is about 141.7 points wide.
constexpr double kPointsPerMm = 72.0 / 25.4;

// The source's columns by lower-case name, so that references match whatever case the database reports.
class SourceColumns {
 public:
  // The table is copied but the connection is kept by reference, so it must outlive this object.
  // If two columns differ only in case, the later one replaces the earlier in the map.
  SourceColumns(odbc::Connection& connection, const SourceDescription& source)
      : connection_(connection), table_(source.table) {
    for (const odbc::ColumnInfo& c : source.columns) {
      byName_[c.name.toLower()] = c;
    }
  }

  // Gives the database's own spelling, or nothing for an unknown column. Callers turn the empty
  // result into the error that suits where the name came from.
  std::optional<QString> realName(const QString& name) const {
    const auto it = byName_.find(name.toLower());
    if (it == byName_.end()) return std::nullopt;
    return it->second.name;
  }
  bool isText(const QString& realName) const {
    const auto it = byName_.find(realName.toLower());
    return it != byName_.end() && it->second.kind() == odbc::ValueKind::Text;
  }
  // Text goes into a statement as literals where the driver needs them to stream (see TextValues).
  TextValues textValues() const {
    return connection_.dbmsName() == u"SQLite" ? TextValues::SqliteLiterals : TextValues::Bound;
  }

  // Schema and table are quoted separately, so that the dot between them stays a separator and a
  // dot inside a name does not become one.
  QString quotedSource() const {
    QString sql;
    if (!table_.schema.isEmpty()) sql = connection_.quoteIdentifier(table_.schema) + u'.';
    return sql + connection_.quoteIdentifier(table_.name);
  }
  QString quote(const QString& realName) const { return connection_.quoteIdentifier(realName); }
  // Whether a text column must be read as its bytes to reach the program whole.
  bool readAsBytes(const QString& realName) const { return connection_.cutsTextAtNul() && isText(realName); }

 private:
  odbc::Connection& connection_;
  odbc::TableName table_;
  std::map<QString, odbc::ColumnInfo> byName_;
};

// Good for a single build(): the SELECT list, order expressions and phrases pile up in members and
// are not cleared. The definition and the formulas are held by reference and must live until
// build() returns.
class Builder {
 public:
  Builder(odbc::Connection& connection, const SourceDescription& source, const ReportDefinition& definition,
          const NamedFormulas& formulas)
      : source_(connection, source), definition_(definition), formulas_(formulas) {}

  // The order of the steps matters. Groups add their sort terms first, then the chosen sort field,
  // then the file's own order, so sorting happens within groups. The SELECT list is copied once
  // columns and groups have registered everything they read, and the frame comes last because it
  // uses the groups' captions, the phrases and the metrics.
  ReportPlan build(const QString& selection, const QString& sortField) {
    ReportPlan plan;
    plan.definition = definition_;
    plan.locale = QLocale(definition_.locale);
    plan.sourceSql = source_.quotedSource();
    plan.metrics = PageMetrics::forFont(int(definition_.fontPoints));
    buildColumns(plan);
    buildGroups(plan);

    const NodePtr tree = parseFormula(selection);
    // Fields named only in the condition or the sort are quoted into the SQL but do not join the
    // SELECT list, so they have no index.
    plan.where = toSql(
        tree.get(), [this](const FieldRef& f) { return resolveFormulaField(f); }, source_.textValues());
    const auto sort = parseSortField(sortField);
    if (sort) {
      addOrder(plan, orderTerms(resolveFormulaField(sort->field), sort->descending));
    }
    for (const QString& column : definition_.order) {
      // The file's order columns are ascending and come last, so they settle ties left by the
      // groups and the chosen sort.
      addOrder(plan, orderTerms(sqlColumn(fileColumn(column, definition_.orderLine)), false));
    }
    // Outermost group first and the unit last: countSql returns its key columns in this sequence.
    for (const PlanGroup& g : plan.groups) plan.countKeys.push_back(g.keySource);
    if (plan.totalUnitSource >= 0) plan.countKeys.push_back(plan.totalUnitSource);
    plan.selectSql = select_;
    plan.textAsBytes = textAsBytes_;
    buildFrame(plan, tree.get(), sort);
    return plan;
  }

 private:
  // Gives the column's place in the SELECT list, adding it on first use. A column that is printed,
  // grouped by and used as a unit is read once and all three share the index. Callers pass the
  // database's spelling, since the match is on the quoted text. The bytes mark is set only on
  // adding, so textAsBytes_ has no duplicates.
  int selectIndex(const QString& realName) {
    const QString quoted = source_.quote(realName);
    qsizetype i = select_.indexOf(quoted);
    if (i < 0) {
      select_ << quoted;
      i = select_.size() - 1;
      if (source_.readAsBytes(realName)) textAsBytes_.push_back(int(i));
    }
    return int(i);
  }

  // For names written in the report file: a missing column is reported with the file's line.
  // resolveFormulaField does the same for names in formulas, reporting a position in the formula
  // instead.
  QString fileColumn(const QString& name, int line) {
    const auto real = source_.realName(name);
    if (!real) {
      throw ReportFileError(line,
                            QStringLiteral("«%1» no tiene la columna «%2»").arg(definition_.source, name));
    }
    return *real;
  }

  SqlColumn sqlColumn(const QString& realName) const {
    return {source_.quote(realName), source_.isText(realName)};
  }

  // Text is sorted as it is compared, by its case-free form, with the exact text after it so that rows that
  // differ only in case still come in one order and a group's rows stay together.
  static QStringList orderTerms(const SqlColumn& column, bool descending) {
    // The direction goes on both terms of a text column: descending gives the case-free form DESC,
    // then the exact text DESC. Any other column gives a single term.
    const QString direction = descending ? QStringLiteral(" DESC") : QString();
    if (!column.text) return {column.sql + direction};
    return {caseFree(column.sql) + direction, column.sql + direction};
  }

  // A term whose expression is already in the order adds nothing.
  void addOrder(ReportPlan& plan, const QStringList& terms) {
    for (const QString& term : terms) {
      // The five characters of " DESC" are cut before comparing, so one expression in both
      // directions counts as the same and the first to arrive stays. A column already ordered by
      // its group is not added again by the sort field.
      const QString expression = term.endsWith(QStringLiteral(" DESC")) ? term.chopped(5) : term;
      if (!orderExpressions_.contains(expression)) {
        orderExpressions_ << expression;
        plan.orderBy << term;
      }
    }
  }

  // A formula may name only the report's own source. The table is checked before the column, so a
  // field of another table gets the error about the table.
  SqlColumn resolveFormulaField(const FieldRef& f) {
    if (f.table.compare(definition_.source, Qt::CaseInsensitive) != 0) {
      throw FormulaError(f.position, QStringLiteral("el campo nombra la tabla «%1»; el informe lee «%2»")
                                         .arg(f.table, definition_.source));
    }
    const auto real = source_.realName(f.column);
    if (!real) {
      throw FormulaError(f.position,
                         QStringLiteral("«%1» no tiene la columna «%2»").arg(definition_.source, f.column));
    }
    return sqlColumn(*real);
  }

  // Fills plan.columns and plan.frame.columns in step, one entry each per definition, blanks
  // included, so one index serves both.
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
        // Only ids of earlier columns are in the map at this point, so a product's operands always
        // precede it. An id not yet seen makes at() throw std::out_of_range.
        c.left = byId.at(def.multiply[0]);
        c.right = byId.at(def.multiply[1]);
      } else {
        QString field = def.field;
        if (!def.fieldFormula.isEmpty()) {
          field = def.fallbackField;
          // The formula's value is itself a column name. It is checked here, ahead of fileColumn,
          // so that a bad value is blamed on the formula and not on a line of the report file.
          // Without a value the fallback field is used.
          if (formulas_.isSet(def.fieldFormula)) {
            field = formulas_.value(def.fieldFormula)->trimmed();
            if (!source_.realName(field)) {
              throw std::invalid_argument(
                  QStringLiteral("La fórmula «%1» pide la columna «%2», que «%3» no tiene.")
                      .arg(def.fieldFormula, field, definition_.source)
                      .toStdString());
            }
          }
          // The criteria line names the column the formula chose: "Precio: Clase 1".
          const QString fieldCaption = captionOf(field);
          // With the caption "Precio {@}" and a field captioned "Clase 1", the column is headed
          // "Precio Clase 1" and the phrase is "Precio: Clase 1". A caption that is only "{@}"
          // leaves no name, and the phrase is the field's caption alone.
          caption.replace(QStringLiteral("{@}"), fieldCaption);
          const QString name = QString(def.caption).remove(QStringLiteral("{@}")).trimmed();
          phrases_ << (name.isEmpty() ? fieldCaption : name + QStringLiteral(": ") + fieldCaption);
        }
        c.source = selectIndex(fileColumn(field, def.line));
      }
      if (!def.unitField.isEmpty()) {
        c.unitSource = selectIndex(fileColumn(def.unitField, def.line));
        for (const UnitDef& unit : definition_.units) {
          if (unit.field.compare(def.unitField, Qt::CaseInsensitive) != 0) continue;
          for (const QString& value : unit.values) {
            // Keyed by lower-case value, so a lookup must lower-case the unit too. emplace keeps
            // the first format given for a value that appears twice.
            c.unitFormats.emplace(value.toLower(), std::pair{unit.format, unit.decimals});
          }
        }
        if (def.total) plan.totalUnitSource = c.unitSource;
      }
      double vatPercent = 0;
      if (!def.vatFormula.isEmpty() && formulas_.isSet(def.vatFormula)) {
        bool ok = false;
        const QString text = formulas_.value(def.vatFormula)->trimmed();
        // A decimal comma is accepted: "10,5" is read as 10.5 and gives a factor of 1.105. Text
        // with both marks, such as "1.234,5", becomes "1.234.5", does not parse and throws. So do
        // percentages below 0 or above 1000.
        const double percent = QLocale::c().toDouble(QString(text).replace(u',', u'.'), &ok);
        if (!ok || percent < 0 || percent > 1000) {
          throw std::invalid_argument(
              QStringLiteral("La fórmula «%1» no es un porcentaje.").arg(def.vatFormula).toStdString());
        }
        c.factor = 1 + percent / 100;
        vatPercent = percent;
      }
      // Several price columns may share one VAT formula; the criteria line mentions it once. A
      // formula without a value leaves the factor at 1 and is announced as "Sin IVA".
      if (!def.vatFormula.isEmpty() && !vatSaid_.contains(def.vatFormula, Qt::CaseInsensitive)) {
        vatSaid_ << def.vatFormula;
        phrases_ << (formulas_.isSet(def.vatFormula)
                         ? QStringLiteral("IVA incluido (%1 %)")
                               .arg(plan.locale.toString(vatPercent, 'f', QLocale::FloatingPointShortest))
                         : QStringLiteral("Sin IVA"));
      }
      // The size before the push is the index this column is about to take. Storing it only now
      // keeps a product from naming itself.
      if (!def.id.isEmpty()) byId[def.id] = int(plan.columns.size());
      plan.columns.push_back(c);

      FrameColumn f;
      f.caption = printableText(caption);
      f.widthPoints = def.widthMm * kPointsPerMm;
      f.align = int(def.align);
      f.blank = def.blank;
      f.total = def.total;
      f.numeric = def.format != CellFormat::Text;
      plan.frame.columns.push_back(f);
    }
    // A count column's counted column, once every column has its place.
    for (size_t i = 0; i < definition_.columns.size(); ++i) {
      // Unlike a product's operands, the counted column may stand after the one that counts it,
      // hence the second pass.
      const QString& counted = definition_.columns[i].counts;
      if (!counted.isEmpty()) plan.frame.columns[i].counts = byId.at(counted);
    }
    // The printed column that shows the totals' unit, for the lines of a total per unit.
    if (plan.totalUnitSource >= 0) {
      for (size_t i = 0; i < plan.columns.size(); ++i) {
        const PlanColumn& c = plan.columns[i];
        // Only a plain text column that reads the very same SELECT index qualifies, and the first
        // one wins. If the unit is not printed, unitColumn stays -1.
        if (c.kind == PlanColumn::Kind::Field && c.source == plan.totalUnitSource &&
            c.format == CellFormat::Text) {
          plan.unitColumn = int(i);
          break;
        }
      }
    }
  }

  // What the criteria line calls a column of the source.
  QString captionOf(const QString& column) const {
    const QString caption = definition_.fieldCaption(column);
    return caption.isEmpty() ? column : caption;
  }

  void buildGroups(ReportPlan& plan) {
    for (const GroupDef& def : definition_.groups) {
      // A group whose condition is not true leaves no trace: no key in the SELECT list, no sort
      // term, no caption.
      if (!formulas_.isTrue(def.when)) {
        continue;
      }
      PlanGroup g;
      const QString key = fileColumn(def.field, def.line);
      g.keySource = selectIndex(key);
      g.label = def.label;
      for (const QString& name : ReportDefinition::labelFields(def.label)) {
        const int source = selectIndex(fileColumn(name, def.line));
        g.placeholders.emplace_back(name, source);
        // The key is left out of nameSources even when the label shows it, so only the columns
        // that describe the group remain.
        if (source != g.keySource) g.nameSources.push_back(source);
      }
      // What the group is: said in the file, else the label's words before its first value ("Rubro").
      FrameGroup shown;
      shown.caption = def.caption.trimmed();
      // "Rubro {Codigo}" gives "Rubro". A label without a brace is taken whole, because left()
      // with -1 returns the full string. One that starts with a brace gives nothing, and the key
      // column's caption is used below.
      if (shown.caption.isEmpty()) shown.caption = def.label.left(def.label.indexOf(u'{')).trimmed();
      if (shown.caption.isEmpty()) shown.caption = captionOf(def.field);
      shown.caption = printableText(shown.caption);
      shown.nameCaption = printableText(def.nameCaption.trimmed());
      if (shown.nameCaption.isEmpty())
        shown.nameCaption = QStringLiteral("Nombre de ") + shown.caption.toLower();
      plan.frame.groups.push_back(shown);
      const QStringList order = orderTerms(sqlColumn(key), false);
      // Kept joined for countSql, which must group and order by exactly the terms the rows are
      // sorted by.
      g.keyOrder = order.join(QStringLiteral(", "));
      addOrder(plan, order);
      plan.groups.push_back(std::move(g));
    }
  }

  void buildFrame(ReportPlan& plan, const Node* tree, const std::optional<SortField>& sortField) {
    ReportFrame& f = plan.frame;
    f.company = printableText(formulas_.value(QStringLiteral("NombreEmpresa")).value_or(QString()).trimmed());
    f.title = printableText(definition_.title);
    // The sort caption comes as the window's option shows it; the access-key marker is not for paper.
    QString sort = formulas_.value(QStringLiteral("ORDENADO")).value_or(QString());
    // A doubled marker stands for a real ampersand, so it is parked as a control character while
    // the single ones are removed: "&Código && nombre" becomes "Código & nombre".
    sort.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(u'&').replace(u'\x01', u'&');
    sort = printableText(sort.trimmed());
    // The window's caption takes precedence; the sort field's own name is used only when that
    // caption is empty.
    if (sort.isEmpty() && sortField) {
      const QString caption = definition_.fieldCaption(sortField->field.column);
      sort = QStringLiteral("Ordenado por: ") +
             printableText(caption.isEmpty() ? sortField->field.column : caption);
    }
    if (!sort.isEmpty() && sortField && sortField->descending) sort += QStringLiteral(", descendente");
    // The grouping beside the sort: the rows' order is the groups' first.
    if (!f.groups.empty()) {
      QStringList groups;
      for (const FrameGroup& g : f.groups) groups << g.caption.toLower();
      // The last name is taken off to be joined with "y": three groups read "Agrupado por rubro,
      // marca y línea", one reads "Agrupado por rubro". takeLast needs a non-empty list, which the
      // check above ensures.
      const QString last = groups.takeLast();
      const QString grouped =
          QStringLiteral("Agrupado por ") +
          (groups.isEmpty() ? last : groups.join(QStringLiteral(", ")) + QStringLiteral(" y ") + last);
      sort = sort.isEmpty() ? grouped : sort + kPhraseSeparator.toString() + grouped;
    }
    f.sortCaption = sort;

    QStringList phrases = describeSelection(tree, definition_, plan.locale);
    phrases += phrases_;
    // Each phrase is made printable before the joined text and the wrapped lines are derived from
    // it, so both show the same characters.
    for (QString& phrase : phrases) phrase = printableText(phrase);
    f.criteria = phrases.join(kPhraseSeparator);

    // The clock is read once, so the printed time, the time kept as a value and the date in the
    // document's name agree even around midnight. printedWhen drops the seconds to match the
    // printed minute.
    const QDateTime now = QDateTime::currentDateTime();
    f.printedAt = plan.locale.toString(now, QStringLiteral("dd/MM/yyyy HH:mm"));
    f.printedWhen = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute()));
    f.documentName = documentName(definition_.title, now);
    f.footer = printableText(definition_.footer);
    const QPageSize size(definition_.paper);
    QSizeF points = size.size(QPageSize::Point);
    // The paper's size comes upright, so landscape swaps the sides: A4 goes from 595 x 842 points
    // to 842 x 595.
    if (definition_.orientation == QPageLayout::Landscape) points.transpose();
    f.pageWidth = points.width();
    f.pageHeight = points.height();
    f.fontPixels = int(definition_.fontPoints);

    // The criteria take the lines they need, up to a few, and the header grows by the lines beyond the first.
    f.criteriaLines =
        wrapPhrases(phrases, f.pageWidth - 2 * plan.metrics.margin, kMaxCriteriaLines, criteriaWidth(f));
    // The height already has room for one line, so three lines add two line heights. With no
    // criteria the size less one is -1, and the maximum with 0 keeps the header from shrinking.
    plan.metrics.headerHeight +=
        plan.metrics.criteriaLineHeight * std::max<qsizetype>(0, f.criteriaLines.size() - 1);
  }

  SourceColumns source_;
  const ReportDefinition& definition_;
  const NamedFormulas& formulas_;
  QStringList select_;
  std::vector<int> textAsBytes_;
  QStringList orderExpressions_;
  QStringList phrases_;  // what the criteria line says besides the selection: price class, VAT
  QStringList vatSaid_;
  static constexpr int kMaxCriteriaLines = 6;
};

}  // namespace

// Each refused character becomes a hyphen, so "Ventas 3/4" on 3 May 2024 gives "Ventas 3-4
// 03-05-2024". The date is written with hyphens for the same reason.
QString documentName(const QString& title, const QDateTime& when) {
  QString name = printableText(title.trimmed());
  for (QChar& c : name) {
    if (QStringView(u"\\/:*?\"<>|").contains(c)) c = u'-';
  }
  name = name.trimmed();
  if (name.isEmpty()) name = QStringLiteral("Informe");
  return name + u' ' + when.toString(QStringLiteral("dd-MM-yyyy"));
}

// source must be a valid SELECT index; it is not checked. Only the read expression changes here,
// while sorting and grouping go on using the plain column.
QString ReportPlan::readSql(int source) const {
  const QString& column = selectSql[source];
  const bool bytes = std::find(textAsBytes.begin(), textAsBytes.end(), source) != textAsBytes.end();
  return bytes ? odbc::Connection::textAsBytes(column) : column;
}

// Returns positions within countKeys, not SELECT indexes, because countSql has its own column
// list. With countKeys {4, 2} and textAsBytes {2} the result is {1}.
std::vector<int> ReportPlan::countTextAsBytes() const {
  std::vector<int> keys;
  for (size_t k = 0; k < countKeys.size(); ++k) {
    if (std::find(textAsBytes.begin(), textAsBytes.end(), countKeys[k]) != textAsBytes.end()) {
      keys.push_back(int(k));
    }
  }
  return keys;
}

// Columns are read in selectSql's order, so the source indexes in the plan are also the positions
// in each result row.
QString ReportPlan::rowsSql() const {
  QStringList read;
  for (int i = 0; i < selectSql.size(); ++i) read << readSql(i);
  QString sql =
      QStringLiteral("SELECT ") + read.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + sourceSql;
  if (!where.sql.isEmpty()) sql += QStringLiteral(" WHERE ") + where.sql;
  if (!orderBy.isEmpty()) sql += QStringLiteral(" ORDER BY ") + orderBy.join(QStringLiteral(", "));
  return sql;
}

// The keys come first and COUNT(*) last. For a numeric group key A and a unit U the statement is
// SELECT A, U, COUNT(*) ... GROUP BY A, U ORDER BY A, U. Without keys there is no GROUP BY, so one
// row comes back even when nothing matches, with a count of 0.
QString ReportPlan::countSql() const {
  // A group's key is ordered as the rows are, so that the counts come in the rows' order; any other key (the
  // unit) as it is.
  QStringList keys, terms;
  for (int key : countKeys) {
    keys << readSql(key);
    const auto group =
        std::find_if(groups.begin(), groups.end(), [key](const PlanGroup& g) { return g.keySource == key; });
    // For a text group, keyOrder holds two terms, the case-free form and the exact text. Keys that
    // differ only in case therefore stay apart in the counts, next to each other as in the rows.
    terms << (group != groups.end() ? group->keyOrder : selectSql[key]);
  }
  QString sql = QStringLiteral("SELECT ");
  if (!keys.isEmpty()) sql += keys.join(QStringLiteral(", ")) + QStringLiteral(", ");
  sql += QStringLiteral("COUNT(*) FROM ") + sourceSql;
  if (!where.sql.isEmpty()) sql += QStringLiteral(" WHERE ") + where.sql;
  if (!keys.isEmpty()) {
    // Grouped by the same terms as it is ordered, so that one index walk serves both.
    const QString order = terms.join(QStringLiteral(", "));
    sql += QStringLiteral(" GROUP BY ") + order + QStringLiteral(" ORDER BY ") + order;
  }
  return sql;
}

SourceDescription describeSource(odbc::Connection& connection, const QString& source) {
  const auto table = odbc::findTable(connection, source);
  if (!table) {
    throw ReportFileError(0, QStringLiteral("la base de datos no tiene la tabla o vista «%1»").arg(source));
  }
  return {*table, odbc::tableColumns(connection, *table)};
}

ReportPlan buildPlan(odbc::Connection& connection, const SourceDescription& source,
                     const ReportDefinition& definition, const NamedFormulas& formulas,
                     const QString& selection, const QString& sortField) {
  // A fresh Builder for each plan, so nothing gathered for one report reaches the next.
  return Builder(connection, source, definition, formulas).build(selection, sortField);
}

ReportPlan buildPlan(odbc::Connection& connection, const ReportDefinition& definition,
                     const NamedFormulas& formulas, const QString& selection, const QString& sortField) {
  // Queries the catalogue on every call; a caller that already holds the description can use the
  // other overload and skip that.
  return buildPlan(connection, describeSource(connection, definition.source), definition, formulas, selection,
                   sortField);
}

}  // namespace suite::report_runner
