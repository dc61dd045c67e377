// The page header's criteria in words: what each kind of criterion the window writes reads as, with the
// captions of the shipped control sheet.

#include <gtest/gtest.h>

#include "suite/report_runner/report/CriteriaText.h"
#include "suite/report_runner/report/PrintableText.h"
#include "suite/report_runner/rows/ReportPlan.h"

using namespace suite::report_runner;

namespace {

// The sheet is loaded on the first call and kept for the rest of the process, so the cases share
// one definition and must not depend on changing it. A load that throws leaves the static unset,
// and the next call tries again.
const ReportDefinition& controlSheet() {
  static const ReportDefinition definition =
      ReportDefinition::load(QStringLiteral(DALVEMO_SOURCE_DIR "/reports/MA_Inv1.rep"));
  return definition;
}

// Parses the formula and describes it in one expression: the parsed tree's owner is a temporary
// that lives until the end of that expression, so the raw pointer stays valid while
// describeSelection reads it. The locale is fixed because figures are written its way, 1234.5 as
// 1.234,5, whatever the machine's own settings.
QStringList words(const QString& formula) {
  return describeSelection(parseFormula(formula).get(), controlSheet(), QLocale(QStringLiteral("es_AR")));
}

// One row of the table. The texts are narrow literals read back as UTF-8, which the accents,
// guillemets and separators need. The name becomes the test's suffix, so it must be unique and
// made of letters, digits or underscores.
struct Case {
  const char* name;
  const char* formula;
  const char* words;  // the phrases joined by " · "
};

class Criteria : public ::testing::TestWithParam<Case> {};

TEST_P(Criteria, SayWhatTheySelect) {
  // Joining the phrases first lets one comparison check their wording, their order and the
  // separator between them.
  EXPECT_EQ(words(QString::fromUtf8(GetParam().formula)).join(kPhraseSeparator),
            QString::fromUtf8(GetParam().words));
}

// Bounds on one column merge into one phrase, and equal inclusive bounds shrink to the value
// alone: from NAC to NAC reads "NAC". A flag equal to 1 reads as its words and SUSPENDIDO equal to
// 0 as "Sin suspendidos". A value with a blank in it gets guillemets, so «Agua mineral» is quoted
// and Vino is not.
INSTANTIATE_TEST_SUITE_P(
    Table, Criteria,
    ::testing::Values(
        Case{"Empty", "", ""},
        Case{"Range",
             "{V_MA_ARTICULOS.IdArticulo} >= 'ALM0000100' AND {V_MA_ARTICULOS.IdArticulo} <= 'ALM0000200'",
             "Artículos: desde ALM0000100 hasta ALM0000200"},
        Case{"FromOnly", "{V_MA_ARTICULOS.idrubro} >= 'BEBI'", "Rubros: desde BEBI"},
        Case{"ToOnly", "{V_MA_ARTICULOS.cuentaproveedor} <= 'P0009'", "Proveedores: hasta P0009"},
        Case{"OneValue", "{V_MA_ARTICULOS.idTipo} >= 'NAC' AND {V_MA_ARTICULOS.idTipo} <= 'NAC'",
             "Tipos de artículo: NAC"},
        // The window's whole request: five ranges, two filters, not suspended.
        Case{"WindowRequest",
             "{V_MA_ARTICULOS.IdArticulo} >= 'BEB' AND {V_MA_ARTICULOS.IdArticulo} <= 'ELE9' AND "
             "{V_MA_ARTICULOS.idrubro} >= 'BEBI' AND {V_MA_ARTICULOS.cuentaproveedor} <= 'P0009' AND "
             "{V_MA_ARTICULOS.idTipo} >= 'FAB' AND {V_MA_ARTICULOS.idTipo} <= 'REV' AND "
             "{V_MA_ARTICULOS.Descripcion} >= 'Agua mineral' AND {V_MA_ARTICULOS.Descripcion} <= 'Vino' AND "
             "( ({V_MA_ARTICULOS.USALOTE}= 1) OR ({V_MA_ARTICULOS.EXENTO}= 1) ) AND  "
             "{V_MA_ARTICULOS.SUSPENDIDO} =0 ",
             "Artículos: desde BEB hasta ELE9 · Rubros: desde BEBI · Proveedores: hasta P0009 · "
             "Tipos de artículo: desde FAB hasta REV · Descripciones: desde «Agua mineral» hasta Vino · "
             "Usa lote o exentos · Sin suspendidos"},
        Case{"OneFilter", "({V_MA_ARTICULOS.USASERIE} = 1) AND  {V_MA_ARTICULOS.SUSPENDIDO} =0 ",
             "Usa serie · Sin suspendidos"},
        Case{"SuspendedTicked", "( ({V_MA_ARTICULOS.USASERIE} = 1) OR ({V_MA_ARTICULOS.SUSPENDIDO}= 1) )",
             "Usa serie o suspendidos"},
        Case{"NegatedTest", "NOT {V_MA_ARTICULOS.EXENTO} = 1", "No exentos"},
        Case{"ValueOnTheLeft", "'B' >= {V_MA_ARTICULOS.IdArticulo}", "Artículos: hasta B"},
        // The bounds of a column are said together, where the first of them stands.
        Case{"BoundsApart",
             "{V_MA_ARTICULOS.IdArticulo} >= 'A' AND {V_MA_ARTICULOS.SUSPENDIDO} = 0 AND "
             "{V_MA_ARTICULOS.IdArticulo} <= 'B'",
             "Artículos: desde A hasta B · Sin suspendidos"},
        Case{"StrictBoundsAndOthers",
             "{V_MA_ARTICULOS.IdArticulo} > 'A' AND {V_MA_ARTICULOS.IdArticulo} < 'B' AND "
             "{V_MA_ARTICULOS.IdArticulo} <> 'A5' AND {V_MA_ARTICULOS.Stock} > 10",
             "Artículos: después de A antes de B, distinto de A5 · Stock: más de 10"},
        Case{"OrOfRanges",
             "({V_MA_ARTICULOS.IdArticulo} >= 'A' AND {V_MA_ARTICULOS.IdArticulo} <= 'B') OR "
             "{V_MA_ARTICULOS.EXENTO} = 1",
             "(Artículos: desde A hasta B) o exentos"},
        Case{"NotOfSeveral", "NOT ({V_MA_ARTICULOS.USALOTE} = 1 OR {V_MA_ARTICULOS.EXENTO} = 1)",
             "No (usa lote o exentos)"},
        Case{"ColumnsCompared", "{V_MA_ARTICULOS.Stock} < {V_MA_ARTICULOS.Costo}", "Stock menor que Costo"},
        Case{"NumbersAsTheLocaleWritesThem", "{V_MA_ARTICULOS.Stock} >= 1234.5", "Stock: desde 1.234,5"},
        // A flag column tested against anything but 0 or 1 is a value like any other.
        Case{"FlagWithOtherValue", "{V_MA_ARTICULOS.SUSPENDIDO} = 2", "SUSPENDIDO: 2"},
        Case{"BlankValueInGuillemets", "{V_MA_ARTICULOS.Descripcion} >= ' '", "Descripciones: desde « »"},
        Case{"LineBreakInAValue", "{V_MA_ARTICULOS.Descripcion} >= 'Tornillo\nacero'",
             "Descripciones: desde Tornillo↵acero"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CriteriaLines, BreakBetweenPhrasesThenBetweenWordsAndCutTheLastLine) {
  // One character is one unit wide.
  const auto width = [](const QString& text) { return double(text.size()); };
  // The arguments are the phrases, the line width, the most lines allowed and the measure. Here 3
  // + 3 + 3 = 9 units fit in 20, so both phrases share a line.
  EXPECT_EQ(wrapPhrases({QStringLiteral("aaa"), QStringLiteral("bbb")}, 20, 3, width),
            QStringList{QStringLiteral("aaa · bbb")});
  // The first two phrases with their separator take 4 + 3 + 4 = 11 units, exactly the limit, which
  // still fits. The third starts a new line, and the separator at the break is dropped.
  EXPECT_EQ(wrapPhrases({QStringLiteral("aaaa"), QStringLiteral("bbbb"), QStringLiteral("cc")}, 11, 3, width),
            (QStringList{QStringLiteral("aaaa · bbbb"), QStringLiteral("cc")}));
  // A phrase longer than a line goes on over the next at a blank.
  EXPECT_EQ(wrapPhrases({QStringLiteral("x"), QStringLiteral("one two three")}, 9, 3, width),
            (QStringList{QStringLiteral("x · one"), QStringLiteral("two three")}));
  // No more lines than allowed: the last one ends in an ellipsis and no wider than a line.
  const QStringList cut =
      wrapPhrases({QStringLiteral("aaaa"), QStringLiteral("bbbb"), QStringLiteral("cccc")}, 6, 2, width);
  // Two phrases on a line would need 11 units of the 6 there are, so each takes its own and the
  // third finds no line left. The size is asserted because the indexing below would be out of
  // range on a shorter list.
  ASSERT_EQ(cut.size(), 2);
  EXPECT_EQ(cut[0], QStringLiteral("aaaa"));
  EXPECT_EQ(cut[1], QStringLiteral("bbbb…"));
  // No phrases give no lines at all, rather than one empty line.
  EXPECT_TRUE(wrapPhrases({}, 10, 3, width).isEmpty());
}

TEST(DocumentName, IsTheTitleAndTheDateAsAFileSystemTakesThem) {
  // The time of day is set but does not show in the names expected below.
  const QDateTime when(QDate(2024, 5, 3), QTime(10, 15));
  EXPECT_EQ(documentName(QStringLiteral("Inventario valorizado"), when),
            QStringLiteral("Inventario valorizado 03-05-2024"));
  // Outer blanks are trimmed, the colon, slash and quotes each become a hyphen, and the line break
  // becomes its visible mark.
  EXPECT_EQ(documentName(QStringLiteral(" Stock: 1/2\n\"A\" "), when),
            QStringLiteral("Stock- 1-2↵-A- 03-05-2024"));
  // A title of blanks alone counts as empty and falls back to a fixed word, so the name is never
  // just a date.
  EXPECT_EQ(documentName(QStringLiteral("  "), when), QStringLiteral("Informe 03-05-2024"));
}

struct Printable {
  const char* name;
  const char16_t* text;
  const char16_t* shown;
};

class PrintableTexts : public ::testing::TestWithParam<Printable> {};

// Both texts are read up to their terminating zero, so a value with a NUL inside cannot be a row
// of this table and has a test of its own.
TEST_P(PrintableTexts, NeverBreakALine) {
  EXPECT_EQ(printableText(QString::fromUtf16(GetParam().text)), QString::fromUtf16(GetParam().shown));
}

// A NUL inside a value is a control character like the others: marked, and what follows it kept.
TEST(PrintableText, MarksAnEmbeddedNulAndKeepsWhatFollows) {
  // The array has no terminator, so the view must be given its length: all three units are read,
  // the zero included.
  const char16_t text[] = {u'a', 0, u'b'};
  EXPECT_EQ(printableText(QStringView(text, 3)), QStringLiteral("a�b"));
}

// A carriage return with its line feed counts as one break, not two, and a tab becomes a blank.
// Each override, embedding or isolate character gives one replacement mark, so four in a row give
// four, while the right-to-left mark U+200F passes through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Table, PrintableTexts,
    ::testing::Values(Printable{"Plain", u"Tornillo «Ñandú» 3/8\"", u"Tornillo «Ñandú» 3/8\""},
                      Printable{"NewLine", u"Tornillo\nacero", u"Tornillo↵acero"},
                      Printable{"WindowsLineEnd", u"a\r\nb", u"a↵b"},
                      Printable{"CarriageReturnAlone", u"a\rb", u"a↵b"},
                      Printable{"UnicodeSeparators", u"a\u2028b\u2029c\u0085d", u"a↵b↵c↵d"},
                      Printable{"VerticalTabAndFormFeed", u"a\vb\fc", u"a↵b↵c"},
                      Printable{"Tab", u"a\tb", u"a b"},
                      Printable{"OtherControls", u"a\u0001b\u001bc\u007fd\u009be", u"a�b�c�d�e"},
                      // Marked, never applied: "gnp.exe" after a right-to-left override would read "exe.png".
                      Printable{"BidiOverridesEmbeddingsAndIsolates",
                                u"\u202egnp.exe \u202a\u202b\u202c\u202d \u2066\u2067\u2068\u2069 \u200f",
                                u"�gnp.exe ���� ���� \u200f"},
                      Printable{"Empty", u"", u""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
