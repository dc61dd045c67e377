#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryDir>
#include <functional>

#include "RecordingSubmitter.h"
#include "RunnerTestSupport.h"
#include "Workbook.h"
#include "suite/jobs/CancelToken.h"
#include "suite/report_runner/output/ReportExport.h"
#include "suite/report_runner/pages/PageStore.h"
#include "support/TempLeftovers.h"

using namespace suite::report_runner;
using runner_test::readWorkbook;
using runner_test::RecordingSubmitter;

namespace {

// Records of an RFC 4180 text.
std::vector<QStringList> readCsv(const QString& text) {
  // Walks the text once with a single flag for being inside quotes. A record is added only when
  // its CR LF is met, so a last record without one is missing from the result and the count checks
  // notice it.
  std::vector<QStringList> records;
  QStringList record;
  QString field;
  bool quoted = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (quoted) {
      // Within quotes a doubled quote is one character of data, so "a""b" reads as a"b. The extra
      // step of i skips the second quote, which would otherwise close the field.
      if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
        field += u'"';
        ++i;
      } else if (c == u'"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == u'"' && field.isEmpty()) {
      // Quoting starts only while the field is empty; a quote further on in an unquoted field is
      // kept as text.
      quoted = true;
    } else if (c == u',') {
      record << field;
      field.clear();
    } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      // Only CR LF outside quotes ends a record. A lone CR or LF falls through to the last branch
      // and stays in the field, which lets the tests see a line break that was written without
      // quotes.
      record << field;
      field.clear();
      records.push_back(record);
      record.clear();
      ++i;
    } else {
      field += c;
    }
  }
  return records;
}

// Leaves the kind at Line's default, which the tests use for article rows.
Line row(QStringList cells) {
  Line l;
  l.cells = std::move(cells);
  return l;
}

Line labelled(LineKind kind, const QString& label, QStringList cells = {}) {
  Line l;
  l.kind = kind;
  l.label = label;
  l.cells = std::move(cells);
  return l;
}

// A report of two pages by hand: a group that goes on over the break, with its subtotal and the total.
struct HandMadeReport {
  PageStore store;
  ReportFrame frame;
  PageMetrics metrics;

  // Either page may be empty, yet both are appended and the total stays at 2, so tests that need
  // one row pass {} for the second page.
  HandMadeReport(const std::vector<Line>& firstPage, const std::vector<Line>& secondPage) {
    frame.company = QStringLiteral("Ferretería Los Andes S.A.");
    frame.title = QStringLiteral("Inventario valorizado");
    frame.printedAt = QStringLiteral("03/05/2024 10:22");
    frame.sortCaption = QStringLiteral("Ordenado por: Código");
    frame.criteriaLines = {QStringLiteral("Artículos: desde ALM0000100 hasta ALM0000200 · Sin suspendidos")};
    auto column = [](const char* caption, double width, bool numeric) {
      FrameColumn c;
      c.caption = QString::fromUtf8(caption);
      c.widthPoints = width;
      // One flag sets both properties, so Cantidad and Importe are figures with totals while the
      // first two columns are plain text.
      c.numeric = c.total = numeric;
      return c;
    };
    frame.columns = {column("Código", 74, false), column("Descripción", 176, false),
                     column("Cantidad", 68, true), column("Importe", 94, true)};
    Page one{1, firstPage}, two{2, secondPage};
    store.append(one);
    store.append(two);
    frame.totalPages = 2;
  }
  // The 2 has to match the number of pages appended in the constructor. With es_AR a dot groups
  // thousands and a comma marks decimals, which the expected figures rely on.
  StoredReport stored() const { return {store, 2, frame, metrics, QLocale(QStringLiteral("es_AR"))}; }
};

// A file that cannot be opened gives an empty array, so in readCsvText it shows up as a missing
// byte order mark.
QByteArray readBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The text after its byte order mark.
QString readCsvText(const QString& path) {
  const QByteArray bytes = readBytes(path);
  // EXPECT and not ASSERT, because ASSERT returns without a value and so works only in void
  // functions.
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << "a byte order mark, for the accents";
  return QString::fromUtf8(bytes.mid(3));
}

// What a spreadsheet would run as a formula is written so that it is not; figures with their sign stay
// figures; the rest is quoted as RFC 4180 says.
TEST(CsvExport, CellsThatASpreadsheetWouldRunAsFormulasAreWrittenAsText) {
  struct Case {
    const char* tag;
    const char* description;  // the text column
    const char* quantity;     // a figure column
    const char* descriptionRead;
    const char* quantityRead;
  };
  // A text starting with =, +, -, @, a tab or a carriage return gets an apostrophe in front; one
  // starting with a blank does not. In a figure column the value is first read as a number:
  // -1.234,50 becomes -1234.50 and keeps its sign bare, but =2*3 is no number and is marked like a
  // text. The dot in 12.345 groups thousands, so it reads 12345.
  const Case cases[] = {
      {"equals", "=1+1", "2", "'=1+1", "2"},
      {"plus", "+54 11 5555-0000", "1", "'+54 11 5555-0000", "1"},
      {"minusThatIsNoNumber", "-2+3", "1", "'-2+3", "1"},
      {"at", "@SUMA(A1:A9)", "1", "'@SUMA(A1:A9)", "1"},
      {"tab", "\tcmd", "1", "'\tcmd", "1"},
      {"carriageReturn", "\r=1", "1", "'\r=1", "1"},
      {"hyperlinkWithQuotesAndSemicolons", "=HIPERVINCULO(\"http://x\";\"y\")", "1",
       "'=HIPERVINCULO(\"http://x\";\"y\")", "1"},
      {"formulaInAFigureColumn", "Tornillo", "=2*3", "Tornillo", "'=2*3"},
      {"negativeFigureStaysAFigureReadInAnyLocale", "Arandela", "-1.234,50", "Arandela", "-1234.50"},
      {"negativeWholeFigure", "Tuerca", "-5", "Tuerca", "-5"},
      {"quotesAndComma", "Caño 1\", largo", "1", "Caño 1\", largo", "1"},
      {"thousandsOfAFigure", "Bulón", "12.345", "Bulón", "12345"},
      {"lineBreak", "Primera\nsegunda", "1", "Primera\nsegunda", "1"},
      {"spaceBeforeEquals", " =1", "1", " =1", "1"},
      {"accents", "Ñandú pintado", "1", "Ñandú pintado", "1"},
  };
  std::vector<Line> lines;
  for (const Case& c : cases) {
    lines.push_back(row({QString::fromUtf8(c.tag), QString::fromUtf8(c.description),
                         QString::fromUtf8(c.quantity), QStringLiteral("0,00")}));
  }
  // The last row stands on the second page, so the test also shows that a page break adds no
  // record.
  HandMadeReport report(lines, {row({QStringLiteral("last"), QStringLiteral("x"), QStringLiteral("1"), {}})});
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("r.csv"));
  exportCsv(report.stored(), path);

  const QString text = readCsvText(path);
  const std::vector<QStringList> records = readCsv(text);
  // The two extra records are the captions and the row of the second page. Stopping here on a
  // mismatch keeps the indexing below within range.
  ASSERT_EQ(records.size(), std::size(cases) + 2);
  EXPECT_EQ(records[0], (QStringList{QStringLiteral("Código"), QStringLiteral("Descripción"),
                                     QStringLiteral("Cantidad"), QStringLiteral("Importe")}));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const QStringList& r = records[i + 1];
    ASSERT_EQ(r.size(), 4) << c.tag;
    EXPECT_EQ(r[1], QString::fromUtf8(c.descriptionRead)) << c.tag;
    EXPECT_EQ(r[2], QString::fromUtf8(c.quantityRead)) << c.tag;
  }
  EXPECT_EQ(records.back(),
            (QStringList{QStringLiteral("last"), QStringLiteral("x"), QStringLiteral("1"), {}}))
      << "every record has a field for every column";
  // Looked for in the raw text, because readCsv has already undone the quoting in its records. The
  // apostrophe belongs inside the quotes, as part of the field.
  EXPECT_TRUE(text.contains(QStringLiteral("\"'=HIPERVINCULO(\"\"http://x\"\";\"\"y\"\")\"")))
      << "quoted, with its quotes doubled";
}

// Figures as numbers with their decimals' format, texts (formulas among them) as texts, the page's
// "(continuación)" header once, the subtotal and the total as rows with their figures, the report's header
// on top.
TEST(XlsxExport, WritesFiguresAsNumbersTextsAsTextsAndTotalsAsRows) {
  // The group header opens the first page and comes back at the top of the second with
  // "(continuación)", as it does when a group runs over a page break.
  const std::vector<Line> first = {
      labelled(LineKind::GroupHeader, QStringLiteral("Rubro: Bulonería")),
      row({QStringLiteral("ALM0000100"), QStringLiteral("=1+1"), QStringLiteral("-5"),
           QStringLiteral("1.948,41")}),
      row({QStringLiteral("ALM0000101"), QStringLiteral("Arandela \"plana\""), QStringLiteral("2,500"),
           QStringLiteral("10,00")}),
  };
  // The blank after \x01 matters: a hex escape takes as many hex digits as follow, so a letter
  // such as c directly after it would become part of the character.
  const std::vector<Line> second = {
      labelled(LineKind::GroupHeader, QStringLiteral("Rubro: Bulonería (continuación)")),
      row({QStringLiteral("ALM0000102"), QStringLiteral("Control \x01 char"), QStringLiteral("1.000"), {}}),
      labelled(LineKind::GroupFooter, QStringLiteral("Subtotal Rubro: Bulonería: 3 artículos"),
               {{}, {}, QStringLiteral("-1,500"), QStringLiteral("1.958,41")}),
      labelled(LineKind::Total, QStringLiteral("Total general: 3 artículos"),
               {{}, {}, QStringLiteral("-1,500"), QStringLiteral("1.958,41")}),
  };
  HandMadeReport report(first, second);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("r.xlsx"));
  exportXlsx(report.stored(), path);

  const runner_test::Workbook book = readWorkbook(path);
  ASSERT_TRUE(book.read) << qPrintable(book.error);
  ASSERT_EQ(book.sheets.size(), 1u);
  EXPECT_EQ(book.cell(1, 1, 0)->value, report.frame.company);
  EXPECT_EQ(book.cell(1, 2, 0)->value, report.frame.title);
  EXPECT_GT(book.rowStarting(1, report.frame.criteriaLines[0]), 0) << "the criteria on top";
  // The rows below are counted from the captions, so the lines above them can grow or shrink
  // without changing the table of expected cells.
  const int header = book.rowStarting(1, QStringLiteral("Código"));
  ASSERT_GT(header, 0);
  EXPECT_EQ(book.cell(1, header, 3)->value, QStringLiteral("Importe"));

  struct Expected {
    int row;  // below the header
    int column;
    const char* type;
    const char* value;
  };
  // Row 1 is the group header, rows 2 and 3 are the first page's articles, and row 4 is already
  // the third article because the repeated header is dropped. Rows 5 and 6 are the subtotal and
  // the total. Figures are stored without the locale's marks: 1.948,41 becomes 1948.41, 2,500
  // becomes 2.5 and 1.000 becomes 1000.
  const Expected expected[] = {
      {1, 0, "s", "Rubro: Bulonería"},
      {2, 0, "s", "ALM0000100"},
      {2, 1, "s", "=1+1"},  // a text, never a formula
      {2, 2, "n", "-5"},
      {2, 3, "n", "1948.41"},
      {3, 1, "s", "Arandela \"plana\""},
      {3, 2, "n", "2.5"},
      {4, 0, "s", "ALM0000102"},  // the repeated group header is not a row
      {4, 2, "n", "1000"},
      {5, 0, "s", "Subtotal Rubro: Bulonería: 3 artículos"},
      {5, 2, "n", "-1.5"},
      {5, 3, "n", "1958.41"},
      {6, 0, "s", "Total general: 3 artículos"},
      {6, 3, "n", "1958.41"},
  };
  for (const Expected& e : expected) {
    const runner_test::SheetCell* c = book.cell(1, header + e.row, e.column);
    // A cell that was not written comes back as a null pointer, so the test must stop before
    // reading its type.
    ASSERT_NE(c, nullptr) << e.row << "/" << e.column;
    EXPECT_EQ(c->type, QString::fromUtf8(e.type)) << e.value;
    // Compared by value, since the same number can be written in several ways, such as 2.5 and
    // 2.500.
    if (c->type == u'n') {
      EXPECT_DOUBLE_EQ(c->value.toDouble(), QString::fromUtf8(e.value).toDouble());
    } else {
      EXPECT_EQ(c->value, QString::fromUtf8(e.value));
    }
  }
  EXPECT_EQ(book.cell(1, header + 7, 0), nullptr) << "nothing after the total";
  // XML 1.0 does not allow U+0001, so the character cannot stand in the sheet as it is. Only the
  // text around it is checked, not what takes its place.
  EXPECT_TRUE(book.cell(1, header + 4, 1)->value.contains(QStringLiteral("Control")))
      << "a control character reads";
}

// A control sheet grouped by category: the code and name of each row's category as columns of their own in
// both files, the CSV rectangular and without the groups' lines, the workbook with a filter on its header,
// its date a date, and the count column followed by its difference with the book's figure.
TEST(Exports, EveryRowCarriesItsGroupAndTheControlSheetItsDifference) {
  auto header = [](const QString& label, const QString& code, const QString& name) {
    Line l = labelled(LineKind::GroupHeader, label);
    l.key = QStringList{code, name};
    return l;
  };
  const std::vector<Line> first = {
      header(QStringLiteral("Rubro BEBI - Bebidas"), QStringLiteral("BEBI"), QStringLiteral("Bebidas")),
      row({QStringLiteral("BEB0000001"), QStringLiteral("Agua"), QStringLiteral("12"), {}}),
  };
  const std::vector<Line> second = {
      header(QStringLiteral("Rubro BEBI - Bebidas (continuación)"), QStringLiteral("BEBI"),
             QStringLiteral("Bebidas")),
      row({QStringLiteral("BEB0000002"), QStringLiteral("Soda"), QStringLiteral("2,500"), {}}),
      labelled(LineKind::GroupFooter, QStringLiteral("Subtotal Rubro BEBI - Bebidas: 2 artículos"),
               {{}, {}, QStringLiteral("14,500"), {}}),
      header(QStringLiteral("Rubro ELEC - Eléctricos"), QStringLiteral("ELEC"), QStringLiteral("Eléctricos")),
      row({QStringLiteral("ELE0000001"), QStringLiteral("Cable, 2 mm"), QStringLiteral("3"), {}}),
      labelled(LineKind::GroupFooter, QStringLiteral("Subtotal Rubro ELEC - Eléctricos: 1 artículo"),
               {{}, {}, QStringLiteral("3"), {}}),
      labelled(LineKind::Total, QStringLiteral("Total de la planilla: 3 artículos"),
               {{}, {}, QStringLiteral("17,500"), {}}),
  };
  HandMadeReport report(first, second);
  report.frame.printedWhen = QDateTime(QDate(2024, 5, 3), QTime(10, 22));
  report.frame.groups = {{QStringLiteral("Rubro"), QStringLiteral("Nombre del rubro")}};
  report.frame.columns[2].caption = QStringLiteral("Stock");
  report.frame.columns[3].caption = QStringLiteral("Contado");
  report.frame.columns[3].numeric = report.frame.columns[3].total = false;
  report.frame.columns[3].blank = true;
  report.frame.columns[3].counts = 2;
  QTemporaryDir dir;

  const QString csv = dir.filePath(QStringLiteral("r.csv"));
  exportCsv(report.stored(), csv);
  const std::vector<QStringList> records = readCsv(readCsvText(csv));
  QStringList read;
  for (const QStringList& r : records) read << r.join(u'|');
  EXPECT_EQ(read.join(u'\n').toStdString(),
            "Rubro|Nombre del rubro|Código|Descripción|Stock|Contado\n"
            "BEBI|Bebidas|BEB0000001|Agua|12|\n"
            "BEBI|Bebidas|BEB0000002|Soda|2.500|\n"
            "ELEC|Eléctricos|ELE0000001|Cable, 2 mm|3|")
      << "rows only, every one with its group";

  const QString xlsx = dir.filePath(QStringLiteral("r.xlsx"));
  exportXlsx(report.stored(), xlsx);
  const runner_test::Workbook book = readWorkbook(xlsx);
  ASSERT_TRUE(book.read) << qPrintable(book.error);
  const runner_test::SheetCell* date = book.cell(1, 3, 0);
  ASSERT_NE(date, nullptr);
  EXPECT_EQ(date->type, QStringLiteral("d"));
  EXPECT_NEAR(date->value.toDouble(), 45415 + (10 * 60 + 22) / 1440.0, 1e-6) << "3 May 2024 10:22";
  const int top = book.rowStarting(1, QStringLiteral("Rubro"));
  ASSERT_GT(top, 0);
  QStringList captions;
  for (int c = 0; c < 7; ++c) captions << (book.cell(1, top, c) ? book.cell(1, top, c)->value : QString());
  EXPECT_EQ(captions.join(u'|').toStdString(),
            "Rubro|Nombre del rubro|Código|Descripción|Stock|Contado|Diferencia");
  // Below the header: the group's header, two rows, its subtotal, the next group, the total.
  auto at = [&](int below, int column) {
    const runner_test::SheetCell* c = book.cell(1, top + below, column);
    return c ? (c->type + u':' + c->value).toStdString() : std::string("-");
  };
  EXPECT_EQ(at(1, 0), "s:BEBI");
  EXPECT_EQ(at(2, 0), "s:BEBI");
  EXPECT_EQ(at(2, 1), "s:Bebidas");
  EXPECT_EQ(at(3, 0), "s:BEBI") << "the repeated header is not a row, its group's row is";
  EXPECT_EQ(at(3, 2), "s:BEB0000002");
  EXPECT_EQ(at(4, 0), "s:BEBI") << "the subtotal belongs to its group";
  EXPECT_EQ(at(6, 1), "s:Eléctricos");
  EXPECT_EQ(at(8, 0), "-") << "the total belongs to none";
  EXPECT_EQ(at(8, 2), "s:Total de la planilla: 3 artículos");
  // F is the count, E the book's figure; on every row and only there.
  const std::string f = std::to_string(top + 2);
  EXPECT_EQ(at(2, 6), "f:F" + f + "-E" + f);
  EXPECT_EQ(at(6, 6), "f:F" + std::to_string(top + 6) + "-E" + std::to_string(top + 6));
  EXPECT_EQ(at(4, 6), "-");
  EXPECT_EQ(at(8, 6), "-");
  EXPECT_EQ(book.autofilters.count(1) ? book.autofilters.at(1).toStdString() : std::string(),
            "A" + std::to_string(top) + ":G" + std::to_string(top + 8));
}

// An incomplete report says so before its content: the CSV in a first record with a field for every column,
// the workbook in a row above its header.
TEST(Exports, AnIncompleteReportSaysSoBeforeItsContent) {
  using Export = void (*)(const StoredReport&, const QString&, const ExportProgress&);
  const struct {
    const char* suffix;
    Export write;
    std::function<void(const QString& path)> check;
  } formats[] = {
      {".csv", exportCsv,
       [](const QString& path) {
         const std::vector<QStringList> records = readCsv(readCsvText(path));
         ASSERT_GE(records.size(), 2u);
         EXPECT_TRUE(records[0].value(0).startsWith(QStringLiteral("INFORME INCOMPLETO")));
         EXPECT_EQ(records[0].size(), 4);
       }},
      {".xlsx", exportXlsx,
       [](const QString& path) {
         const runner_test::Workbook book = readWorkbook(path);
         ASSERT_TRUE(book.read) << qPrintable(book.error);
         bool marked = false;
         for (const auto& [row, cells] : book.sheets.at(1)) {
           if (row < book.rowStarting(1, QStringLiteral("Código")) && cells.count(0) &&
               cells.at(0).value.startsWith(QStringLiteral("INCOMPLETO"))) {
             marked = true;
           }
         }
         EXPECT_TRUE(marked);
       }},
  };
  HandMadeReport report({row({QStringLiteral("A1"), QStringLiteral("x"), QStringLiteral("1"), {}})}, {});
  report.frame.incomplete = true;
  for (const auto& f : formats) {
    SCOPED_TRACE(f.suffix);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r") + QString::fromLatin1(f.suffix));
    f.write(report.stored(), path, {});
    f.check(path);
  }
}

// Every export is whole or nothing: one that cannot be written says where, and one stopped half way (the
// window's cancel, its close) leaves no file and no temporary one beside it, even when it is stopped at its
// last page, which is told only once the file is whole, right before it would go into place.
TEST(Exports, AFileThatCannotBeWrittenOrIsCancelledLeavesNothing) {
  using Export = void (*)(const StoredReport&, const QString&, const ExportProgress&);
  const struct {
    const char* suffix;
    Export write;
  } formats[] = {{".pdf", exportPdf}, {".csv", exportCsv}, {".xlsx", exportXlsx}};
  HandMadeReport report({row({QStringLiteral("A1"), QStringLiteral("x"), QStringLiteral("1"), {}})},
                        {row({QStringLiteral("A2"), QStringLiteral("y"), QStringLiteral("2"), {}})});
  for (const auto& f : formats) {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing/r") + QString::fromLatin1(f.suffix));
    try {
      f.write(report.stored(), missing, {});
      ADD_FAILURE() << f.suffix << " written";
    } catch (const OutputError& e) {
      EXPECT_EQ(e.path(), missing) << f.suffix;
    }
    const QString path = dir.filePath(QStringLiteral("r") + QString::fromLatin1(f.suffix));
    for (int stopAt : {1, 2}) {
      std::vector<int> told;
      EXPECT_THROW(f.write(report.stored(), path,
                           [&](int page) {
                             told.push_back(page);
                             if (page == stopAt) throw suite::jobs::Cancelled();
                           }),
                   suite::jobs::Cancelled)
          << f.suffix << " stopped at page " << stopAt;
      EXPECT_EQ(told.back(), stopAt) << f.suffix;
      EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty())
          << f.suffix << " stopped at page " << stopAt;
    }
    std::vector<int> told;
    f.write(report.stored(), path, [&](int page) { told.push_back(page); });
    EXPECT_EQ(told, (std::vector<int>{1, 2})) << f.suffix << ": each page once";
    EXPECT_TRUE(QFileInfo::exists(path)) << f.suffix;
  }
}

// The pages a print dialog's choice prints, in order: to a file the copies are pages of it, a printer is told
// copies and collation with the job instead.
TEST(PrintChoice, RangeOrderCopiesAndCollation) {
  struct Case {
    const char* tag;
    QPrinter::PrintRange range;
    int from, to;
    int copies;
    bool collate;
    bool reverse;
    bool toFile;
    std::vector<int> pages;
  };
  const Case cases[] = {
      {"all", QPrinter::AllPages, 0, 0, 1, true, false, true, {1, 2, 3, 4, 5}},
      {"range", QPrinter::PageRange, 2, 3, 1, true, false, true, {2, 3}},
      {"rangePastTheEnd", QPrinter::PageRange, 4, 9, 1, true, false, true, {4, 5}},
      {"rangeOutside", QPrinter::PageRange, 7, 9, 1, true, false, true, {}},
      {"collatedCopies", QPrinter::PageRange, 2, 3, 2, true, false, true, {2, 3, 2, 3}},
      {"uncollatedCopies", QPrinter::PageRange, 2, 3, 2, false, false, true, {2, 2, 3, 3}},
      {"printerMakesTheCopies", QPrinter::PageRange, 2, 3, 2, false, false, false, {2, 3}},
      {"lastPageFirst", QPrinter::PageRange, 2, 4, 1, true, true, true, {4, 3, 2}},
      {"lastPageFirstToAPrinter", QPrinter::AllPages, 0, 0, 3, true, true, false, {5, 4, 3, 2, 1}},
      {"currentPage", QPrinter::CurrentPage, 0, 0, 1, true, false, true, {4}},
  };
  for (const Case& c : cases) {
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    if (c.toFile) printer.setOutputFileName(QStringLiteral("/tmp/impreso.pdf"));
    printer.setPrintRange(c.range);
    if (c.from > 0) printer.setFromTo(c.from, c.to);
    printer.setCopyCount(c.copies);
    printer.setCollateCopies(c.collate);
    printer.setPageOrder(c.reverse ? QPrinter::LastPageFirst : QPrinter::FirstPageFirst);
    EXPECT_EQ(pagesToPrint(printer, 5, PrintChoice{4}), c.pages) << c.tag;
  }
}

HandMadeReport twoPagesToPrint() {
  return HandMadeReport({row({QStringLiteral("PRIMERA"), QStringLiteral("x"), QStringLiteral("1"), {}})},
                        {row({QStringLiteral("SEGUNDA"), QStringLiteral("y"), QStringLiteral("2"), {}})});
}

// Prints cancelled part way, at their last page, or on a place that cannot be written, leave the file that
// was there as it was, no temporary file beside it, and say so: none reports a print that did not happen.
TEST(PrintToFile, IsTheWholePrintOrNothing) {
  HandMadeReport report = twoPagesToPrint();
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("impreso.pdf"));
  const QByteArray old = "%PDF-1.4 an earlier print\n";
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(old) == old.size());
  }
  RecordingSubmitter printers(QStringLiteral("Nunca"));
  const std::vector<int> pages{1, 2, 1, 2};
  for (int at : {1, 4}) {
    PrintOrder order{pages, path, {}};
    EXPECT_THROW(printPages(report.stored(), order, printers,
                            [at](int page) {
                              if (page == at) throw suite::jobs::Cancelled();
                            }),
                 suite::jobs::Cancelled)
        << at;
    EXPECT_EQ(readBytes(path), old) << at;
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("impreso.pdf")});
  }
  // A folder that is not there, and a disk that is full.
  for (const QString& unwritable :
       {dir.filePath(QStringLiteral("falta/impreso.pdf")), QStringLiteral("/dev/full")}) {
    try {
      printPages(report.stored(), PrintOrder{pages, unwritable, {}}, printers);
      ADD_FAILURE() << "printed to " << unwritable.toStdString();
    } catch (const OutputError& e) {
      EXPECT_EQ(e.path(), unwritable);
      EXPECT_FALSE(e.reason().isEmpty());
    }
  }
  EXPECT_TRUE(printers.submissions().empty());

  printPages(report.stored(), PrintOrder{pages, path, {}}, printers);
  EXPECT_EQ(runner_test::pdfPages(path), 4);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("impreso.pdf")});
}

// The system's temporary folder, as a folder of the test's own: what a print leaves there shows.
class Spool : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
  }
  void TearDown() override { qputenv("TMPDIR", saved); }
  QStringList left() const { return leftIn(tmp.path()); }

  RecordingSubmitter printers{QString{}};  // its copies beside the test's, not in the folder looked at
  QTemporaryDir tmp;
  QByteArray saved;
};

// To a printer: one job of a complete PDF holding the chosen pages once, in their order, with the copies,
// collation and sides the dialog asked for; the PDF it was written to goes once it is handed over.
TEST_F(Spool, APrinterIsHandedOneCompletePdfWithTheDialogsChoice) {
  HandMadeReport report = twoPagesToPrint();
  QPrinter printer;
  printer.setDocName(QStringLiteral("Inventario valorizado 03-05-2024"));
  printer.setPageOrder(QPrinter::LastPageFirst);
  printer.setCopyCount(3);
  printer.setCollateCopies(false);
  PrintOrder order = printOrder(printer, report.stored().pages, {});
  ASSERT_TRUE(order.file.isEmpty());
  order.job.printer = QStringLiteral("Oficina");  // no queue on this machine: the dialog would have named it
  EXPECT_EQ(printPages(report.stored(), order, printers), 1);

  const auto jobs = printers.submissions();
  ASSERT_EQ(jobs.size(), 1u);
  const RecordingSubmitter::Submission& job = jobs[0];
  EXPECT_EQ(job.job.printer, QStringLiteral("Oficina"));
  EXPECT_EQ(job.job.title, QStringLiteral("Inventario valorizado 03-05-2024"));
  EXPECT_EQ(job.job.option("copies"), "3");
  EXPECT_EQ(job.job.option("collate"), "false");
  EXPECT_EQ(job.job.option("sides"), "one-sided");
  EXPECT_EQ(job.job.option("media"), "A4");
  EXPECT_EQ(runner_test::pdfPages(job.copy), 2);
  const QString text = runner_test::pdfText(job.copy);
  EXPECT_GE(text.indexOf(QStringLiteral("PRIMERA")), 0) << qPrintable(text);
  EXPECT_LT(text.indexOf(QStringLiteral("SEGUNDA")), text.indexOf(QStringLiteral("PRIMERA")))
      << "last page first";
  EXPECT_TRUE(job.handed.startsWith(tmp.path()));
  EXPECT_EQ(left(), QStringList());
}

TEST(PrintJob, SidesAsTheDuplexAsks) {
  const struct {
    QPrinter::DuplexMode duplex;
    QPageLayout::Orientation orientation;
    const char* sides;
  } cases[] = {
      {QPrinter::DuplexNone, QPageLayout::Portrait, "one-sided"},
      {QPrinter::DuplexLongSide, QPageLayout::Landscape, "two-sided-long-edge"},
      {QPrinter::DuplexShortSide, QPageLayout::Portrait, "two-sided-short-edge"},
      {QPrinter::DuplexAuto, QPageLayout::Portrait, "two-sided-long-edge"},
      {QPrinter::DuplexAuto, QPageLayout::Landscape, "two-sided-short-edge"},
  };
  for (const auto& c : cases) EXPECT_EQ(cupsSides(c.duplex, c.orientation), c.sides) << c.sides;
}

// Cancelled on the way, even after the last page, or refused by the printing system: nothing reaches the
// printer and the temporary PDF is gone. The real libcups, with no scheduler to reach or no such queue,
// says which queue refused the job and why, and returns.
TEST_F(Spool, ACancelledOrRefusedPrintReachesNoPrinterAndLeavesNoFile) {
  HandMadeReport report = twoPagesToPrint();
  const PrintOrder order{{1, 2}, {}, {QStringLiteral("Oficina"), QStringLiteral("Inventario"), {}}};
  int calls = 0;
  for (int at : {1, 2}) {  // the last page is told once the PDF is complete, before the job is handed over
    EXPECT_THROW(printPages(report.stored(), order, printers,
                            [&calls, at](int) {
                              if (++calls == at) throw suite::jobs::Cancelled();
                            }),
                 suite::jobs::Cancelled);
    calls = 0;
    EXPECT_EQ(left(), QStringList()) << at;
  }
  EXPECT_TRUE(printers.submissions().empty());

  CupsSubmitter noScheduler(tmp.filePath(QStringLiteral("sin-cupsd/cups.sock")));
  CupsSubmitter system;
  for (CupsSubmitter* cups : {&noScheduler, &system}) {
    PrintOrder missing = order;
    missing.job.printer = QStringLiteral("Dalvemo-no-existe");
    try {
      printPages(report.stored(), missing, *cups);
      ADD_FAILURE() << "a queue that does not exist took the job";
    } catch (const OutputError& e) {
      EXPECT_TRUE(e.path().isEmpty());
      EXPECT_TRUE(e.reason().contains(QStringLiteral("«Dalvemo-no-existe»"))) << qPrintable(e.reason());
      EXPECT_FALSE(e.reason().endsWith(QStringLiteral("()"))) << "the printing system's reason";
    }
    EXPECT_EQ(left(), QStringList());
  }
}

}  // namespace
