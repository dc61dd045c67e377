// The article-code frame's title in proper case for letters of every kind: through the real window's load,
// with the configured name as the configuration table holds it.
#include <QGroupBox>

#include "WindowFixture.h"

using namespace Qt::StringLiterals;

namespace window_test {
namespace {

struct Letters {
  const char* tag;
  QString configured;
  QString title;
};
void PrintTo(const Letters& row, std::ostream* os) {
  *os << row.tag;
}

class ProperCaseTitle : public WindowTest, public ::testing::WithParamInterface<Letters> {};

TEST_P(ProperCaseTitle, CasesEveryLetter) {
  configureArticleName(GetParam().configured);
  open();
  EXPECT_EQ(window->frmCodigo->title(), GetParam().title);
}

// Outside the Basic Multilingual Plane: Deseret, Osage and Adlam letters, each a surrogate pair.
const QString kDeseretCapitalLongI = QString::fromUcs4(U"\U00010400");
const QString kDeseretSmallLongI = QString::fromUcs4(U"\U00010428");
const QString kDeseretCapitalEw = QString::fromUcs4(U"\U00010413");
const QString kDeseretSmallEw = QString::fromUcs4(U"\U0001043B");
const QString kOsageCapitalA = QString::fromUcs4(U"\U000104B0");
const QString kOsageSmallA = QString::fromUcs4(U"\U000104D8");
const QString kAdlamCapitalAlif = QString::fromUcs4(U"\U0001E900");
const QString kAdlamSmallAlif = QString::fromUcs4(U"\U0001E922");

INSTANTIATE_TEST_SUITE_P(
    , ProperCaseTitle,
    ::testing::Values(
        Letters{"SpanishAccentsAndEnye", u"ÑANDÚ ÁRBOL ÉPICO"_s, u"Ñandú Árbol Épico"_s},
        // Lower case "i̇" is two units: "i" and a combining dot above.
        Letters{"CapitalIWithDotInsideAWord", u"ALİ"_s, u"Ali\u0307"_s},
        Letters{"CapitalIWithDotStartingAWord", u"İZMIR"_s, u"İzmir"_s},
        Letters{"SurrogatePairsLowered", kDeseretCapitalLongI + kDeseretCapitalEw + kDeseretCapitalLongI,
                kDeseretCapitalLongI + kDeseretSmallEw + kDeseretSmallLongI},
        Letters{"SurrogatePairsRaised",
                kDeseretSmallEw + kDeseretSmallLongI + u" "_s + kOsageSmallA + kOsageCapitalA,
                kDeseretCapitalEw + kDeseretSmallLongI + u" "_s + kOsageCapitalA + kOsageSmallA},
        Letters{"AdlamBetweenLatin", u"x"_s + kAdlamCapitalAlif + u" "_s + kAdlamSmallAlif + u"Y"_s,
                u"X"_s + kAdlamSmallAlif + u" "_s + kAdlamCapitalAlif + u"y"_s},
        // Title case, not upper case: one letter may become two, of which only the first is a capital.
        Letters{"SharpSStartingAWordIsSs", u"ßtrasse"_s, u"Sstrasse"_s},
        Letters{"SharpSInsideAWordStays", u"STRAßE"_s, u"Straße"_s},
        Letters{"LigatureStartingAWord", u"\uFB01NO \uFB02AN"_s, u"Fino Flan"_s},
        Letters{"LigatureInsideAWordStays", u"A\uFB01NO"_s, u"A\uFB01no"_s},
        Letters{"DigraphInTitleCase", u"\u01C6ungla \u01C4UNGLA"_s, u"\u01C5ungla \u01C5ungla"_s},
        Letters{"ApostropheNStartingAWord", u"\u0149"_s, u"\u02BCN"_s},
        Letters{"GreekFinalSigma", u"ΟΔΟΣ ΚΑΛΟΣ"_s, u"Οδος Καλος"_s.replace(u'σ', u'ς')},
        Letters{"CombiningMarkFollowsItsLetter", u"e\u0301CLAIR"_s, u"E\u0301clair"_s},
        Letters{"DigitsAndSignsStayAndSeparateNothing", u"3ER (NIVEL)"_s, u"3er (nivel)"_s}),
    [](const auto& info) { return std::string(info.param.tag); });

}  // namespace
}  // namespace window_test
