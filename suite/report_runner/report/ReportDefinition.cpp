/*
 * Reads the text of a report definition into a ReportDefinition and checks that its parts fit
 * together. load hands the file's text to parse, which remembers the current section and passes
 * each key and value to that section's reader. Readers of repeatable sections fill the last
 * element of their list, which the section heading has just appended. They check one value at a
 * time; validate runs once at the end, because its rules span several keys or sections. The first
 * fault throws ReportFileError and ends the reading.
 */
#include "ReportDefinition.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <map>

namespace suite::report_runner {

namespace {

double readNumber(const QString& value, int line, const QString& key) {
  bool ok = false;
  const double number = value.toDouble(&ok);
  if (!ok || !(number > 0 && number <= 1000)) {  // written so that NaN is refused too
    throw ReportFileError(line, QStringLiteral("«%1» debe ser un número positivo").arg(key));
  }
  return number;
}

bool readYesNo(const QString& value, int line, const QString& key) {
  if (value.compare(u"yes", Qt::CaseInsensitive) == 0) return true;
  if (value.compare(u"no", Qt::CaseInsensitive) == 0) return false;
  throw ReportFileError(line, QStringLiteral("«%1» debe ser yes o no").arg(key));
}

// Shared by columns and units. "decimal 3" splits into the kind and its count, and a bare
// "decimal" means 2; an empty value has no first part and ends in the error about the kind.
void readFormat(const QString& value, int line, CellFormat& format, int& decimals) {
  const QStringList parts = value.split(u' ', Qt::SkipEmptyParts);
  const QString kind = parts.value(0);
  if (kind == u"text")
    format = CellFormat::Text;
  else if (kind == u"integer")
    format = CellFormat::Integer;
  else if (kind == u"decimal")
    format = CellFormat::Decimal;
  else
    throw ReportFileError(line, QStringLiteral("«format» es text, integer o decimal N"));
  // Without this reset a unit set to integer would keep the 2 decimals that UnitDef starts with.
  decimals = 0;
  if (format == CellFormat::Decimal) {
    bool ok = false;
    decimals = parts.value(1, QStringLiteral("2")).toInt(&ok);
    if (!ok || decimals < 0 || decimals > 6) {
      throw ReportFileError(line, QStringLiteral("los decimales van de 0 a 6"));
    }
  }
}

void readColumnKey(ColumnDef& c, const QString& key, const QString& value, int line) {
  if (key == u"id") {
    c.id = value;
  } else if (key == u"caption") {
    c.caption = value;
  } else if (key == u"field") {
    // "field = @ Precio" stores "Precio" as the formula's name; a bare "@" leaves both members
    // empty, which validate counts as no field.
    if (value.startsWith(u'@')) {
      c.fieldFormula = value.mid(1).trimmed();
    } else {
      c.field = value;
    }
  } else if (key == u"fallback") {
    c.fallbackField = value;
  } else if (key == u"multiply") {
    c.multiply = value.split(u' ', Qt::SkipEmptyParts);
    // Only the number of ids is checked here; whether they name earlier numeric columns waits for
    // validate, which sees the columns in order.
    if (c.multiply.size() != 2) {
      throw ReportFileError(line, QStringLiteral("«multiply» nombra dos columnas"));
    }
  } else if (key == u"vat") {
    c.vatFormula = value;
  } else if (key == u"blank") {
    c.blank = readYesNo(value, line, key);
  } else if (key == u"counts") {
    c.counts = value;
  } else if (key == u"total") {
    c.total = readYesNo(value, line, key);
  } else if (key == u"width") {
    c.widthMm = readNumber(value, line, key);
  } else if (key == u"align") {
    if (value == u"left")
      c.align = Qt::AlignLeft;
    else if (value == u"right")
      c.align = Qt::AlignRight;
    else if (value == u"center")
      c.align = Qt::AlignHCenter;
    else
      throw ReportFileError(line, QStringLiteral("«align» es left, right o center"));
  } else if (key == u"format") {
    readFormat(value, line, c.format, c.decimals);
  } else if (key == u"unit") {
    c.unitField = value;
  } else {
    throw ReportFileError(line, QStringLiteral("clave desconocida «%1» en [column]").arg(key));
  }
}

void readGroupKey(GroupDef& g, const QString& key, const QString& value, int line) {
  if (key == u"when")
    g.when = value;
  else if (key == u"field")
    g.field = value;
  else if (key == u"label")
    g.label = value;
  else if (key == u"caption")
    g.caption = value;
  else if (key == u"name")
    g.nameCaption = value;
  else
    throw ReportFileError(line, QStringLiteral("clave desconocida «%1» en [group]").arg(key));
}

void readUnitKey(UnitDef& u, const QString& key, const QString& value, int line) {
  if (key == u"field") {
    u.field = value;
  } else if (key == u"values") {
    // A second "values" line replaces the first instead of adding to it.
    u.values.clear();
    for (const QString& unit : value.split(u',', Qt::SkipEmptyParts)) {
      // SkipEmptyParts drops only pieces without any character, so the blank piece in "un, , kg"
      // has to be caught after trimming.
      if (!unit.trimmed().isEmpty()) u.values << unit.trimmed();
    }
  } else if (key == u"format") {
    readFormat(value, line, u.format, u.decimals);
    // readFormat also serves columns, where text is allowed, so a unit refuses it here.
    if (u.format == CellFormat::Text) {
      throw ReportFileError(line, QStringLiteral("el formato de una unidad es integer o decimal N"));
    }
  } else {
    throw ReportFileError(line, QStringLiteral("clave desconocida «%1» en [unit]").arg(key));
  }
}

// Here "yes" and "no" are keys that hold free wording, not switches, so readYesNo has no part in
// them.
void readFieldKey(FieldDef& f, const QString& key, const QString& value, int line) {
  if (key == u"name")
    f.name = value;
  else if (key == u"caption")
    f.caption = value;
  else if (key == u"yes")
    f.yes = value;
  else if (key == u"no")
    f.no = value;
  else
    throw ReportFileError(line, QStringLiteral("clave desconocida «%1» en [field]").arg(key));
}

void readReportKey(ReportDefinition& r, const QString& key, const QString& value, int line) {
  if (key == u"title") {
    r.title = value;
  } else if (key == u"source") {
    r.source = value;
  } else if (key == u"empty") {
    r.emptyText = value;
  } else if (key == u"footer") {
    r.footer = value;
  } else if (key == u"total") {
    r.totalLabel = value;
  } else if (key == u"locale") {
    r.locale = value;
  } else if (key == u"order") {
    r.order = value.split(u' ', Qt::SkipEmptyParts);
    // Neither this reader nor validate checks the order names against anything, so the line is
    // kept with them as the only record of where they stood.
    r.orderLine = line;
  } else if (key == u"font") {
    r.fontPoints = readNumber(value, line, key);
  } else if (key == u"paper") {
    // Built once, on first use. The names match exactly, so "a4" is refused.
    static const std::map<QString, QPageSize::PageSizeId> sizes = {
        {QStringLiteral("A4"), QPageSize::A4},
        {QStringLiteral("A3"), QPageSize::A3},
        {QStringLiteral("Letter"), QPageSize::Letter},
        {QStringLiteral("Legal"), QPageSize::Legal}};
    const auto it = sizes.find(value);
    if (it == sizes.end()) {
      throw ReportFileError(line, QStringLiteral("«paper» es A4, A3, Letter o Legal"));
    }
    r.paper = it->second;
  } else if (key == u"orientation") {
    if (value == u"portrait")
      r.orientation = QPageLayout::Portrait;
    else if (value == u"landscape")
      r.orientation = QPageLayout::Landscape;
    else
      throw ReportFileError(line, QStringLiteral("«orientation» es portrait o landscape"));
  } else {
    throw ReportFileError(line, QStringLiteral("clave desconocida «%1» en [report]").arg(key));
  }
}

void validate(const ReportDefinition& r) {
  if (r.source.isEmpty()) {
    throw ReportFileError(0, QStringLiteral("falta «source» en [report]"));
  }
  if (r.columns.empty()) {
    throw ReportFileError(0, QStringLiteral("el informe no tiene columnas"));
  }
  QStringList ids;  // of the numeric columns before the current one: what `multiply` may name
  for (const ColumnDef& c : r.columns) {
    // A fixed field and a formula field count as the same kind. A column with "field" and "blank =
    // yes" adds up to 2 and one with neither to 0, and both are refused.
    const int kinds =
        int(!c.field.isEmpty() || !c.fieldFormula.isEmpty()) + int(!c.multiply.isEmpty()) + int(c.blank);
    if (kinds != 1) {
      throw ReportFileError(c.line,
                            QStringLiteral("una columna lleva exactamente uno de field, multiply o blank"));
    }
    if (!c.fieldFormula.isEmpty() && c.fallbackField.isEmpty()) {
      throw ReportFileError(c.line, QStringLiteral("«field = @fórmula» necesita «fallback»"));
    }
    // The column's own id joins the list only at the end of this loop, so a column can't multiply
    // itself and products can't form a cycle. With "cant" and "precio" declared first, "multiply =
    // cant precio" passes; placed between the two, it fails on "precio".
    for (const QString& id : c.multiply) {
      if (!ids.contains(id)) {
        throw ReportFileError(
            c.line,
            QStringLiteral("«multiply» nombra «%1», que no es una columna numérica anterior").arg(id));
      }
    }
    // Text is the default format, so a totalled, multiplied or VAT column that leaves out "format"
    // ends here.
    if ((c.total || !c.multiply.isEmpty() || !c.vatFormula.isEmpty()) && c.format == CellFormat::Text) {
      throw ReportFileError(c.line,
                            QStringLiteral("una columna numérica necesita «format» integer o decimal"));
    }
    if (!c.id.isEmpty() && c.format != CellFormat::Text) {
      ids << c.id;
    }
  }
  // A separate pass, because "counts" may name a column that comes later, unlike "multiply".
  for (const ColumnDef& c : r.columns) {
    if (c.counts.isEmpty()) continue;
    const bool named = std::any_of(r.columns.begin(), r.columns.end(), [&](const ColumnDef& other) {
      return other.id == c.counts && other.format != CellFormat::Text;
    });
    if (!c.blank || !named) {
      throw ReportFileError(c.line,
                            QStringLiteral("«counts» va en una columna blank y nombra una columna numérica"));
    }
  }
  for (const GroupDef& g : r.groups) {
    if (g.field.isEmpty() || g.when.isEmpty()) {
      throw ReportFileError(g.line, QStringLiteral("un grupo lleva «field» y «when»"));
    }
  }
  // The lines of a total per unit hold every totalled column that counts in units, so they all count in the
  // same ones.
  QString totalUnit;
  for (const ColumnDef& c : r.columns) {
    if (c.unitField.isEmpty()) continue;
    if (c.format == CellFormat::Text) {
      throw ReportFileError(c.line,
                            QStringLiteral("una columna con «unit» necesita «format» integer o decimal"));
    }
    // Columns that aren't totalled may count in different units; only totalled ones are compared.
    // Units "Unidad" and "UNIDAD" agree, while "Unidad" and "Bulto" throw.
    if (!c.total) continue;
    if (!totalUnit.isEmpty() && totalUnit.compare(c.unitField, Qt::CaseInsensitive) != 0) {
      throw ReportFileError(c.line, QStringLiteral("las columnas sumadas cuentan todas en la misma «unit»"));
    }
    totalUnit = c.unitField;
  }
  for (const UnitDef& u : r.units) {
    if (u.field.isEmpty() || u.values.isEmpty()) {
      throw ReportFileError(u.line, QStringLiteral("una unidad lleva «field» y «values»"));
    }
    // The check for an empty field has to come first: an empty unit field would match every column
    // that has no unit.
    const bool used = std::any_of(r.columns.begin(), r.columns.end(), [&](const ColumnDef& c) {
      return c.unitField.compare(u.field, Qt::CaseInsensitive) == 0;
    });
    if (!used) {
      throw ReportFileError(u.line, QStringLiteral("ninguna columna cuenta en la unidad «%1»").arg(u.field));
    }
  }
  for (const FieldDef& f : r.fields) {
    if (f.name.isEmpty()) {
      throw ReportFileError(f.line, QStringLiteral("falta «name» en [field]"));
    }
  }
}

}  // namespace

ReportDefinition ReportDefinition::parse(const QString& text) {
  ReportDefinition report;
  enum class Section { None, Report, Column, Group, Unit, Field } section = Section::None;
  const QStringList lines = text.split(u'\n');
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const int line = int(i + 1);
    const QString content = lines[i].trimmed();
    // A "#" starts a comment only at the beginning of a line; in "title = A # B" it stays in the
    // value. Trimming also removes the carriage return of a Windows line end.
    if (content.isEmpty() || content.startsWith(u'#')) {
      continue;
    }
    if (content.startsWith(u'[')) {
      if (content == u"[report]") {
        section = Section::Report;
      } else if (content == u"[column]") {
        section = Section::Column;
        // Each [column] heading starts a new element, whereas a repeated [report] goes on filling
        // the same definition.
        report.columns.push_back(ColumnDef{});
        report.columns.back().line = line;
      } else if (content == u"[group]") {
        section = Section::Group;
        report.groups.push_back(GroupDef{});
        report.groups.back().line = line;
      } else if (content == u"[unit]") {
        section = Section::Unit;
        report.units.push_back(UnitDef{});
        report.units.back().line = line;
      } else if (content == u"[field]") {
        section = Section::Field;
        report.fields.push_back(FieldDef{});
        report.fields.back().line = line;
      } else {
        throw ReportFileError(line, QStringLiteral("sección desconocida %1").arg(content));
      }
      continue;
    }
    // The first "=" splits the line, so later ones stay in the value. Position 0 means an empty
    // key and is refused along with a missing "=".
    const qsizetype equals = content.indexOf(u'=');
    if (equals <= 0) {
      throw ReportFileError(line, QStringLiteral("se esperaba «clave = valor»"));
    }
    const QString key = content.left(equals).trimmed();
    const QString value = content.mid(equals + 1).trimmed();
    // The back() calls are valid because a heading sets the section and appends its element
    // together.
    switch (section) {
      case Section::None:
        throw ReportFileError(line, QStringLiteral("clave fuera de una sección"));
      case Section::Report:
        readReportKey(report, key, value, line);
        break;
      case Section::Column:
        readColumnKey(report.columns.back(), key, value, line);
        break;
      case Section::Group:
        readGroupKey(report.groups.back(), key, value, line);
        break;
      case Section::Unit:
        readUnitKey(report.units.back(), key, value, line);
        break;
      case Section::Field:
        readFieldKey(report.fields.back(), key, value, line);
        break;
    }
  }
  // Has to wait for the last line, since sections may come in any order and a [unit] may stand
  // before the column that uses it.
  validate(report);
  return report;
}

ReportDefinition ReportDefinition::load(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw ReportFileError(0, QStringLiteral("no se puede abrir: %1").arg(file.errorString()));
  }
  return parse(QString::fromUtf8(file.readAll()));
}

// "{Rubro} - { Nombre }" gives "Rubro" and "Nombre", in order of appearance and with repeats kept.
// Empty braces match nothing.
QStringList ReportDefinition::labelFields(const QString& label) {
  static const QRegularExpression placeholder(QStringLiteral("\\{([^{}]+)\\}"));
  QStringList fields;
  for (auto it = placeholder.globalMatch(label); it.hasNext();) {
    fields << it.next().captured(1).trimmed();
  }
  return fields;
}

// The pointer leads into the fields vector, so it holds only while that vector is unchanged. Of
// several entries with the same name the first wins.
const FieldDef* ReportDefinition::field(const QString& column) const {
  for (const FieldDef& f : fields) {
    if (f.name.compare(column, Qt::CaseInsensitive) == 0) return &f;
  }
  return nullptr;
}

// A [field] without a caption falls through to the columns. Two captioned columns that show the
// same field leave no single answer, so the result is empty.
QString ReportDefinition::fieldCaption(const QString& column) const {
  if (const FieldDef* f = field(column); f && !f->caption.isEmpty()) return f->caption;
  QString caption;
  int shown = 0;
  for (const ColumnDef& c : columns) {
    if (c.field.compare(column, Qt::CaseInsensitive) == 0 && !c.caption.isEmpty()) {
      caption = c.caption;
      ++shown;
    }
  }
  return shown == 1 ? caption : QString();
}

}  // namespace suite::report_runner
