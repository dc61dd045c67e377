#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <functional>

#include "Formula.h"
#include "ReportDefinition.h"

namespace suite::report_runner {

// The selection formula in words for the page header, one phrase per criterion, each column named by the
// caption the report file gives it (ReportDefinition::fieldCaption, else its name):
//   {T.IdArticulo} >= 'A1' AND {T.IdArticulo} <= 'A9'   "Artículos: desde A1 hasta A9"
//   {T.SUSPENDIDO} = 0                                   "Sin suspendidos" (the column's `no` text)
//   ({T.USALOTE} = 1) OR ({T.EXENTO} = 1)                "Usa lote o exentos" (their `yes` texts)
// The bounds of one column are said together wherever they stand in the formula. A text with a blank in it
// is set in «»; numbers are written as the locale writes them. A null formula gives no phrase.
QStringList describeSelection(const Node* selection, const ReportDefinition& definition,
                              const QLocale& locale);

// The phrases on as few lines of the given width as they take, joined by " · " and broken between phrases,
// or between words of a phrase longer than a line. At most maxLines lines; a last line that cannot hold the
// rest ends in "…". `width` tells how wide a text is drawn.
QStringList wrapPhrases(const QStringList& phrases, double lineWidth, int maxLines,
                        const std::function<double(const QString&)>& width);

// The separator between two phrases of the criteria line.
inline constexpr QStringView kPhraseSeparator = u" · ";

}  // namespace suite::report_runner
