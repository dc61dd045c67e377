/*
 * Runs StartSession against installed doubles and checks what it leaves in the module's variables,
 * in the doubles and in their shared call log. Start-up reads the folder, command line,
 * workstation identity and INI style, parses the command line only if no session is open,
 * connects, then sets up reports and the query catalog and reads three configuration values. The
 * tests separate three outcomes: it runs to the end, it ends the program, or it stops silently.
 * Since the last one returns just like a full run, the tests tell them apart by the log and by
 * which variables were filled. Each case arranges its doubles before the single call.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "Printing.h"
#include "session/ModGlobal.h"
#include "support/Doubles.h"

namespace {

using namespace Qt::StringLiterals;
using doubles::InstalledDoubles;
using runtime::RuntimeError;

// Runs the start-up; the exit code when the program ended.
std::optional<int> RunStartSession() {
  // The platform double throws instead of ending the process, so the test can go on and look at
  // the exit code. An exception of another type passes through and fails the test.
  try {
    ModGlobal::StartSession();
  } catch (const doubles::ProgramEnded& ended) {
    return ended.exitCode;
  }
  // Also the result when start-up stopped early on an error, so a caller that needs to know must
  // check the log or the variables.
  return std::nullopt;
}

// Compares the beginning only, so arguments can be left out. The opening bracket in
// "DataSession.Connect(" matters: without it the prefix would also match
// "DataSession.Connection()".
bool Logged(const doubles::CallLog& log, const QString& prefix) {
  return std::any_of(log.begin(), log.end(), [&](const QString& call) { return call.startsWith(prefix); });
}

QString Filler(qsizetype length) {
  return QString(length, u'x');
}

// The command line's values, as the module keeps them and as the data session receives them.

struct LineCase {
  // Used as the test name, so it must be unique in the suite.
  const char* tag;
  QString line;
  // The cases fill these by position, in this order; {} stands for an empty value.
  QString extra, menu, server, dbName, user, password;
};

// Prints the tag alone, which keeps the command line and its password out of the test output.
void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.tag;
}

class CommandLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLineTest, ReadsEachKeyIntoItsTarget) {
  const LineCase& c = GetParam();
  InstalledDoubles d;
  d.platform->commandLine = c.line;

  // Holds for an empty line too, because the session double connects unless a test tells it not
  // to.
  EXPECT_EQ(RunStartSession(), std::nullopt);

  EXPECT_EQ(ModGlobal::ExtraParameter, c.extra);
  EXPECT_EQ(ModGlobal::MenuParameter, c.menu);
  EXPECT_EQ(d.session->server, c.server);
  EXPECT_EQ(d.session->dbName, c.dbName);
  EXPECT_EQ(d.session->usuario, c.user);
  // Compared as a bool so that a failure shows neither password.
  EXPECT_TRUE(d.session->password == c.password) << "password differs";
  // Missing keys do not prevent the connection attempt: it is made even when all the values are
  // empty.
  EXPECT_TRUE(Logged(d.log, u"DataSession.Connect(0, 3)"_s));
}

const QString kAllSix =
    u"@ParametroAdicional=X1;@Menu=7;@Server=SRV1;@DbName=STOCK;@Usuario=ana;@Password=s3cr=to;"_s;

// A value is the text from the end of its key to the next semicolon, with every equals sign
// removed and outer spaces trimmed. For "@Menu=7 @Server=SRV1;" the menu text is "=7
// @Server=SRV1", which becomes "7 @ServerSRV1", while the server is still found by its own key. A
// key with no semicolon after it gives an empty value. In the last case 32,766 filler characters
// put the "@" at position 32,767, the highest a signed 16-bit number holds.
INSTANTIATE_TEST_SUITE_P(
    StartSession, CommandLineTest,
    ::testing::Values(
        LineCase{"AllSixKeysEqualsDroppedFromPassword", kAllSix, u"X1"_s, u"7"_s, u"SRV1"_s, u"STOCK"_s,
                 u"ana"_s, u"s3crto"_s},
        LineCase{"ClosedBySemicolon", u"@Server=SRV1;"_s, {}, {}, u"SRV1"_s, {}, {}, {}},
        LineCase{"OtherCaseAndBlanksAroundEquals", u"@server = SRV1 ;"_s, {}, {}, u"SRV1"_s, {}, {}, {}},
        LineCase{"EqualsInsideValueRemoved", u"@DbName=A=B;"_s, {}, {}, {}, u"AB"_s, {}, {}},
        LineCase{"KeyWithoutEqualsIsEmpty", u"@Menu;"_s, {}, {}, {}, {}, {}, {}},
        LineCase{
            "NoSemicolonAnywhereAfterKeyIsEmpty", u"@Server=SRV1; @Menu=7"_s, {}, {}, u"SRV1"_s, {}, {}, {}},
        LineCase{"EmptyLineGivesFourEmptyValues", {}, {}, {}, {}, {}, {}, {}},
        LineCase{"ValueRunsToTheNextSemicolon",
                 u"@Menu=7 @Server=SRV1;"_s,
                 {},
                 u"7 @ServerSRV1"_s,
                 u"SRV1"_s,
                 {},
                 {},
                 {}},
        LineCase{"FirstOccurrenceCounts", u"@Server=A; @SERVER=B;"_s, {}, {}, u"A"_s, {}, {}, {}},
        LineCase{"AnyOrderAnyTextBetween",
                 u"x @Usuario=ana; junk @DbName = STOCK ;@Server=SRV1; y"_s,
                 {},
                 {},
                 u"SRV1"_s,
                 u"STOCK"_s,
                 u"ana"_s,
                 {}},
        LineCase{"PasswordLastWithoutSemicolonIsLost",
                 u"@Server=SRV1;@DbName=STOCK;@Usuario=ana;@Password=pw"_s,
                 {},
                 {},
                 u"SRV1"_s,
                 u"STOCK"_s,
                 u"ana"_s,
                 {}},
        LineCase{"OnlySpacesTrimmedNotTabs", u"@Server=\tSRV1 ;"_s, {}, {}, u"\tSRV1"_s, {}, {}, {}},
        LineCase{"NonAsciiValuesAndText",
                 u"ñandú @Usuario=Muñoz Ñandú;@DbName=Depósito€;"_s,
                 {},
                 {},
                 {},
                 u"Depósito€"_s,
                 u"Muñoz Ñandú"_s,
                 {}},
        LineCase{"LongLineWithKeysBeforePosition32767",
                 u"@Server=SRV1;@DbName=STOCK;@Usuario=ana;@Password=pw; "_s + Filler(40000),
                 {},
                 {},
                 u"SRV1"_s,
                 u"STOCK"_s,
                 u"ana"_s,
                 u"pw"_s},
        LineCase{"KeyAtPosition32767StillFits",
                 Filler(32766) + u"@Server=SRV1;"_s,
                 {},
                 {},
                 u"SRV1"_s,
                 {},
                 {},
                 {}}),
    [](const auto& info) { return std::string(info.param.tag); });

// Positions and lengths are 16-bit: past 32,767 the runtime raises "Overflow", which stops start-up silently
// before anything reaches the data session.

struct OverflowCase {
  const char* tag;
  QString line;
  // Can be filled although start-up stops, because @ParametroAdicional is parsed and stored before
  // the other keys are looked for.
  QString extra;  // what start-up kept before it stopped
};

void PrintTo(const OverflowCase& c, std::ostream* os) {
  *os << c.tag;
}

class CommandLineOverflowTest : public ::testing::TestWithParam<OverflowCase> {};

// The session's setters run only after the parsing is done, so an overflow at any key leaves the
// session without even the values already read.
TEST_P(CommandLineOverflowTest, StopsStartupBeforeTheDataSessionGetsAnyValue) {
  const OverflowCase& c = GetParam();
  InstalledDoubles d;
  d.platform->commandLine = c.line;

  // The overflow stops start-up but does not end the program, so there is no exit code.
  EXPECT_EQ(RunStartSession(), std::nullopt);

  EXPECT_EQ(ModGlobal::ExtraParameter, c.extra);
  // This prefix covers all four setters.
  EXPECT_FALSE(Logged(d.log, u"DataSession.Set"_s));
  EXPECT_FALSE(Logged(d.log, u"DataSession.Connect("_s));
  EXPECT_TRUE(ModGlobal::SessionSettings.ConnectionString.isEmpty());
  EXPECT_TRUE(d.platform->messages.empty());
}

// In the first case "@ParametroAdicional=P;" takes 22 characters and the filler 32,745, together
// 32,767, so "@Server" begins at 32,768, one too far; P was already kept. In the second case the
// very first value is too long, so nothing is kept.
INSTANTIATE_TEST_SUITE_P(
    StartSession, CommandLineOverflowTest,
    ::testing::Values(
        OverflowCase{"KeyAtPosition32768",
                     u"@ParametroAdicional=P;"_s + Filler(32767 - 22) + u"@Server=SRV1;"_s, u"P"_s},
        OverflowCase{
            "ValueLongerThan32767", u"@ParametroAdicional="_s + Filler(40000) + u";@Server=SRV1;"_s, {}},
        // Near the limit a missing ";" gives a length below -32,768: overflow, not the cut's error 5.
        OverflowCase{"MissingSemicolonNearTheLimit", Filler(32750) + u"@ParametroAdicional=1"_s, {}}),
    [](const auto& info) { return std::string(info.param.tag); });

// Compares the whole log, so an added, dropped or moved component call fails here even if the
// results stay the same.
TEST(StartSession, CallsTheComponentsInOrderAndBuildsTheConnectionStringFromTheSession) {
  InstalledDoubles d;
  d.platform->commandLine = u"@Server=SRV1; @DbName=STOCK; @Usuario=ana;"_s;
  // The section is made of the two workstation identities joined by a bar. The value 0 differs
  // from the default of 1, which proves that the entry was read.
  d.ini->set(u"CAJA1|ANA"_s, u"FlatToolbars"_s, u"0"_s);

  EXPECT_EQ(RunStartSession(), std::nullopt);

  // What Cfg logs for one key; %1 takes the key's name.
  const QString noRow =
      u"DataSession.OpenRecordset(SELECT * FROM TA_CONFIGURACION WHERE LTRIM(RTRIM(CLAVE)) = '%1', connection, 0, 1, -1)"_s;
  // The command line is fetched before the first IsConnected, but parsed only after it. The second
  // IsConnected decides whether the program goes on. User, database and password are then read
  // back from the session rather than taken from the parsed text. NullToText with one blank
  // follows the first close, so it receives what Cfg returned for the missing row; the two titles
  // do not pass through it.
  const doubles::CallLog expected = {
      u"Platform.ExecutableFolder()"_s,
      u"GeneralTools.WithBackslash(/opt/dalvemo)"_s,
      u"Platform.CommandLine()"_s,
      u"WorkstationInfo.FirstIdentity()"_s,
      u"WorkstationInfo.SecondIdentity()"_s,
      u"IniReader.ReadValue(Kelvorn.INI, CAJA1|ANA, FlatToolbars, 1)"_s,
      u"DataSession.IsConnected()"_s,
      // @ParametroAdicional, @Menu and @Password are absent: no removal for them.
      u"GeneralTools.RemoveText(=SRV1, =)"_s,
      u"GeneralTools.RemoveText(=STOCK, =)"_s,
      u"GeneralTools.RemoveText(=ana, =)"_s,
      u"DataSession.SetUsuario(ana)"_s,
      u"DataSession.SetDbName(STOCK)"_s,
      u"DataSession.SetPassword()"_s,
      u"DataSession.SetServer(SRV1)"_s,
      u"DataSession.Connect(0, 3)"_s,
      u"DataSession.IsConnected()"_s,
      u"DataSession.Connection()"_s,
      u"DataSession.DbName()"_s,
      u"DataSession.Usuario()"_s,
      u"DataSession.Password()"_s,
      u"ReportRunner.AppFolder(/opt/dalvemo/)"_s,
      u"DataSession.CatalogSetting()"_s,
      u"QueryCatalog.SessionSetting(STOCK|SQLite)"_s,
      u"QueryCatalog.Enabled(true)"_s,
      u"Platform.ExecutableFolder()"_s,
      u"GeneralTools.WithBackslash(/opt/dalvemo)"_s,
      u"QueryCatalog.DefinitionFile(/opt/dalvemo/consultas.zel)"_s,
      u"DataSession.Connection()"_s,
      noRow.arg(u"MostrarStockenConsultas"_s),
      u"DataSession.CloseRecordset()"_s,
      u"GeneralTools.NullToText( )"_s,
      u"DataSession.Connection()"_s,
      noRow.arg(u"TituloClientes"_s),
      u"DataSession.CloseRecordset()"_s,
      u"DataSession.Connection()"_s,
      noRow.arg(u"TituloProveedores"_s),
      u"DataSession.CloseRecordset()"_s,
  };
  EXPECT_EQ(d.log, expected);

  EXPECT_EQ(ModGlobal::IniSection, u"CAJA1|ANA"_s);
  EXPECT_EQ(ModGlobal::ToolbarStyle, 0.0);
  // Set on the connection after connecting; the double starts with 30.
  EXPECT_EQ(d.session->connection.timeout, 360);
  // No password pair: the string ends in "PWD=" with nothing after it.
  EXPECT_EQ(ModGlobal::SessionSettings.ConnectionString, u"DSN=STOCK; UID=ana; PWD="_s);
  // Without a row Cfg gives one blank, which is not "SI"; the same blank is trimmed away in the
  // two titles.
  EXPECT_FALSE(ModGlobal::SessionSettings.ShowStockInLookups);
  EXPECT_EQ(ModGlobal::CustomersTitle, QString());
  EXPECT_EQ(ModGlobal::SuppliersTitle, QString());
}

// The command line names other values on purpose, so any use of it would show up in the session or
// in the connection string.
TEST(StartSession, AlreadyConnectedIgnoresTheCommandLineAndReadsTheSessionBack) {
  InstalledDoubles d;
  d.platform->commandLine = u"@ParametroAdicional=X;@Menu=7;@Server=OTHER;@DbName=OTHER;@Usuario=otro;"_s;
  d.session->connected = true;
  d.session->dbName = u"STOCK"_s;
  d.session->usuario = u"ana"_s;
  d.session->password = u"s3creto"_s;

  EXPECT_EQ(RunStartSession(), std::nullopt);

  EXPECT_TRUE(ModGlobal::ExtraParameter.isEmpty());
  EXPECT_TRUE(ModGlobal::MenuParameter.isEmpty());
  // Each key present on the line would have caused one removal, so none in the log means that the
  // line was not parsed.
  EXPECT_FALSE(Logged(d.log, u"GeneralTools.RemoveText"_s));
  EXPECT_FALSE(Logged(d.log, u"DataSession.Set"_s));
  EXPECT_FALSE(Logged(d.log, u"DataSession.Connect("_s));
  EXPECT_EQ(d.session->connection.timeout, 30) << "the open session is used unchanged";
  EXPECT_TRUE(ModGlobal::SessionSettings.ConnectionString == u"DSN=STOCK; UID=ana; PWD=s3creto"_s);
  // Setting up the query catalog is not tied to connecting: it also happens for a session that was
  // already open.
  EXPECT_EQ(d.catalog->definitionFile, u"/opt/dalvemo/consultas.zel"_s);
}

TEST(StartSession, EndsTheProgramWhenNoSessionOpens) {
  InstalledDoubles d;
  d.platform->commandLine = u"@Server=SRV1;@DbName=STOCK;@Usuario=ana;"_s;
  // Connect returns without an error but leaves the session closed, so the test that follows it is
  // what ends the program.
  d.session->connectSucceeds = false;

  EXPECT_EQ(RunStartSession(), ModGlobal::kExitNoSession);

  // Nothing may be called after the end of the program; the checks below confirm that the later
  // steps left no trace.
  EXPECT_EQ(d.log.last(), u"Platform.EndProgram(1)"_s);
  EXPECT_TRUE(d.platform->messages.empty()) << "any message about the connection is the data session's";
  EXPECT_TRUE(ModGlobal::SessionSettings.ConnectionString.isEmpty());
  EXPECT_TRUE(d.runner->appFolder.isEmpty());
  EXPECT_FALSE(d.catalog->enabled);
  EXPECT_TRUE(d.session->selects.isEmpty());
}

// A step that fails with error 5 is skipped and start-up goes on.

struct SkipCase {
  const char* tag;
  // Puts a failure under a method's name in one of the doubles. It then fails on every call,
  // unless failTimes limits the count.
  std::function<void(InstalledDoubles&)> arrange;
  std::function<void(const InstalledDoubles&)> check;
  // Set only where the skipped step leaves no confirmed session; the other cases run on.
  std::optional<int> ended = std::nullopt;
};

void PrintTo(const SkipCase& c, std::ostream* os) {
  *os << c.tag;
}

// Error 5, the one number that start-up steps over.
const RuntimeError kInvalid(runtime::errors::kInvalidArgument, u"Invalid procedure call or argument"_s);

class SkipOnError5Test : public ::testing::TestWithParam<SkipCase> {};

// Shows that the unit skipped is the whole step: what the failing step would have assigned keeps
// its earlier value, and the next step runs.
TEST_P(SkipOnError5Test, SkipsTheFailedStepOnly) {
  const SkipCase& c = GetParam();
  InstalledDoubles d;
  d.platform->commandLine = u"@Menu=7;@Server=SRV1;@DbName=STOCK;@Usuario=ana;"_s;
  // A value from before the start, so that a skipped setter can be told from one that stored an
  // empty text.
  d.session->dbName = u"PREV"_s;
  c.arrange(d);

  EXPECT_EQ(RunStartSession(), c.ended);

  c.check(d);
  EXPECT_TRUE(d.platform->messages.empty());
}

// Most cases fail one method and then check both sides: the target that kept its old value and a
// later step that still ran.
INSTANTIATE_TEST_SUITE_P(
    StartSession, SkipOnError5Test,
    ::testing::Values(
        SkipCase{"ProgramFolderFirstAndAgainForTheQueryDefinitions",
                 [](auto& d) { d.tools->failures.emplace(u"WithBackslash"_s, kInvalid); },
                 [](const auto& d) {
                   // The folder is worked out twice, and both attempts fail. The first leaves an
                   // empty folder, which is still passed to the report runner.
                   EXPECT_EQ(d.runner->appFolder, QString());
                   EXPECT_TRUE(Logged(d.log, u"ReportRunner.AppFolder()"_s));
                   // Here the folder is part of the call's argument, so the failure skips the call
                   // itself.
                   EXPECT_FALSE(Logged(d.log, u"QueryCatalog.DefinitionFile"_s));
                   EXPECT_TRUE(d.catalog->enabled);
                 }},
        SkipCase{"CommandLineGivesEmptyValues",
                 [](auto& d) { d.platform->failures.emplace(u"CommandLine"_s, kInvalid); },
                 [](const auto& d) {
                   // The text stays empty and is parsed like an empty command line, so connecting
                   // goes ahead with empty values.
                   EXPECT_EQ(d.session->server, QString());
                   EXPECT_TRUE(Logged(d.log, u"DataSession.Connect(0, 3)"_s));
                 }},
        SkipCase{"IdentityLeavesTheSectionEmpty",
                 [](auto& d) { d.workstation->failures.emplace(u"SecondIdentity"_s, kInvalid); },
                 [](const auto& d) {
                   // The first identity was read, but the section is assigned only when both are
                   // there, so no half of it remains.
                   EXPECT_EQ(ModGlobal::IniSection, QString());
                   // The INI file is read all the same, with an empty section name.
                   EXPECT_TRUE(Logged(d.log, u"IniReader.ReadValue(Kelvorn.INI, , FlatToolbars, 1)"_s));
                 }},
        SkipCase{"IniReadLeavesNoToolbarStyle",
                 [](auto& d) { d.ini->failures.emplace(u"ReadValue"_s, kInvalid); },
                 [](const auto& d) {
                   // No value at all, which differs from the 1 that a missing entry gives.
                   EXPECT_EQ(ModGlobal::ToolbarStyle, std::nullopt);
                   EXPECT_EQ(d.session->server, u"SRV1"_s);
                 }},
        SkipCase{"FailedSessionTestGoesOnWithParsing",
                 [](auto& d) {
                   // The session is open, but the test for it fails, and start-up then goes on as
                   // if it were not.
                   d.session->connected = true;
                   d.session->failures.emplace(u"IsConnected"_s, kInvalid);
                   // Only the first test fails; the one after Connect must work, or the program
                   // would end.
                   d.session->failTimes[u"IsConnected"_s] = 1;
                 },
                 [](const auto& d) {
                   EXPECT_EQ(ModGlobal::MenuParameter, u"7"_s);
                   EXPECT_TRUE(Logged(d.log, u"DataSession.Connect(0, 3)"_s));
                   EXPECT_EQ(ModGlobal::SessionSettings.ConnectionString, u"DSN=STOCK; UID=ana; PWD="_s);
                 }},
        SkipCase{"FailedTestAfterConnectEndsTheProgram",
                 [](auto& d) { d.session->failures.emplace(u"IsConnected"_s, kInvalid); },
                 [](const auto& d) {
                   // Without a failTimes entry the second test fails too, and a failed test counts
                   // as no session, even though Connect worked.
                   EXPECT_TRUE(d.session->connected) << "the session did open";
                   EXPECT_EQ(d.log.last(), u"Platform.EndProgram(1)"_s);
                 },
                 ModGlobal::kExitNoSession},
        SkipCase{"OneSessionSetter", [](auto& d) { d.session->failures.emplace(u"SetDbName"_s, kInvalid); },
                 [](const auto& d) {
                   // The setters are separate steps, so the other values still arrive.
                   EXPECT_EQ(d.session->dbName, u"PREV"_s);
                   EXPECT_EQ(d.session->usuario, u"ana"_s);
                   EXPECT_EQ(d.session->server, u"SRV1"_s);
                   // The name comes from the session, not from the command line, so the old one
                   // shows up here.
                   EXPECT_EQ(ModGlobal::SessionSettings.ConnectionString, u"DSN=PREV; UID=ana; PWD="_s);
                 }},
        SkipCase{"ConnectThenNoSessionEnds",
                 [](auto& d) { d.session->failures.emplace(u"Connect"_s, kInvalid); },
                 [](const auto& d) { EXPECT_EQ(d.log.last(), u"Platform.EndProgram(1)"_s); },
                 ModGlobal::kExitNoSession},
        SkipCase{"CommandTimeout",
                 [](auto& d) {
                   d.session->failures.emplace(u"Connection"_s, kInvalid);
                   // Only the first call, the one for the timeout, fails; the later reads of the
                   // configuration also need the connection.
                   d.session->failTimes[u"Connection"_s] = 1;
                 },
                 [](const auto& d) {
                   // The double's starting value, as the step that raises it to 360 was skipped.
                   EXPECT_EQ(d.session->connection.timeout, 30);
                   EXPECT_EQ(ModGlobal::SessionSettings.ConnectionString, u"DSN=STOCK; UID=ana; PWD="_s);
                 }},
        SkipCase{"RemovalInKeyValueKeepsTheEquals",
                 [](auto& d) { d.tools->failures.emplace(u"RemoveText"_s, kInvalid); },
                 [](const auto& d) { EXPECT_EQ(d.session->server, u"=SRV1"_s); }},
        SkipCase{"ConnectionString", [](auto& d) { d.session->failures.emplace(u"Password"_s, kInvalid); },
                 [](const auto& d) {
                   // The string is assigned in one piece, so a failure while reading the password
                   // leaves nothing, not a string without its last part.
                   EXPECT_TRUE(ModGlobal::SessionSettings.ConnectionString.isEmpty());
                   EXPECT_EQ(d.runner->appFolder, u"/opt/dalvemo/"_s);
                 }},
        SkipCase{"CatalogSetting",
                 [](auto& d) { d.session->failures.emplace(u"CatalogSetting"_s, kInvalid); },
                 [](const auto& d) {
                   // The setting is read from the session and then handed to the catalog within
                   // one step, so a failed read skips the hand-over too.
                   EXPECT_FALSE(Logged(d.log, u"QueryCatalog.SessionSetting"_s));
                   EXPECT_TRUE(d.catalog->enabled);
                 }}),
    [](const auto& info) { return std::string(info.param.tag); });

// Any other failure stops start-up at once and silently: the failing call is the last thing that happens.

class ThrowingIniReader final : public components::IniReader {
 public:
  // Writes nothing to the call log, so the last entry in that case is the call before it.
  QString ReadValue(const QString&, const QString&, const QString&, const QVariant&) override {
    throw std::runtime_error("not a runtime error of the suite");
  }
};

struct StopCase {
  const char* tag;
  std::function<void(InstalledDoubles&)> arrange;
  // The doubles log a call before they fail, so the failing call itself is the last entry.
  QString lastCall;
  // Does nothing by default, so the test can call it without asking whether a case has one.
  std::function<void()> check = [] {};
};

void PrintTo(const StopCase& c, std::ostream* os) {
  *os << c.tag;
}

class StopOnOtherErrorTest : public ::testing::TestWithParam<StopCase> {};

// The opposite of the error 5 cases: the rest of start-up is left undone, and what was stored
// before the failure stays.
TEST_P(StopOnOtherErrorTest, StopsSilentlyAfterTheFailingCall) {
  const StopCase& c = GetParam();
  InstalledDoubles d;
  d.platform->commandLine = u"@Server=SRV1;@DbName=STOCK;@Usuario=ana;"_s;
  c.arrange(d);

  // Stopping is not ending: even a failed Connect gives no exit code here.
  EXPECT_EQ(RunStartSession(), std::nullopt);

  EXPECT_EQ(d.log.last(), c.lastCall);
  EXPECT_TRUE(d.platform->messages.empty());
  EXPECT_TRUE(d.tools->prompts.empty());
  c.check();
}

// Only the number decides what start-up does; the text is the same for all.
RuntimeError Error(int number) {
  return RuntimeError(number, u"failure"_s);
}

// Several cases fail the same methods as the error 5 cases, with another number. Connect shows the
// difference best: with error 5 it is skipped and the session test after it ends the program,
// while the provider error stops start-up before that test is reached.
INSTANTIATE_TEST_SUITE_P(
    StartSession, StopOnOtherErrorTest,
    ::testing::Values(
        StopCase{"ProgramFolderBadFileName52",
                 [](auto& d) { d.tools->failures.emplace(u"WithBackslash"_s, Error(52)); },
                 u"GeneralTools.WithBackslash(/opt/dalvemo)"_s,
                 [] { EXPECT_EQ(ModGlobal::ToolbarStyle, std::nullopt); }},
        StopCase{"IniFileNotFound53", [](auto& d) { d.ini->failures.emplace(u"ReadValue"_s, Error(53)); },
                 u"IniReader.ReadValue(Kelvorn.INI, CAJA1|ANA, FlatToolbars, 1)"_s,
                 [] {
                   // The section was stored in an earlier step, so it survives the failed read.
                   EXPECT_EQ(ModGlobal::IniSection, u"CAJA1|ANA"_s);
                   EXPECT_EQ(ModGlobal::ToolbarStyle, std::nullopt);
                 }},
        StopCase{"ExceptionOfAnotherKind",
                 [](auto&) {
                   // Replaces the INI double for this case only after the doubles were installed;
                   // done earlier, it would be replaced by the double.
                   components::Shared<components::IniReader>::Install(std::make_unique<ThrowingIniReader>());
                 },
                 u"WorkstationInfo.SecondIdentity()"_s},
        StopCase{"RemovalOverflow6InKeyValue",
                 [](auto& d) { d.tools->failures.emplace(u"RemoveText"_s, Error(6)); },
                 u"GeneralTools.RemoveText(=SRV1, =)"_s},
        StopCase{"ConnectProviderErrorDoesNotEndTheProgram",
                 [](auto& d) {
                   d.session->failures.emplace(u"Connect"_s, Error(runtime::errors::kProviderError));
                 },
                 u"DataSession.Connect(0, 3)"_s,
                 [] { EXPECT_TRUE(ModGlobal::SessionSettings.ConnectionString.isEmpty()); }},
        StopCase{"TimeoutObjectNotSet91",
                 [](auto& d) { d.session->failures.emplace(u"Connection"_s, Error(91)); },
                 u"DataSession.Connection()"_s,
                 [] { EXPECT_TRUE(ModGlobal::SessionSettings.ConnectionString.isEmpty()); }},
        StopCase{"QueryCatalogTypeMismatch13",
                 [](auto& d) { d.catalog->failures.emplace(u"Enabled"_s, Error(13)); },
                 u"QueryCatalog.Enabled(true)"_s,
                 [] {
                   // The string was finished before the catalog step and is kept; the titles are
                   // read after it and so stay empty.
                   EXPECT_FALSE(ModGlobal::SessionSettings.ConnectionString.isEmpty());
                   EXPECT_TRUE(ModGlobal::CustomersTitle.isEmpty());
                 }}),
    [](const auto& info) { return std::string(info.param.tag); });

// The numeric value of the "FlatToolbars" text.

struct StyleCase {
  const char* tag;
  // No entry differs from an empty one: the first gives the default 1, the second is read as a
  // number and gives 0.
  std::optional<QString> entry;  // none: no entry in the workstation's section
  double expected;
};

void PrintTo(const StyleCase& c, std::ostream* os) {
  *os << c.tag;
}

class ToolbarStyleTest : public ::testing::TestWithParam<StyleCase> {};

TEST_P(ToolbarStyleTest, IsTheNumberTheEntryBeginsWith) {
  const StyleCase& c = GetParam();
  InstalledDoubles d;
  // An open session skips the parsing and connecting, which play no part in the style.
  d.session->connected = true;
  // Written in lower case although start-up asks for CAJA1|ANA and FlatToolbars, so the cases also
  // rely on a lookup that ignores case.
  if (c.entry) d.ini->set(u"caja1|ana"_s, u"flattoolbars"_s, *c.entry);

  RunStartSession();

  EXPECT_EQ(ModGlobal::ToolbarStyle, c.expected);
  // The string is built after the style is read, so it proves that no text made start-up stop
  // there.
  EXPECT_FALSE(ModGlobal::SessionSettings.ConnectionString.isEmpty()) << "start-up stopped at the style";
}

// Reading stops at the first character that cannot belong to the number, and blanks are passed
// over: "2x" gives 2, "1,5" gives 1 and "1 2" gives 12. Four hex digits are taken as a signed
// 16-bit number, so &HFFFF is -1, not 65,535. &O17 is 8 + 7 = 15. D marks an exponent as E does,
// so -1D400 is beyond a double's range.
INSTANTIATE_TEST_SUITE_P(
    StartSession, ToolbarStyleTest,
    ::testing::Values(StyleCase{"MissingEntryGivesTheDefault1", std::nullopt, 1}, StyleCase{"One", u"1"_s, 1},
                      StyleCase{"Zero", u"0"_s, 0}, StyleCase{"EmptyText", u""_s, 0},
                      StyleCase{"NotANumber", u"abc"_s, 0}, StyleCase{"TrailingTextIgnored", u"2x"_s, 2},
                      StyleCase{"LeadingBlanksAndTabs", u" \t 3"_s, 3},
                      StyleCase{"BlanksInsideTheNumber", u"1 2"_s, 12}, StyleCase{"Negative", u"-1"_s, -1},
                      StyleCase{"Fraction", u"1.5"_s, 1.5}, StyleCase{"CommaIsNoDecimalPoint", u"1,5"_s, 1},
                      StyleCase{"Exponent", u"1E2"_s, 100}, StyleCase{"HexPrefix", u"&H10"_s, 16},
                      StyleCase{"HexOf16BitsIsSigned", u"&HFFFF"_s, -1},
                      StyleCase{"OctalPrefix", u"&O17"_s, 15}, StyleCase{"PrefixWithoutDigits", u"&H"_s, 0},
                      // No number a double holds: the default's, rather than "Overflow" stopping start-up.
                      StyleCase{"HexBeyond32BitsTakesTheDefault", u"&HFFFFFFFFFFFF"_s, 1},
                      StyleCase{"BeyondADoubleTakesTheDefault", u"1e999"_s, 1},
                      StyleCase{"NegativeBeyondADoubleTakesTheDefault", u"-1D400"_s, 1}),
    [](const auto& info) { return std::string(info.param.tag); });

// The three configuration values that end start-up, as Cfg gives them.

struct SettingsCase {
  const char* tag;
  // The outer optional says whether there is a row and the variant what it holds, so a missing row
  // and a null value are separate cases.
  std::optional<QVariant> show;       // Valor of "MostrarStockenConsultas"; none: no row
  std::optional<QVariant> customers;  // Valor of "TituloClientes"; none: no row
  bool showExpected;
  QString customersExpected;
};

void PrintTo(const SettingsCase& c, std::ostream* os) {
  *os << c.tag;
}

class ConfigurationValuesTest : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(ConfigurationValuesTest, AreTakenFromCfg) {
  const SettingsCase& c = GetParam();
  InstalledDoubles d;
  d.session->connected = true;
  // Captures the case by reference, which is fine because the double is used only within this
  // test.
  d.session->rowsFor = [&](const QString& select) {
    const auto row = [](const std::optional<QVariant>& v) {
      // The key column's content plays no part here; the row is chosen by the query text below.
      return v ? doubles::Rows{{{u"CLAVE"_s, u"x"_s}, {u"Valor"_s, *v}}} : doubles::Rows{};
    };
    // The quotes are part of the search, so only the complete key matches.
    if (select.contains(u"'MostrarStockenConsultas'"_s)) return row(c.show);
    if (select.contains(u"'TituloClientes'"_s)) return row(c.customers);
    // The suppliers' title always ends up here and is therefore checked without a row in every
    // case.
    return doubles::Rows{};
  };

  RunStartSession();

  // Both values come through Cfg but are treated differently: the flag ignores case and keeps
  // blanks, so "SI " is false, while the title loses its outer blanks.
  EXPECT_EQ(ModGlobal::SessionSettings.ShowStockInLookups, c.showExpected);
  EXPECT_EQ(ModGlobal::CustomersTitle, c.customersExpected);
  EXPECT_EQ(ModGlobal::SuppliersTitle, QString()) << "no row: one blank, trimmed";
}

// The null cases hold a typed null text, as a database column without a value would give; they end
// the same as missing rows, with false and an empty title.
INSTANTIATE_TEST_SUITE_P(
    StartSession, ConfigurationValuesTest,
    ::testing::Values(SettingsCase{"SiAndTitleTrimmed", QVariant(u"SI"_s), QVariant(u"  Clientes VIP  "_s),
                                   true, u"Clientes VIP"_s},
                      SettingsCase{"SiInLowerCase", QVariant(u"si"_s), std::nullopt, true, {}},
                      SettingsCase{"SiWithTrailingBlankIsNotSi", QVariant(u"SI "_s), std::nullopt, false, {}},
                      SettingsCase{"NoRowsGiveFalseAndEmptyTitle", std::nullopt, std::nullopt, false, {}},
                      SettingsCase{"NullValues",
                                   QVariant(QMetaType::fromType<QString>()),
                                   QVariant(QMetaType::fromType<QString>()),
                                   false,
                                   {}}),
    [](const auto& info) { return std::string(info.param.tag); });

}  // namespace
