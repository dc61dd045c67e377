// The page painter read back from the PDF it draws: what a search, a copy or a screen reader gets from the
// text layer is the characters of the data.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <future>

#include "suite/jobs/Pool.h"
#include "suite/report_runner/pages/PageLayout.h"
#include "suite/report_runner/pages/PagePainter.h"
#include "suite/report_runner/pdf/PdfWriter.h"

using namespace suite::report_runner;

namespace {

FrameColumn column(const QString& caption, double width, int align = Qt::AlignLeft, bool numeric = false) {
  FrameColumn c;
  c.caption = caption;
  c.widthPoints = width;
  c.align = align;
  c.numeric = numeric;
  return c;
}

Line row(const QStringList& cells) {
  Line line;
  line.cells = cells;
  return line;
}

Line labelled(LineKind kind, const QString& label, const QStringList& cells = {}) {
  Line line;
  line.kind = kind;
  line.label = label;
  line.cells = cells;
  return line;
}

QString run(const QString& program, const QStringList& arguments) {
  QProcess p;
  p.start(program, arguments);
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

// Both ways a page becomes PDF: painted into Qt's PDF writer (as the preview exports it), and our own writer
// (as the runner writes a report).
enum class Output { Painted, Written };

void writePdf(Output output, const QString& path, const ReportFrame& frame, const std::vector<Page>& pages,
              int threads = 0) {
  const PageMetrics metrics = PageMetrics::forFont(frame.fontPixels);
  if (output == Output::Painted) {
    QPdfWriter pdf(path);
    preparePagedDevice(pdf, frame);
    QPainter painter(&pdf);
    painter.scale(pointScale(pdf), pointScale(pdf));
    PagePainter painterOfPages(frame, metrics);
    for (size_t i = 0; i < pages.size(); ++i) {
      if (i > 0) pdf.newPage();
      painterOfPages.paint(painter, pages[i]);
    }
    return;
  }
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  PdfWriter::Options options;
  options.title = QStringLiteral("Informe");
  options.created = QDateTime(QDate(2026, 2, 1), QTime(10, 0), Qt::UTC);
  options.threads = threads;
  PdfWriter writer(file, frame, metrics, options);
  for (const Page& page : pages) writer.addPage(page);
  ASSERT_TRUE(writer.finish());
}

// The page drawn into a PDF and read back as text.
QString pdfTextOf(Output output, const ReportFrame& frame, const Page& page) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("page.pdf"));
  writePdf(output, path, frame, {page});
  return run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
}

class PageToPdf : public ::testing::TestWithParam<Output> {};

bool hasWord(const QString& text, const QString& word) {
  return text.contains(
      QRegularExpression(QStringLiteral("(^|\\W)%1($|\\W)").arg(QRegularExpression::escape(word)),
                         QRegularExpression::UseUnicodePropertiesOption));
}

}  // namespace

// Words with each of the Latin ligatures a font may make by default (ff, fi, fl, ffi, ffl), in every font the
// page uses: the header's, the captions', the rows', the bold labels', the footer's; and one through the text
// engine (a combining accent sends its cell there).
TEST_P(PageToPdf, TheTextLayerHoldsTheCharactersNotLigatures) {
  const QStringList words = {QStringLiteral("fino"),   QStringLiteral("flujo"),   QStringLiteral("affine"),
                             QStringLiteral("office"), QStringLiteral("baffle"),  QStringLiteral("staff"),
                             QStringLiteral("Fifí"),   QStringLiteral("efluvio"), QStringLiteral("suffix")};
  ReportFrame frame;
  frame.company = QStringLiteral("Ferretería fino");
  frame.title = QStringLiteral("Planilla affine");
  frame.sortCaption = QStringLiteral("Ordenado por: flujo");
  frame.criteria = QStringLiteral("Rubro office");
  frame.footer = QStringLiteral("Firmado: baffle");
  frame.printedAt = QStringLiteral("01/02/2026 10:00");
  frame.columns = {column(QStringLiteral("staff"), 90), column(QStringLiteral("Descripción"), 300),
                   column(QStringLiteral("Stock"), 80, Qt::AlignRight, true)};
  frame.columns[2].total = true;
  Page page;
  page.number = 1;
  page.lines.push_back(labelled(LineKind::GroupHeader, QStringLiteral("Rubro Fifí")));
  for (const QString& w : words)
    page.lines.push_back(row({w, w + QStringLiteral(" suffix efluvio"), u"1,000"_qs}));
  page.lines.push_back(
      row({QStringLiteral("cafe\u0301"), QStringLiteral("cafe\u0301 fino office"), u"2,000"_qs}));
  page.lines.push_back(labelled(LineKind::Total, QStringLiteral("Total efluvio"), {{}, {}, u"3,000"_qs}));

  const QString text = pdfTextOf(GetParam(), frame, page);
  ASSERT_FALSE(text.isEmpty()) << "pdftotext read nothing";
  for (const QString& w : words)
    EXPECT_TRUE(hasWord(text, w)) << qPrintable(w) << " not found in:\n" << qPrintable(text);
  for (char16_t c = 0xFB00; c <= 0xFB06; ++c) {
    EXPECT_FALSE(text.contains(QChar(c))) << "ligature U+" << std::hex << int(c) << " in the text layer";
  }
  EXPECT_GE(text.count(QStringLiteral("fino")), 3) << "the header's, the row's and the text engine's";
}

// A text wider than its column ends in "…" within it; a number is drawn whole however narrow its column.
TEST_P(PageToPdf, TextIsElidedToItsColumnAndNumbersNever) {
  ReportFrame frame;
  frame.columns = {column(QStringLiteral("Descripción"), 60), column(QStringLiteral("Unidad"), 60),
                   column(QStringLiteral("Cantidad"), 20, Qt::AlignRight, true)};
  Page page;
  page.number = 1;
  page.lines.push_back(row(
      {QStringLiteral("Tornillo autoperforante galvanizado"), QString(), QStringLiteral("1.869.067,600")}));

  const QString text = pdfTextOf(GetParam(), frame, page);
  EXPECT_TRUE(text.contains(QStringLiteral("1.869.067,600"))) << qPrintable(text);
  EXPECT_FALSE(text.contains(QStringLiteral("galvanizado"))) << qPrintable(text);
  const QRegularExpressionMatch elided = QRegularExpression(QStringLiteral("(Tornillo[^\\n]*)…")).match(text);
  ASSERT_TRUE(elided.hasMatch()) << qPrintable(text);
  EXPECT_TRUE(QStringLiteral("Tornillo autoperforante galvanizado").startsWith(elided.captured(1)));
}

INSTANTIATE_TEST_SUITE_P(Both, PageToPdf, ::testing::Values(Output::Painted, Output::Written),
                         [](const auto& info) {
                           return info.param == Output::Painted ? "Painted" : "Written";
                         });

// Our writer's file: valid to qpdf, its fonts embedded as subsets with their text maps, and the same bytes
// whatever the number of threads that built its pages.
// A subtotal's rule closes the figures above it: on a page that opens with its group's subtotal (after the
// group's "(continuación)"), there are none, and no rule is drawn.
TEST(PageLayout, ASubtotalsRuleOnlyUnderFiguresOnItsPage) {
  ReportFrame frame;
  frame.columns = {column(QStringLiteral("Código"), 80),
                   column(QStringLiteral("Stock"), 60, Qt::AlignRight, true)};
  frame.columns[1].total = true;
  const PageMetrics metrics;
  auto rulesOf = [&](std::vector<Line> lines) {
    PageLayout layout(frame, metrics);
    layout.layOut(Page{1, std::move(lines)});
    return layout.rules().size();
  };
  const Line footer = labelled(LineKind::GroupFooter, QStringLiteral("Subtotal Rubro A: 2 artículos"),
                               {{}, QStringLiteral("3")});
  const auto page = rulesOf({});
  EXPECT_EQ(rulesOf({labelled(LineKind::GroupHeader, QStringLiteral("Rubro A (continuación)")), footer}),
            page);
  EXPECT_EQ(rulesOf({row({QStringLiteral("A1"), QStringLiteral("3")}), footer}), page + 1);
}

TEST(PdfWriter, WritesAValidFileWithSubsetFontsTheSameOnAnyNumberOfThreads) {
  ReportFrame frame;
  frame.title = QStringLiteral("Planilla de control");
  frame.columns = {column(QStringLiteral("Código"), 80), column(QStringLiteral("Descripción"), 300),
                   column(QStringLiteral("Stock"), 80, Qt::AlignRight, true)};
  frame.totalPages = 40;
  std::vector<Page> pages;
  for (int n = 1; n <= frame.totalPages; ++n) {
    Page page;
    page.number = n;
    for (int r = 0; r < 50; ++r) {
      page.lines.push_back(
          row({QStringLiteral("ART%1").arg(n * 100 + r, 7, 10, QChar(u'0')),
               QStringLiteral("Artículo número %1 · ñandú").arg(n * 100 + r), u"1.234,5"_qs}));
    }
    page.lines.push_back(row({QStringLiteral("Ω"), QStringLiteral("Кириллица and the engine: e\u0301"), {}}));
    pages.push_back(page);
  }
  QTemporaryDir dir;
  const QString one = dir.filePath(QStringLiteral("one.pdf")),
                many = dir.filePath(QStringLiteral("many.pdf"));
  writePdf(Output::Written, one, frame, pages, 1);
  writePdf(Output::Written, many, frame, pages, 4);

  QFile a(one), b(many);
  ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
  EXPECT_TRUE(a.readAll() == b.readAll()) << "one thread and four wrote different files";

  const QString check = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), many});
  EXPECT_TRUE(check.contains(QStringLiteral("No syntax or stream encoding errors"))) << qPrintable(check);
  const QStringList fonts = run(QStringLiteral("pdffonts"), {many}).split(u'\n', Qt::SkipEmptyParts).mid(2);
  ASSERT_FALSE(fonts.isEmpty());
  for (const QString& font : fonts) {
    EXPECT_TRUE(font.contains(
        QRegularExpression(QStringLiteral("^[A-Z]{6}\\+\\S+ +CID TrueType +Identity-H +yes yes yes"))))
        << "not embedded as a subset with its text: " << qPrintable(font);
  }
  const QString text = run(QStringLiteral("pdftotext"), {many, QStringLiteral("-")});
  EXPECT_TRUE(text.contains(QStringLiteral("Artículo número 4049 · ñandú")));
  EXPECT_TRUE(text.contains(QStringLiteral("Кириллица")));
  EXPECT_TRUE(text.contains(QStringLiteral("Página 40 de 40")));
}

namespace {

std::vector<Page> manyPages(ReportFrame& frame, int count) {
  frame.title = QStringLiteral("Planilla de control");
  frame.columns = {column(QStringLiteral("Código"), 80), column(QStringLiteral("Descripción"), 300)};
  frame.totalPages = count;
  std::vector<Page> pages;
  for (int n = 1; n <= count; ++n) {
    Page page;
    page.number = n;
    for (int r = 0; r < 40; ++r) {
      page.lines.push_back(
          row({QStringLiteral("ART%1").arg(n * 100 + r), QStringLiteral("Artículo %1").arg(r)}));
    }
    pages.push_back(page);
  }
  return pages;
}

QByteArray written(const ReportFrame& frame, const std::vector<Page>& pages, suite::jobs::Pool* pool) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  PdfWriter::Options options;
  options.created = QDateTime(QDate(2026, 2, 1), QTime(10, 0), Qt::UTC);
  options.pool = pool;
  PdfWriter writer(buffer, frame, PageMetrics::forFont(frame.fontPixels), options);
  for (const Page& page : pages) writer.addPage(page);
  EXPECT_TRUE(writer.finish());
  return bytes;
}

int threadsOfTheProcess() {
  return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

}  // namespace

// A writer told no total puts "de N" onto every page at the end, N the pages it was given: the pages read as
// those of a writer told the total first, and the file is again the same on any number of threads.
TEST(PdfWriter, WithoutTheTotalNumbersThePagesAtTheEndAsIfToldFirst) {
  ReportFrame told;
  const std::vector<Page> pages = manyPages(told, 12);
  ReportFrame untold = told;
  untold.totalPages = 0;
  QTemporaryDir dir;
  const QString first = dir.filePath(QStringLiteral("told.pdf")),
                one = dir.filePath(QStringLiteral("one.pdf")),
                many = dir.filePath(QStringLiteral("many.pdf"));
  writePdf(Output::Written, first, told, pages);
  writePdf(Output::Written, one, untold, pages, 1);
  writePdf(Output::Written, many, untold, pages, 4);

  QFile a(one), b(many);
  ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
  EXPECT_TRUE(a.readAll() == b.readAll()) << "one thread and four wrote different files";
  const QString check = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), many});
  EXPECT_TRUE(check.contains(QStringLiteral("No syntax or stream encoding errors"))) << qPrintable(check);
  const auto text = [](const QString& path) {
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
  };
  const QString expected = text(first);
  EXPECT_TRUE(expected.contains(QStringLiteral("Página 12 de 12")));
  EXPECT_EQ(text(many), expected);
}

// The pages are built in jobs of the pool, and the writer never waits on it: with the pool's every thread
// held by another job, the file is still written, the same as with free threads.
TEST(PdfWriter, BuildsPagesInThePoolAndNeverWaitsOnItsThreads) {
  ReportFrame frame;
  const std::vector<Page> pages = manyPages(frame, 30);
  const QByteArray free = written(frame, pages, nullptr);

  suite::jobs::Pool pool(1);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  ASSERT_TRUE(pool.start(suite::jobs::CancelToken(), [released] { released.wait(); }));
  EXPECT_TRUE(written(frame, pages, &pool) == free);
  release.set_value();
}

// A cancel of the job that writes (the export's, the print's, or the pool's shutdown) stops the writer: its
// next page throws, and it ends with its jobs.
TEST(PdfWriter, ACancelOfTheWritingJobStopsTheWriter) {
  ReportFrame frame;
  const std::vector<Page> pages = manyPages(frame, 30);
  suite::jobs::Pool pool(4);
  const suite::jobs::CancelToken token;
  std::promise<int> outcome;  // the pages handed over when the writer stopped; -1 if it never did
  pool.start(token, [&] {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    int handed = 0;
    try {
      PdfWriter writer(buffer, frame, PageMetrics::forFont(frame.fontPixels), {});
      for (const Page& page : pages) {
        writer.addPage(page);
        if (++handed == 5) pool.cancel(token);
      }
      writer.finish();
      outcome.set_value(-1);
    } catch (const suite::jobs::Cancelled&) {
      outcome.set_value(handed);
    }
  });
  const int handed = outcome.get_future().get();
  EXPECT_GE(handed, 5);
  EXPECT_LT(handed, int(pages.size()));
}

// An export beside a print: two writers at once, each in a job of the one pool, and no thread beyond the
// pool's bound. (Each writer used to start threads of its own, up to eight.)
TEST(PdfWriter, AnExportBesideAPrintRunsNoThreadBeyondThePool) {
  ReportFrame frame;
  const std::vector<Page> pages = manyPages(frame, 60);
  suite::jobs::Pool pool(4);
  std::promise<void> warm;
  pool.start({}, [&] { warm.set_value(); });
  warm.get_future().wait();
  pool.waitForIdle(std::chrono::minutes(3));
  const int before = threadsOfTheProcess();
  std::atomic_int most = before;
  std::promise<void> exportDone, printDone;
  auto writeOne = [&](std::promise<void>& done) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    PdfWriter writer(buffer, frame, PageMetrics::forFont(frame.fontPixels), {});
    for (const Page& page : pages) {
      writer.addPage(page);
      int now = threadsOfTheProcess(), seen = most;
      while (now > seen && !most.compare_exchange_weak(seen, now)) {
      }
    }
    writer.finish();
    done.set_value();
  };
  pool.start({}, [&] { writeOne(exportDone); });
  pool.start({}, [&] { writeOne(printDone); });
  exportDone.get_future().wait();
  printDone.get_future().wait();
  std::printf(
      "threads of the process: %d before, at most %d while an export and a print were written (pool of %d)\n",
      before, most.load(), pool.maxThreads());
  EXPECT_LE(most.load(), before + pool.maxThreads());
}
