#pragma once

// An XLSX file as a spreadsheet reads it, through a reader of its own (Python's zipfile and XML parser): each
// cell's type and value by sheet, row and column.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <map>
#include <utility>

namespace runner_test {

struct SheetCell {
  QString type;  // n: a number, s: a text, f: a formula, b, e
  QString value;
};

struct Workbook {
  bool read = false;
  QString error;
  // By sheet (from 1), then row (from 1) and column (from 0).
  std::map<int, std::map<int, std::map<int, SheetCell>>> sheets;
  std::map<int, QString> autofilters;  // by sheet: the range ("A8:F40")

  const SheetCell* cell(int sheet, int row, int column) const {
    const auto s = sheets.find(sheet);
    if (s == sheets.end()) return nullptr;
    const auto r = s->second.find(row);
    if (r == s->second.end()) return nullptr;
    const auto c = r->second.find(column);
    return c == r->second.end() ? nullptr : &c->second;
  }
  // The first row of a sheet whose first cell is that text; 0 for none.
  int rowStarting(int sheet, const QString& text) const {
    for (const auto& [row, cells] : sheets.at(sheet)) {
      const auto c = cells.find(0);
      if (c != cells.end() && c->second.value == text) return row;
    }
    return 0;
  }
};

inline Workbook readWorkbook(const QString& path) {
  Workbook book;
  QProcess p;
  p.start(QStringLiteral("python3"), {QStringLiteral(DALVEMO_SOURCE_DIR "/tests/runner/read_xlsx.py"), path});
  if (!p.waitForFinished(120000) || p.exitCode() != 0) {
    book.error = QString::fromUtf8(p.readAllStandardError());
    return book;
  }
  const QString out = QString::fromUtf8(p.readAllStandardOutput());
  for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts)) {
    const QStringList f = line.split(u'\t');
    if (f.size() != 4) continue;
    // "B12": the letters are the column, the digits the row.
    const QString& ref = f[1];
    if (ref == QStringLiteral("!autofilter")) {
      book.autofilters[f[0].toInt()] = f[3];
      continue;
    }
    int column = 0;
    qsizetype i = 0;
    for (; i < ref.size() && ref[i].isLetter(); ++i) column = column * 26 + (ref[i].unicode() - 'A' + 1);
    QString value = f[3];
    value.replace(QStringLiteral("\\n"), QStringLiteral("\n"))
        .replace(QStringLiteral("\\t"), QStringLiteral("\t"))
        .replace(QStringLiteral("\\r"), QStringLiteral("\r"))
        .replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    book.sheets[f[0].toInt()][ref.mid(i).toInt()][column - 1] = {f[2], value};
  }
  book.read = true;
  return book;
}

}  // namespace runner_test
