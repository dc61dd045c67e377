/*
 * Runs two configuration reads, Cfg and NombreReporte, against installed doubles that can be told
 * to fail, and feeds the error prompt a queue of answers. In the parameterized tests a working
 * session with one matching row is set up first, then the case's arrangement breaks one step, then
 * the answers are loaded and the function is called. The returned text, the prompted error numbers
 * in order and the use of every answer together fix the path taken. Both suites share one case
 * type, and two plain tests check the exact query text and arguments in the call log.
 */
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "Printing.h"
#include "session/ModGlobal.h"
#include "support/Doubles.h"

// Cfg and NombreReporte on the data session's double, with a scripted error prompt: what each answer does at
// the steps where the answers differ.

namespace {

using namespace Qt::StringLiterals;
using doubles::InstalledDoubles;
using runtime::RuntimeError;
namespace prompt = components::prompt;

constexpr int16_t kRetry = prompt::kRetry;
constexpr int16_t kIgnore = prompt::kIgnore;
constexpr int16_t kAbort = prompt::kAbort;

// One read, its arrangement, the prompt's answers and what comes of them.
struct PromptCase {
  // Becomes the test's name through the lambda at the end of each instantiation, so it must be
  // unique in its suite and hold only characters that GoogleTest allows in names.
  const char* tag;
  std::function<void(InstalledDoubles&)> arrange;
  // Taken one for each prompt, in order; the tests fail when any is left over, so the list must be
  // exactly as long as promptedErrors.
  std::deque<int16_t> answers;
  QString expected;
  std::vector<int> promptedErrors;    // the error numbers the prompt showed, in order
  bool closedThroughSession = false;  // Cfg only: CloseRecordset was called
};

// GoogleTest finds this overload by argument type; without it a failure would dump the raw bytes
// of the struct.
void PrintTo(const PromptCase& c, std::ostream* os) {
  *os << c.tag;
}

// A result of one row. The key column holds NOMBRE, the key the test asks for, so only the value
// varies.
doubles::Rows Valor(const QVariant& value) {
  return {{{u"CLAVE"_s, u"NOMBRE"_s}, {u"Valor"_s, value}}};
}

const RuntimeError kTypeMismatch(runtime::errors::kTypeMismatch, u"Type mismatch"_s);
constexpr int kProvider = runtime::errors::kProviderError;
constexpr int kClosed = runtime::errors::kObjectClosed;

class CfgPromptTest : public ::testing::TestWithParam<PromptCase> {};

TEST_P(CfgPromptTest, ActsOnTheAnswer) {
  const PromptCase& c = GetParam();
  InstalledDoubles d;
  d.session->connected = true;
  // Gives the same row for every query; the query text itself is checked in a separate test below.
  d.session->rowsFor = [](const QString&) { return Valor(u"Dalvemo S.A."_s); };
  // Must come after the working setup, so that a case can override it, and before the call.
  c.arrange(d);
  d.tools->promptAnswers = c.answers;

  EXPECT_EQ(ModGlobal::Cfg(u"NOMBRE"_s), c.expected);

  std::vector<int> prompted;
  for (const auto& p : d.tools->prompts) {
    prompted.push_back(p.number);
    EXPECT_EQ(p.context, u"Cfg"_s);
  }
  // Catches a wrong error, a wrong order and a prompt too many; the check for leftover answers
  // below covers a prompt too few.
  EXPECT_EQ(prompted, c.promptedErrors);
  EXPECT_TRUE(d.tools->promptAnswers.empty()) << "every scripted answer was used";
  // An abort at the open leaves this call out, while an ignored open still reaches it.
  EXPECT_EQ(d.log.contains(u"DataSession.CloseRecordset()"_s), c.closedThroughSession);
  EXPECT_EQ(d.session->liveRecordsets, 0) << "the record set is released when Cfg returns";
}

// openFailures counts how many opens fail before one succeeds: with 2, the first and second open
// each prompt with the provider error, two retries use up both answers, and the third open gives
// the row.
INSTANTIATE_TEST_SUITE_P(
    Cfg, CfgPromptTest,
    ::testing::Values(
        PromptCase{"RetryRepeatsTheQuery",
                   [](auto& d) { d.session->openFailures = 2; },
                   {kRetry, kRetry},
                   u"Dalvemo S.A."_s,
                   {kProvider, kProvider},
                   true},
        // After an ignored failure of the open, the test fails, then the row-reading step (not the no-row
        // blank), then the close: nothing was ever read.
        PromptCase{"IgnoreGoesThroughEveryStepAfterTheOpen",
                   [](auto& d) { d.session->openFailures = 1; },
                   {kIgnore, kIgnore, kIgnore, kIgnore},
                   u""_s,
                   {kProvider, kClosed, kClosed, kClosed},
                   true},
        PromptCase{"AbortAtTheOpenSkipsTheClose",
                   [](auto& d) { d.session->openFailures = 1; },
                   {kAbort},
                   u""_s,
                   {kProvider},
                   false},
        PromptCase{"AnyOtherAnswerGivesUp",
                   [](auto& d) { d.session->openFailures = 1; },
                   {1},
                   u""_s,
                   {kProvider},
                   false},
        PromptCase{"IgnoredRowReadGoesToTheCloseWithoutTheBlank",
                   [](auto& d) { d.tools->failures.emplace(u"NullToText"_s, kTypeMismatch); },
                   {kIgnore},
                   u""_s,
                   {runtime::errors::kTypeMismatch},
                   true},
        PromptCase{"IgnoredCloseKeepsTheValue",
                   [](auto& d) { d.session->failures.emplace(u"CloseRecordset"_s, kTypeMismatch); },
                   {kIgnore},
                   u"Dalvemo S.A."_s,
                   {runtime::errors::kTypeMismatch},
                   true},
        PromptCase{"AbortedCloseGivesEmptyTextThoughTheValueWasRead",
                   [](auto& d) { d.session->failures.emplace(u"CloseRecordset"_s, kTypeMismatch); },
                   {kAbort},
                   u""_s,
                   {runtime::errors::kTypeMismatch},
                   true},
        PromptCase{"ConnectionFailureRetriedWithTheOpen",
                   [](auto& d) {
                     d.session->failures.emplace(u"Connection"_s, kTypeMismatch);
                     // Limits the failure to the first call. Without this entry the connection
                     // would fail again after the retry and the single answer would not be enough.
                     d.session->failTimes[u"Connection"_s] = 1;
                   },
                   {kRetry},
                   u"Dalvemo S.A."_s,
                   {runtime::errors::kTypeMismatch},
                   true}),
    [](const auto& info) { return std::string(info.param.tag); });

// The column is trimmed in the SQL but the key is not, so a key with outer blanks goes into the
// literal unchanged.
TEST(Cfg, PassesTheKeyUntrimmedAndTheSessionsConnection) {
  InstalledDoubles d;
  d.session->connected = true;

  // No rowsFor is set here, so the query finds nothing.
  EXPECT_EQ(ModGlobal::Cfg(u" PIVA "_s), u" "_s) << "no row gives one blank";

  EXPECT_TRUE(d.log.contains(
      u"DataSession.OpenRecordset(SELECT * FROM TA_CONFIGURACION WHERE LTRIM(RTRIM(CLAVE)) = ' PIVA ', "
      "connection, 0, 1, -1)"_s));
}

class NombreReportePromptTest : public ::testing::TestWithParam<PromptCase> {};

// Follows the same steps as the Cfg test, but expects that the session's CloseRecordset is not
// called on any path.
TEST_P(NombreReportePromptTest, ActsOnTheAnswer) {
  const PromptCase& c = GetParam();
  InstalledDoubles d;
  d.session->connected = true;
  d.session->rowsFor = [](const QString&) {
    return doubles::Rows{{{u"NOMBRE"_s, u"MA_Inv1"_s}, {u"Archivo"_s, u"MA_Inv1.rpt"_s}}};
  };
  // Runs after the default row is set, because NullFile replaces that row.
  c.arrange(d);
  d.tools->promptAnswers = c.answers;

  EXPECT_EQ(ModGlobal::NombreReporte(u"MA_Inv1"_s, QString()), c.expected);

  std::vector<int> prompted;
  for (const auto& p : d.tools->prompts) {
    prompted.push_back(p.number);
    EXPECT_EQ(p.context, u"NombreReporte$"_s);
  }
  EXPECT_EQ(prompted, c.promptedErrors);
  EXPECT_TRUE(d.tools->promptAnswers.empty()) << "every scripted answer was used";
  EXPECT_FALSE(d.log.contains(u"DataSession.CloseRecordset()"_s)) << "the record set closes itself";
  EXPECT_EQ(d.session->liveRecordsets, 0) << "the record set is released when NombreReporte returns";
}

constexpr int kNull = runtime::errors::kInvalidUseOfNull;

// Keeps the row but makes its file a typed null, so the lookup succeeds and only reading the file
// name fails.
void NullFile(InstalledDoubles& d) {
  d.session->rowsFor = [](const QString&) {
    return doubles::Rows{
        {{u"NOMBRE"_s, u"MA_Inv1"_s}, {u"Archivo"_s, QVariant(QMetaType::fromType<QString>())}}};
  };
}

// A retry does not change the data: with the null file the second attempt meets the same null and
// prompts again, so that case needs a second answer to end. An ignored open prompts three more
// times, since each later step meets a closed record set.
INSTANTIATE_TEST_SUITE_P(
    NombreReporte, NombreReportePromptTest,
    ::testing::Values(
        PromptCase{"RetryRepeatsTheQuery",
                   [](auto& d) { d.session->openFailures = 1; },
                   {kRetry},
                   u"MA_Inv1.rpt"_s,
                   {kProvider}},
        PromptCase{"IgnoreAfterTheOpenGivesEmptyTextNotTheName",
                   [](auto& d) { d.session->openFailures = 1; },
                   {kIgnore, kIgnore, kIgnore, kIgnore},
                   u""_s,
                   {kProvider, kClosed, kClosed, kClosed}},
        PromptCase{
            "AbortAtTheOpen", [](auto& d) { d.session->openFailures = 1; }, {kAbort}, u""_s, {kProvider}},
        PromptCase{"NullFileIgnored", NullFile, {kIgnore}, u""_s, {kNull}},
        PromptCase{"NullFileRetriedThenAborted", NullFile, {kRetry, kAbort}, u""_s, {kNull, kNull}}),
    [](const auto& info) { return std::string(info.param.tag); });

// The trimmed name is used for the lookup alone; the fallback result keeps its blanks. A suffix of
// two blanks counts as none, so no bar appears in the query.
TEST(NombreReporte, LeavesTheConnectionOutAndTrimsTheLookupName) {
  InstalledDoubles d;
  d.session->connected = true;

  EXPECT_EQ(ModGlobal::NombreReporte(u" MA_Inv2 "_s, u"  "_s), u" MA_Inv2 "_s)
      << "no row: the name as passed";

  EXPECT_TRUE(d.log.contains(
      u"DataSession.OpenRecordset(SELECT * FROM TA_REPORTES WHERE NOMBRE = 'MA_Inv2', (left out), 0, 1, -1)"_s));
}

}  // namespace
