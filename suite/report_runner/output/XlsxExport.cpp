#include <dlfcn.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

#include "OutputFile.h"
#include "ReportExport.h"
#include "StoredLines.h"
#include "suite/platform/SystemError.h"
#include "suite/platform/TempFiles.h"
#include "suite/report_runner/pages/PageStore.h"
#include "suite/report_runner/pages/PageTexts.h"
#include "suite/report_runner/report/PrintableText.h"

namespace suite::report_runner {

namespace {

// libxlsxwriter, loaded the first time a workbook is written rather than linked: with the zip and crypto
// libraries it links it cost every start of the program time before its first line ran, for the exports that
// most sessions never make. Its functions are called through these pointers, of the types its header
// declares. The soname is that of Debian's libxlsxwriter4.
struct Xlsx {
#define DALVEMO_XLSX_FUNCTIONS(F)                                                                  \
  F(format_set_align)                                                                              \
  F(format_set_bold) F(format_set_bottom) F(format_set_font_color) F(format_set_font_size)         \
      F(format_set_indent) F(format_set_italic) F(format_set_num_format) F(format_set_top)         \
          F(lxw_rowcol_to_cell) F(workbook_add_format) F(workbook_add_worksheet) F(workbook_close) \
              F(workbook_new_opt) F(workbook_set_properties) F(worksheet_autofilter)               \
                  F(worksheet_freeze_panes) F(worksheet_set_column) F(worksheet_write_datetime)    \
                      F(worksheet_write_formula_num) F(worksheet_write_number) F(worksheet_write_string)
#define DALVEMO_XLSX_POINTER(name) decltype(&::name) name = nullptr;
  DALVEMO_XLSX_FUNCTIONS(DALVEMO_XLSX_POINTER)
#undef DALVEMO_XLSX_POINTER
  QString missing;  // why it could not be loaded; empty when it was
};

const Xlsx& xlsx() {
  static const Xlsx loaded = [] {
    Xlsx x;
    void* library = dlopen("libxlsxwriter.so.4", RTLD_NOW | RTLD_LOCAL);  // kept for the process's life
    if (!library) {
      x.missing = QString::fromLocal8Bit(dlerror());
      return x;
    }
#define DALVEMO_XLSX_LOOKUP(name)                                     \
  x.name = reinterpret_cast<decltype(x.name)>(dlsym(library, #name)); \
  if (!x.name && x.missing.isEmpty()) x.missing = QStringLiteral("libxlsxwriter.so.4 no tiene " #name);
    DALVEMO_XLSX_FUNCTIONS(DALVEMO_XLSX_LOOKUP)
#undef DALVEMO_XLSX_LOOKUP
    return x;
  }();
  return loaded;
}

const QString kDifference = QStringLiteral("Diferencia");

// What one cell may hold in a sheet.
constexpr qsizetype kMaxCellText = 32767;

// An Excel column width is counted in widths of a "0" of the sheet's 11-point font; a page column in points
// of the report's smaller one. About half a font size per character keeps what fits on the page fitting here.
double sheetWidth(const FrameColumn& column, int fontPoints) {
  const double characters = column.widthPoints / (std::max(1, fontPoints) / 2.0) * 8.0 / 11.0;
  return std::max(characters, double(column.caption.size()) + 2);
}

// The library's failure in the program's words. The library builds the workbook in the temporary folder (its
// row files, then the zip), so a failure to write is the temporary folder's, with the system's reason.
QString xlsxReason(lxw_error error, int systemError) {
  switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
      return platform::systemErrorText(ENOMEM);
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
      return QStringLiteral("no se pudo armar el libro en la carpeta temporal %1: %2")
          .arg(QDir::toNativeSeparators(QDir::tempPath()), platform::systemErrorText(systemError));
    default:
      return QStringLiteral("la biblioteca de planillas no pudo armar el libro (error %1 de libxlsxwriter)")
          .arg(int(error));
  }
}

// The workbook of one export, written in constant memory: rows go to the library's temporary files as they
// come and must come in order.
class Workbook {
 public:
  Workbook(const QString& file, const StoredReport& report, const QString& target)
      : report_(report), target_(target), file_(file), keys_(report.frame.groups.size()) {
    // The sheet's columns: each group's code and name, then the report's, a count column followed by its
    // difference.
    lxw_col_t next = lxw_col_t(2 * report.frame.groups.size());
    for (const FrameColumn& c : report.frame.columns) {
      at_.push_back(next++);
      if (c.counts >= 0 && difference_ < 0) {
        counting_ = int(at_.size()) - 1;
        difference_ = int(next++);
      }
    }
    last_ = next - 1;
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    QString why;
    const QString folder = platform::privateTempFolder(&why);
    if (folder.isEmpty()) throw OutputError(target_, why);
    tmpdir_ = QFile::encodeName(folder);
    options.tmpdir = tmpdir_.data();
    errno = 0;
    book_ = xlsx().workbook_new_opt(QFile::encodeName(file).constData(), &options);
    if (!book_) throw OutputError(target_, xlsxReason(LXW_ERROR_CREATING_XLSX_FILE, errno));
    const QByteArray title = report.frame.title.toUtf8(), company = report.frame.company.toUtf8();
    lxw_doc_properties properties{};
    properties.title = const_cast<char*>(title.constData());
    properties.company = const_cast<char*>(company.constData());
    check(xlsx().workbook_set_properties(book_, &properties));
  }
  ~Workbook() {
    if (book_) xlsx().workbook_close(book_);  // cut short: what it writes goes with the temporary file
  }
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  void close() {
    endSheet();
    lxw_workbook* book = std::exchange(book_, nullptr);
    errno = 0;
    check(xlsx().workbook_close(book));
  }

  // The sheet's top: the page header's texts, then the column captions. A further sheet repeats the captions.
  void startSheet() {
    endSheet();
    ++sheets_;
    const QByteArray name =
        (sheets_ == 1 ? QStringLiteral("Informe") : QStringLiteral("Informe %1").arg(sheets_)).toUtf8();
    sheet_ = xlsx().workbook_add_worksheet(book_, name.constData());
    if (!sheet_) throw OutputError(target_, QStringLiteral("no se pudo agregar una hoja al libro"));
    row_ = 0;
    const ReportFrame& f = report_.frame;
    for (size_t g = 0; g < f.groups.size(); ++g) {
      check(xlsx().worksheet_set_column(sheet_, lxw_col_t(2 * g), lxw_col_t(2 * g),
                                        double(f.groups[g].caption.size()) + 6, nullptr));
      check(xlsx().worksheet_set_column(sheet_, lxw_col_t(2 * g + 1), lxw_col_t(2 * g + 1),
                                        std::max(24.0, double(f.groups[g].nameCaption.size()) + 2), nullptr));
    }
    for (size_t i = 0; i < f.columns.size(); ++i) {
      check(xlsx().worksheet_set_column(sheet_, at_[i], at_[i], sheetWidth(f.columns[i], f.fontPixels),
                                        nullptr));
    }
    if (difference_ >= 0) {
      check(xlsx().worksheet_set_column(sheet_, lxw_col_t(difference_), lxw_col_t(difference_),
                                        double(kDifference.size()) + 4, nullptr));
    }
    if (sheets_ == 1) {
      auto line = [&](const QString& text, lxw_format* format) {
        if (text.trimmed().isEmpty()) return;
        string(0, text, format);
        ++row_;
      };
      line(f.company, bold());
      line(f.title, titleFormat());
      if (f.printedWhen.isValid()) {
        // A date a sheet can compute with, shown as the page shows it.
        const QDate d = f.printedWhen.date();
        const QTime t = f.printedWhen.time();
        lxw_datetime when{d.year(), d.month(), d.day(), t.hour(), t.minute(), 0};
        check(xlsx().worksheet_write_datetime(sheet_, row_, 0, &when, dateFormat()));
        ++row_;
      } else {
        line(f.printedAt, nullptr);
      }
      line(f.sortCaption, nullptr);
      for (const QString& criteria : f.criteriaLines) line(criteria, nullptr);
      if (f.incomplete) {
        line(QStringLiteral("%1: solo las %2 páginas que se llegaron a leer")
                 .arg(kIncompleteMark)
                 .arg(report_.pages),
             incompleteFormat());
      }
      ++row_;  // a blank row between the report's header and its table
    }
    for (size_t g = 0; g < f.groups.size(); ++g) {
      string(lxw_col_t(2 * g), f.groups[g].caption, headerFormat(false));
      string(lxw_col_t(2 * g + 1), f.groups[g].nameCaption, headerFormat(false));
    }
    for (size_t i = 0; i < f.columns.size(); ++i)
      string(at_[i], f.columns[i].caption, headerFormat(f.columns[i].numeric));
    if (difference_ >= 0) string(lxw_col_t(difference_), kDifference, headerFormat(true));
    header_ = row_;
    ++row_;
    xlsx().worksheet_freeze_panes(sheet_, row_, 0);
  }

  // The filter on the header row, over the rows the sheet has.
  void endSheet() {
    if (!sheet_) return;
    check(xlsx().worksheet_autofilter(sheet_, header_, 0, std::max(header_, row_ - 1), last_));
    sheet_ = nullptr;
  }

  // One line of the report as a row.
  void add(const Line& line) {
    if (row_ >= LXW_ROW_MAX) startSheet();
    const ReportFrame& f = report_.frame;
    const bool totals = line.kind == LineKind::GroupFooter || line.kind == LineKind::Total;
    const bool strong = totals || line.kind == LineKind::GroupHeader;
    bool labelPlaced = line.label.isEmpty();
    const QStringList keys = keys_.of(line);
    for (qsizetype k = 0; k < keys.size(); ++k) {
      if (!keys[k].isEmpty()) string(lxw_col_t(k), keys[k], nullptr);
    }
    for (qsizetype i = 0; i < line.cells.size() && i < qsizetype(f.columns.size()); ++i) {
      const QString& text = line.cells[i];
      if (text.isEmpty()) continue;
      const FrameColumn& column = f.columns[size_t(i)];
      if (column.numeric) {
        if (const std::optional<Figure> figure = readFigure(text, report_.locale)) {
          // A figure with more digits than a sheet's numbers hold (a total beyond 10^15) goes as the report
          // wrote it, right-aligned, rather than as a number with its last digits changed.
          if (!figure->fitsDouble()) {
            string(lxw_col_t(i), text, numberFormat(-1, strong, totals && column.total));
            continue;
          }
          check(
              xlsx().worksheet_write_number(sheet_, row_, at_[size_t(i)], figure->value,
                                            numberFormat(figure->decimals, strong, totals && column.total)));
          continue;
        }
      }
      string(at_[size_t(i)], text, strong ? bold() : nullptr);
    }
    if (difference_ >= 0 && line.kind == LineKind::Row) addDifference(line);
    if (!labelPlaced) {
      // The label goes where the line has no figure, as the page shows it at the left.
      qsizetype at = 0;
      while (at < line.cells.size() && !line.cells[at].isEmpty()) ++at;
      const lxw_col_t column = at < qsizetype(at_.size()) ? at_[size_t(at)] : last_ + 1;
      lxw_format* format = line.kind == LineKind::Message ? italic() : strong ? bold() : nullptr;
      if (line.kind == LineKind::GroupHeader && line.level > 0) format = indented(line.level);
      string(column, line.label, format);
    }
    ++row_;
  }

 private:
  // The count typed into the sheet less the report's figure; until a count is typed, the figure's negative.
  void addDifference(const Line& line) {
    const int counted = report_.frame.columns[size_t(counting_)].counts;
    const std::optional<Figure> figure = readFigure(line.cells.value(counted), report_.locale);
    char count[LXW_MAX_CELL_NAME_LENGTH], book[LXW_MAX_CELL_NAME_LENGTH];
    xlsx().lxw_rowcol_to_cell(count, row_, at_[size_t(counting_)]);
    xlsx().lxw_rowcol_to_cell(book, row_, at_[size_t(counted)]);
    const QByteArray formula = QByteArray("=") + count + '-' + book;
    check(xlsx().worksheet_write_formula_num(sheet_, row_, lxw_col_t(difference_), formula.constData(),
                                             numberFormat(figure ? figure->decimals : 0, false, false),
                                             figure ? -figure->value : 0));
  }

  void check(lxw_error error) const {
    if (error != LXW_NO_ERROR) throw OutputError(target_, xlsxReason(error, errno));
  }

  void string(lxw_col_t column, const QString& text, lxw_format* format) {
    const QByteArray utf8 = withNulMarked(text.left(kMaxCellText)).toUtf8();
    check(xlsx().worksheet_write_string(sheet_, row_, column, utf8.constData(), format));
  }

  lxw_format* make() { return xlsx().workbook_add_format(book_); }

  lxw_format* bold() {
    if (!bold_) {
      bold_ = make();
      xlsx().format_set_bold(bold_);
    }
    return bold_;
  }
  lxw_format* italic() {
    if (!italic_) {
      italic_ = make();
      xlsx().format_set_italic(italic_);
    }
    return italic_;
  }
  lxw_format* titleFormat() {
    if (!title_) {
      title_ = make();
      xlsx().format_set_bold(title_);
      xlsx().format_set_font_size(title_, 14);
    }
    return title_;
  }
  lxw_format* incompleteFormat() {
    if (!incomplete_) {
      incomplete_ = make();
      xlsx().format_set_bold(incomplete_);
      xlsx().format_set_font_color(incomplete_, LXW_COLOR_RED);
    }
    return incomplete_;
  }
  lxw_format* indented(int level) {
    lxw_format*& f = indents_[level];
    if (!f) {
      f = make();
      xlsx().format_set_bold(f);
      xlsx().format_set_indent(f, uint8_t(std::min(level, 15)));
    }
    return f;
  }
  lxw_format* headerFormat(bool numeric) {
    lxw_format*& f = numeric ? headerRight_ : headerLeft_;
    if (!f) {
      f = make();
      xlsx().format_set_bold(f);
      xlsx().format_set_bottom(f, LXW_BORDER_THIN);
      if (numeric) xlsx().format_set_align(f, LXW_ALIGN_RIGHT);
    }
    return f;
  }
  lxw_format* dateFormat() {
    if (!date_) {
      date_ = make();
      xlsx().format_set_num_format(date_, "dd/mm/yyyy hh:mm");
      xlsx().format_set_align(date_, LXW_ALIGN_LEFT);
    }
    return date_;
  }
  // "#,##0.00": the sheet's reader shows it with its own locale's separators. Decimals -1: a figure written
  // as text, right-aligned as the numbers are.
  lxw_format* numberFormat(int decimals, bool isBold, bool ruled) {
    decimals = std::clamp(decimals, -1, 15);
    lxw_format*& f = numbers_[{decimals, isBold, ruled}];
    if (!f) {
      f = make();
      if (decimals < 0) {
        xlsx().format_set_align(f, LXW_ALIGN_RIGHT);
      } else {
        const QByteArray pattern = decimals > 0 ? "#,##0." + QByteArray(decimals, '0') : QByteArray("#,##0");
        xlsx().format_set_num_format(f, pattern.constData());
      }
      if (isBold) xlsx().format_set_bold(f);
      if (ruled) xlsx().format_set_top(f, LXW_BORDER_THIN);
    }
    return f;
  }

  const StoredReport& report_;
  QString target_;
  QString file_;
  QByteArray tmpdir_;
  lxw_workbook* book_ = nullptr;
  lxw_worksheet* sheet_ = nullptr;
  lxw_row_t row_ = 0;
  lxw_row_t header_ = 0;  // the column captions' row
  int sheets_ = 0;
  GroupKeys keys_;
  std::vector<lxw_col_t> at_;  // the sheet column of each report column
  int counting_ = -1;          // the report column a count is typed into, followed by ...
  int difference_ = -1;        // ... the sheet column of its difference
  lxw_col_t last_ = 0;
  lxw_format* date_ = nullptr;
  lxw_format* bold_ = nullptr;
  lxw_format* italic_ = nullptr;
  lxw_format* title_ = nullptr;
  lxw_format* incomplete_ = nullptr;
  lxw_format* headerLeft_ = nullptr;
  lxw_format* headerRight_ = nullptr;
  std::map<int, lxw_format*> indents_;
  std::map<std::tuple<int, bool, bool>, lxw_format*> numbers_;
};

}  // namespace

void exportXlsx(const StoredReport& report, const QString& path, const ExportProgress& progress) {
  if (!xlsx().missing.isEmpty()) {
    throw OutputError(
        path,
        QStringLiteral("falta la biblioteca que escribe las hojas de cálculo (%1)").arg(xlsx().missing));
  }
  // The library writes the workbook to a file it opens by name: a file of no name, reached by the name this
  // process has for its descriptor, so that no end of the process leaves it behind. It is then copied into
  // place through the checked write, so that the target is whole or untouched.
  QString why;
  const int descriptor = platform::openUnnamedTempFile(&why);
  if (descriptor < 0) throw OutputError(path, why);
  QFile in;
  if (!in.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(descriptor);
    throw OutputError(path, in.errorString());
  }
  QString made = platform::descriptorPath(descriptor);
  std::optional<QString> named;  // where the system has no such name: a file of the process's folder
  if (made.isEmpty()) {
    named = QDir(platform::privateTempFolder()).filePath(QStringLiteral("libro-%1.xlsx").arg(descriptor));
    made = *named;
  }
  struct RemoveNamed {
    const std::optional<QString>& file;
    ~RemoveNamed() {
      if (file) QFile::remove(*file);
    }
  } removeNamed{named};
  {
    Workbook book(made, report, path);
    book.startSheet();
    RepeatedHeaders repeats;
    readStoredPages(report, path, progress, [&](Page&& page) {
      for (const Line& line : page.lines) {
        if (!repeats.isRepeat(line)) book.add(line);
      }
    });
    book.close();
  }
  if (named) {
    in.close();
    in.setFileName(*named);
    if (!in.open(QIODevice::ReadOnly)) throw OutputError(path, in.errorString());
  }
  // The library wrote through a descriptor of its own; this one reads from the start.
  if (!in.seek(0)) throw OutputError(path, in.errorString());
  OutputFile out(path);
  QByteArray chunk;
  while (!(chunk = in.read(1 << 20)).isEmpty()) {
    if (out.device().write(chunk) != chunk.size()) break;  // commit() reports the failed write
  }
  if (in.error() != QFile::NoError) throw OutputError(path, platform::systemErrorText(errno));
  tellLastPage(report, progress);
  out.commit();
}

}  // namespace suite::report_runner
