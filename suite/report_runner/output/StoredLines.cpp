/*
 * Feeds stored pages to an export and interprets their lines. Each page is read, handed to the
 * callback and only then reported as progress, so an exception from any of these steps ends the
 * export's loop. Repeat detection and group keys carry state from line to line, so one instance
 * serves one pass over a report; reading figures keeps none.
 */
#include "StoredLines.h"

#include "suite/report_runner/pages/PageStore.h"

namespace suite::report_runner {

void readStoredPages(const StoredReport& report, const QString& path, const ExportProgress& progress,
                     const std::function<void(Page&&)>& add) {
  Page page;
  for (int n = 1; n <= report.pages; ++n) {
    if (!report.store.read(n, page)) {
      throw OutputError(path, QStringLiteral("no se pudo leer la página %1 del archivo temporal").arg(n));
    }
    add(std::move(page));
    if (progress && n < report.pages) progress(n);
  }
}

void tellLastPage(const StoredReport& report, const ExportProgress& progress) {
  if (progress && report.pages > 0) progress(report.pages);
}

// The paginator names a group again as "<its header> (continuación)" at the top of each page it goes on to.
bool RepeatedHeaders::isRepeat(const Line& line) {
  const auto level = qsizetype(std::max(0, line.level));
  switch (line.kind) {
    case LineKind::GroupHeader: {
      if (level < open_.size() && line.label == open_[level] + QStringLiteral(" (continuación)")) return true;
      // Drops the labels of deeper levels. The label kept has no suffix, so a group that spans
      // three pages matches on each later one.
      open_.resize(level + 1);
      open_[level] = line.label;
      return false;
    }
    case LineKind::GroupFooter:
      open_.resize(std::min(open_.size(), level));
      return false;
    default:
      return false;
  }
}

QStringList GroupKeys::of(const Line& line) {
  const int levels = int(keys_.size());
  // The inner max keeps the upper bound at 0 when there are no groupings, as std::clamp needs low
  // <= high.
  const int level = std::clamp(line.level, 0, std::max(0, levels - 1));
  switch (line.kind) {
    case LineKind::GroupHeader:
      if (levels > 0) keys_[size_t(level)] = line.key;
      depth_ = std::min(levels, level + 1);
      break;
    case LineKind::Row:
      depth_ = levels;
      break;
    case LineKind::GroupFooter:  // and the lines of its units after it
      depth_ = std::min(levels, level + 1);
      break;
    case LineKind::Total:
    case LineKind::Message:
      depth_ = 0;
      break;
    // Keeps the previous line's depth: with two groupings, unit lines after a level 0 footer stay
    // at depth 1, so they carry the first group's cells and two empty ones.
    case LineKind::UnitTotal:
      break;
  }
  QStringList cells;
  for (int g = 0; g < levels; ++g) {
    const bool in = g < depth_;
    cells << (in ? keys_[size_t(g)].value(0) : QString()) << (in ? keys_[size_t(g)].value(1) : QString());
  }
  return cells;
}

std::optional<Figure> readFigure(const QString& text, const QLocale& locale) {
  if (text.isEmpty()) return std::nullopt;
  // Only what the report's number formats write: no exponent, no "inf", no spaces.
  const QChar group = locale.groupSeparator().front(), point = locale.decimalPoint().front();
  const QChar minus = locale.negativeSign().front();
  qsizetype pointAt = -1;
  QString plain;
  plain.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c.isDigit() && c.unicode() < 128) {
      plain += c;
      continue;
    }
    if (i == 0 && (c == minus || c == u'-') && text.size() > 1) {
      plain += u'-';
      continue;
    }
    if (c == group && pointAt < 0) continue;
    if (c == point && pointAt < 0) {
      pointAt = i;
      plain += u'.';
      continue;
    }
    return std::nullopt;
  }
  bool ok = false;
  const double value = locale.toDouble(text, &ok);
  if (!ok) return std::nullopt;
  // In "1.948,41" the comma is at index 5 of 8 characters: 8 - 5 - 1 = 2 decimals.
  return Figure{value, pointAt < 0 ? 0 : int(text.size() - pointAt - 1), plain};
}

bool Figure::fitsDouble() const {
  // Compared as text: 12345678901234567 comes back from a double as 12345678901234568, so it does
  // not fit.
  return QString::number(value, 'f', decimals) == plain;
}

}  // namespace suite::report_runner
