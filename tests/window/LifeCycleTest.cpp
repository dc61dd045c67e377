// The window's life cycle: the load sequence, the height by report type, the article-code frame's title, the
// unload and the failure rule.
#include <QCheckBox>
#include <QGroupBox>
#include <QKeySequence>
#include <QRadioButton>
#include <QWindow>
#include <new>
#include <ostream>
#include <stdexcept>

#include "WindowFixture.h"
#include "report_window/HandlerGuard.h"
#include "support/Eventually.h"

using namespace Qt::StringLiterals;

namespace window_test {
namespace {

// The position in the call log of the first entry that starts with the text; -1 when there is none.
qsizetype firstCall(const QStringList& log, const QString& start) {
  for (qsizetype i = 0; i < log.size(); ++i) {
    // A prefix is enough to match because an entry carries its arguments after the method name:
    // "Platform.CommandLine(" finds the call whatever it was given. Equal entries further on are
    // not seen, so a test that cares about repeats counts them itself.
    if (log.at(i).startsWith(start)) return i;
  }
  return -1;
}

// Leaves neither report type selected, a state the user cannot reach by clicking. Qt ignores
// setChecked(false) on the checked button of an auto-exclusive group, so the exclusiveness is
// lifted for the change and restored afterwards, which keeps later selections exclusive.
void selectNoReportType(Dalvemo& window) {
  for (int index : window.OptTipoReporte.Indexes()) {
    QRadioButton& option = window.OptTipoReporte(index);
    option.setAutoExclusive(false);
    option.setChecked(false);
    option.setAutoExclusive(true);
  }
}

// Both hooks are installed before open(), since the load runs inside it. They record the window's
// state at the moment of the call, which shows what each step finds done already; a look after
// open() would show only the final state.
TEST_F(WindowTest, LoadRunsItsStepsInOrder) {
  configureArticleName(u"productos"_s);
  struct AtApply {
    // Starts as true, the opposite of what is expected, so that the check fails if the hook never
    // ran.
    bool lookupEnabled = true;
    QString table, title;
    double clientHeight = 0;
    QVariant style;
  } atApply;
  double heightAtTitle = 0;
  // The former answers are copied before the hook replaces them, and the hook ends by asking the
  // copy. Calling the session's own rowsFor there would call the hook itself again without end.
  const auto selects = doubles.session->rowsFor;
  doubles.session->rowsFor = [&, selects](const QString& select) {
    // During the session start-up, upset the height: the load's report-type step puts it right before the
    // frame is titled.
    if (select.contains(u"'TituloClientes'"_s)) TheDalvemo->setFixedHeight(50);
    // The 50 pixels set earlier are 750 twips at 96 dpi, far from the 4620 expected here, so the
    // check on this value passes only if the load set the height between the two selects.
    if (select.contains(u"'NombreArticulos'"_s)) heightAtTitle = twipsY(TheDalvemo->height());
    return selects(select);
  };
  doubles.tools->applyWindowSettings = [&](QWidget& w) {
    auto& window = static_cast<Dalvemo&>(w);
    atApply = {window.TBarRep1->LookupButtonEnabled(), window.TablaPrincipal, window.frmCodigo->title(),
               twipsY(window.height()), window.TBarRep1->StyleBar()};
  };
  open();

  const QStringList& log = doubles.log;
  const qsizetype session = firstCall(log, u"Platform.CommandLine("_s);
  const qsizetype prepare = log.indexOf(u"GeneralTools.PrepareWindow(Dalvemo, 0)"_s);
  const qsizetype dress = log.indexOf(u"WorkstationInfo.DressWindow(Dalvemo)"_s);
  const qsizetype title = firstCall(
      log,
      u"DataSession.OpenRecordset(SELECT * FROM TA_CONFIGURACION WHERE LTRIM(RTRIM(CLAVE)) = 'NombreArticulos'"_s);
  const qsizetype apply = log.indexOf(u"GeneralTools.ApplyWindowSettings(Dalvemo)"_s);
  // A missing entry has position -1. With the session at 0 or later, each strict comparison below
  // also proves that the next entry exists, so the chain checks presence as well as order.
  EXPECT_GE(session, 0);
  EXPECT_LT(session, prepare);
  EXPECT_LT(prepare, dress);
  EXPECT_LT(dress, title);
  EXPECT_LT(title, apply);
  // The positions above are those of the first occurrence, so a second call would go unnoticed
  // without the counts.
  EXPECT_EQ(log.count(u"GeneralTools.PrepareWindow(Dalvemo, 0)"_s), 1);
  EXPECT_EQ(log.count(u"GeneralTools.ApplyWindowSettings(Dalvemo)"_s), 1);

  // Client area of the shorter height: the window is not shown yet, so no frame is reported.
  EXPECT_NEAR(heightAtTitle, 4620, pixelTwipsY());
  EXPECT_FALSE(atApply.lookupEnabled);
  EXPECT_EQ(atApply.table, u"V_MA_ARTICULOS"_s);
  EXPECT_EQ(atApply.title, u"Productos"_s);
  EXPECT_NEAR(atApply.clientHeight, 4620, pixelTwipsY());
  EXPECT_EQ(atApply.style.toInt(), 1);  // dressed before: the default of "FlatToolbars"
  EXPECT_FALSE(doubles.platform->endedWith.has_value());
  EXPECT_TRUE(doubles.platform->messages.empty());
}

struct ReportTypeAfterLoad {
  // Becomes the last part of the test's name, so it must be unique within the suite and hold only
  // letters, digits and underscores.
  const char* tag;
  int selected;  // -1: neither
  int outerHeight;
};
// GoogleTest finds this overload through the namespace of the row's type and uses it in its
// messages; without it a row would be printed as raw bytes.
void PrintTo(const ReportTypeAfterLoad& row, std::ostream* os) {
  *os << row.tag;
}

class HeightAfterLoad : public WindowTest, public ::testing::WithParamInterface<ReportTypeAfterLoad> {};

// The hook selects the option by code while the load is still running, with no mouse press to set
// the height, so the load itself must work the height out after the settings are applied.
TEST_P(HeightAfterLoad, FollowsTheReportTypeThatTheSettingsLeave) {
  const int selected = GetParam().selected;
  doubles.tools->applyWindowSettings = [selected](QWidget& w) {
    auto& window = static_cast<Dalvemo&>(w);
    if (selected < 0) {
      selectNoReportType(window);
    } else {
      window.OptTipoReporte(selected).setChecked(true);
    }
  };
  open();
  show();
  EXPECT_NEAR(outerHeightTwips(), GetParam().outerHeight, pixelTwipsY());
}

// Outer heights, with the window's frame: 4995 is 375 twips more than the client height of 4620
// that is checked before the window is shown.
INSTANTIATE_TEST_SUITE_P(Window, HeightAfterLoad,
                         ::testing::Values(ReportTypeAfterLoad{"Valorizado", 1, 5865},
                                           ReportTypeAfterLoad{"FichaDeControl", 0, 4995},
                                           ReportTypeAfterLoad{"Neither", -1, 4995}),
                         [](const auto& info) { return std::string(info.param.tag); });

// The price frame starts at 4560 twips and is 855 high. A client height of 4620 shows its top 60
// twips, four pixels at 96 dpi, while its controls start at 4560 + 240 = 4800, below the edge. The
// taller window has 5865 - 375 = 5490, enough for the frame's end at 5415.
TEST_F(WindowTest, AtTheShorterHeightOnlyTheUpperEdgeOfThePriceFrameIsInView) {
  open();
  show();
  const QRect client = window->rect();
  EXPECT_TRUE(client.intersects(window->Frame4->geometry()));
  for (QWidget* control :
       {static_cast<QWidget*>(window->ChkIVA), static_cast<QWidget*>(&window->OptClPrecio(0)),
        static_cast<QWidget*>(&window->OptClPrecio(4))}) {
    // These controls are children of the frame, so their own geometry is relative to it and has to
    // be mapped to the window before it is compared with the client area.
    const QRect at(control->mapTo(window.get(), QPoint(0, 0)), control->size());
    EXPECT_FALSE(client.intersects(at)) << control->objectName().toStdString();
  }
  window->OptTipoReporte_MouseDown(1, 1, 0, 0, 0);
  const QRect frame4 = window->Frame4->geometry();
  EXPECT_TRUE(window->rect().contains(frame4));
}

struct ArticleName {
  const char* tag;
  // Without a row the test configures nothing, which differs from a row holding an empty text;
  // both must end in the default title.
  std::optional<QString> configured;  // no value: the key has no row
  QString title;
};
void PrintTo(const ArticleName& row, std::ostream* os) {
  *os << row.tag;
}

class FrameTitle : public WindowTest, public ::testing::WithParamInterface<ArticleName> {};

TEST_P(FrameTitle, IsTheConfiguredNameInProperCase) {
  if (GetParam().configured) {
    // Has to come before open(), because the load reads the name.
    configureArticleName(*GetParam().configured);
  }
  open();
  const QString title = window->frmCodigo->title();
  EXPECT_EQ(title, GetParam().title);
  // The access key of the caption laid out ("Co&digo") goes with it; only a configured "&" gives one.
  EXPECT_EQ(QKeySequence::mnemonic(title).isEmpty(), !title.contains(u'&'));
}

// Only the letter after a separator is raised: neither "&" nor the apostrophe nor the hyphen
// counts as one, hence "Art&iculos" and "O'neil-smith".
INSTANTIATE_TEST_SUITE_P(
    Window, FrameTitle,
    ::testing::Values(ArticleName{"BlanksAround", u"  ARTICULOS  "_s, u"Articulos"_s},
                      ArticleName{"SeveralWords", u"productos de limpieza"_s, u"Productos De Limpieza"_s},
                      ArticleName{"MixedCase", u"pRoDuCtOs dE lImPiEzA"_s, u"Productos De Limpieza"_s},
                      ArticleName{"Empty", u""_s, u"Código"_s},
                      ArticleName{"BlanksOnly", u"   "_s, u"Código"_s},
                      ArticleName{"NoRow", std::nullopt, u"Código"_s},
                      ArticleName{"AccessKey", u"art&iculos"_s, u"Art&iculos"_s},
                      // Only blanks are trimmed; the other white space separates words and stays.
                      ArticleName{"OtherSeparators", u"\tuno\ndos\vtres\fcuatro\rcinco"_s,
                                  u"\tUno\nDos\vTres\fCuatro\rCinco"_s},
                      ArticleName{"NullSeparates", u"uno"_s + QChar(u'\0') + u"dos"_s,
                                  u"Uno"_s + QChar(u'\0') + u"Dos"_s},
                      ArticleName{"PunctuationIsNoSeparator", u"o'neil-smith"_s, u"O'neil-smith"_s}),
    [](const auto& info) { return std::string(info.param.tag); });

// A press of any mouse button on a report-type option sets the height at once, before any click completes.
struct Press {
  const char* tag;
  int option;
  Qt::MouseButton button;
  int startHeightOption;  // the option whose height the window has before the press
  int outerHeight;
};
void PrintTo(const Press& row, std::ostream* os) {
  *os << row.tag;
}

class ReportTypePress : public WindowTest, public ::testing::WithParamInterface<Press> {};

TEST_P(ReportTypePress, SetsTheHeightOfThePressedOption) {
  const Press& press = GetParam();
  open();
  show();
  // Gives the window the starting height without touching the selection by mouse. Where it belongs
  // to the other option, the expected height can only come from the press that follows.
  window->OptTipoReporte_MouseDown(static_cast<int16_t>(press.startHeightOption), 1, 0, 0, 0);
  QRadioButton& option = window->OptTipoReporte(press.option);
  const bool selectedBefore = option.isChecked();
  const QPoint inside(8, option.height() / 2);
  QTest::mousePress(&option, press.button, {}, inside);
  EXPECT_NEAR(outerHeightTwips(), press.outerHeight, pixelTwipsY());
  EXPECT_EQ(option.isChecked(), selectedBefore);  // the press alone selects nothing
  // The release completes a left click and may select the option; the height must stay as the
  // press left it.
  QTest::mouseRelease(&option, press.button, {}, inside);
  EXPECT_NEAR(outerHeightTwips(), press.outerHeight, pixelTwipsY());
}

INSTANTIATE_TEST_SUITE_P(Window, ReportTypePress,
                         ::testing::Values(Press{"LeftOnValorizado", 1, Qt::LeftButton, 0, 5865},
                                           Press{"RightOnValorizado", 1, Qt::RightButton, 0, 5865},
                                           Press{"MiddleOnValorizado", 1, Qt::MiddleButton, 0, 5865},
                                           Press{"LeftOnFicha", 0, Qt::LeftButton, 1, 4995},
                                           Press{"RightOnFicha", 0, Qt::RightButton, 1, 4995},
                                           Press{"OnTheSelectedOption", 0, Qt::LeftButton, 0, 4995}),
                         [](const auto& info) { return std::string(info.param.tag); });

class Unload : public WindowTest, public ::testing::WithParamInterface<bool> {};

// Both cases expect the same log, exit code and absence of messages: a failure while releasing is
// neither shown to the user nor allowed to stop the unload.
TEST_P(Unload, TheCloseBoxReleasesHidesAndEndsTheProgramEvenWhenReleasingFails) {
  const bool releaseFails = GetParam();
  if (releaseFails) {
    doubles.tools->failures.emplace(
        u"ReleaseWindow"_s, runtime::RuntimeError(91, u"Object variable or With block variable not set"_s));
  }
  open();
  show();
  ASSERT_EQ(TheDalvemo, window.get());
  doubles.log.clear();
  // The native window handle exists only once the window has been shown, so show() must come
  // first. Closing through it takes the route of the title bar's close box.
  window->windowHandle()->close();

  EXPECT_EQ(doubles.log,
            QStringList({u"GeneralTools.ReleaseWindow(Dalvemo)"_s, u"Platform.EndProgram(0)"_s}));
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(TheDalvemo, nullptr);
  // An empty optional never equals 0, so this also proves that the program was ended. A handler's
  // failure ends it with 1 instead.
  EXPECT_EQ(doubles.platform->endedWith, 0);
  EXPECT_TRUE(doubles.platform->messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Window, Unload, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "ReleaseFails" : "ReleaseWorks"; });

// What leaves a handler, and what the user is shown before the program ends.
struct Failure {
  const char* tag;
  // A function that throws, rather than a stored exception, because the rows throw types without a
  // common base, down to a plain int.
  std::function<void()> raise;
  int number;
  QString description;
};
void PrintTo(const Failure& row, std::ostream* os) {
  *os << row.tag;
}

class FailingHandler : public WindowTest, public ::testing::WithParamInterface<Failure> {};

// The hook selects "Valorizado" just before it throws. Had the load gone on, it would have applied
// the taller height, so the shorter one at the end shows that it stopped.
TEST_P(FailingHandler, EndsInTheMessageBoxAndTheEndOfTheProgram) {
  const Failure& failure = GetParam();
  doubles.tools->applyWindowSettings = [&failure](QWidget& w) {
    static_cast<Dalvemo&>(w).OptTipoReporte(1).setChecked(true);
    failure.raise();
  };
  open();

  ASSERT_EQ(doubles.platform->messages.size(), 1u);
  EXPECT_EQ(doubles.platform->messages.front().first, failure.number);
  EXPECT_EQ(doubles.platform->messages.front().second, failure.description);
  EXPECT_EQ(doubles.log.last(), u"Platform.EndProgram(1)"_s);
  // The load stopped at the failure: the report type was not applied again.
  EXPECT_NEAR(twipsY(window->height()), 4620, pixelTwipsY());
}

// A runtime error keeps its own number and text, while other standard exceptions give their text
// under the internal number. std::bad_alloc is a standard exception too but must come out as 7, so
// it has to be told apart before the general case.
INSTANTIATE_TEST_SUITE_P(
    Window, FailingHandler,
    ::testing::Values(Failure{"RuntimeError",
                              [] { throw runtime::RuntimeError(5, u"Invalid procedure call or argument"_s); },
                              5, u"Invalid procedure call or argument"_s},
                      Failure{"OutOfMemory", [] { throw std::bad_alloc(); }, 7, u"Out of memory"_s},
                      Failure{"OtherException", [] { throw std::runtime_error("index out of range"); },
                              report_window::kInternalErrorNumber, u"index out of range"_s},
                      Failure{"Unknown", [] { throw 42; }, report_window::kInternalErrorNumber,
                              u"Internal error"_s}),
    [](const auto& info) { return std::string(info.param.tag); });

// Two calls are set to fail, but PrepareWindow comes before DressWindow in the load. Its 438 is
// the single message, and error 13 must not appear.
TEST_F(WindowTest, AComponentCallFailingInTheLoadIsShownWithItsNumber) {
  doubles.workstation->failures.emplace(u"DressWindow"_s, runtime::RuntimeError(13, u"Type mismatch"_s));
  doubles.tools->failures.emplace(
      u"PrepareWindow"_s, runtime::RuntimeError(438, u"Object doesn't support this property or method"_s));
  open();
  ASSERT_EQ(doubles.platform->messages.size(), 1u);
  EXPECT_EQ(doubles.platform->messages.front().first, 438);
  EXPECT_EQ(doubles.log.indexOf(u"GeneralTools.ApplyWindowSettings(Dalvemo)"_s), -1);
  EXPECT_EQ(doubles.platform->endedWith, 1);
}

TEST_F(WindowTest, ASessionThatCannotOpenEndsTheProgramBeforeTheWindowIsPrepared) {
  doubles.session->connectSucceeds = false;
  open();
  EXPECT_TRUE(doubles.platform->endedWith.has_value());
  EXPECT_TRUE(doubles.platform->messages.empty());
  // The prefix leaves out the arguments, so a call for any window would be found.
  EXPECT_EQ(firstCall(doubles.log, u"GeneralTools.PrepareWindow"_s), -1);
}

}  // namespace
}  // namespace window_test
