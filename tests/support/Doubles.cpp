/*
 * Gives the doubles their behaviour. A recorded call first passes through Recording::record, which
 * logs it and may throw a failure the test installed; only after that does the double change or
 * return its state, so an installed failure leaves that state as it was. Record sets are served
 * from rows the test supplies, through a cursor that counts itself while it exists. The report
 * double gathers criteria, extra formulas and destination over several calls and copies them into
 * one request when printing. InstalledDoubles hands the doubles to the shared slots, keeps plain
 * pointers to them and empties the slots at the end.
 */
#include "Doubles.h"

#include <memory>

#include "session/ModGlobal.h"

namespace doubles {

using runtime::RuntimeError;

namespace {

// Empty parts keep their place, so {"a", "", "b"} gives "a, , b" and positions in a log entry stay
// fixed.
QString joined(std::initializer_list<QString> parts) {
  return QStringList(parts).join(QStringLiteral(", "));
}

// Upper-casing both halves makes lookups ignore case: "Main" and "Path" give "MAIN|PATH". A test
// that writes to the values map directly must use this form, or ReadValue will not find the entry.
QString iniKey(const QString& section, const QString& key) {
  return section.toUpper() + QLatin1Char('|') + key.toUpper();
}

// Counts itself in live_ from construction to destruction, which is how a test sees record sets
// left open. The counter is held by reference and must outlive the cursor.
class FakeCursor final : public runtime::RecordsetCursor {
 public:
  FakeCursor(Rows rows, int& live) : rows_(std::move(rows)), live_(live) { ++live_; }
  ~FakeCursor() override { --live_; }
  bool AtEnd() const override { return position_ >= rows_.size(); }
  bool Empty() const override { return rows_.empty(); }
  // Searches the row one by one because the map itself compares names with regard to case. An
  // unknown column gives nullopt, which differs from a column present with a null value; reading
  // past the last row makes at() throw std::out_of_range.
  std::optional<QVariant> Value(const QString& column) const override {
    for (const auto& [name, value] : rows_.at(position_)) {
      if (name.compare(column, Qt::CaseInsensitive) == 0) return value;
    }
    return std::nullopt;
  }
  void MoveNext() override { ++position_; }

 private:
  Rows rows_;
  int& live_;
  size_t position_ = 0;
};

}  // namespace

// Logs before it looks for a failure, so a call that fails still appears in the log, for example
// as "DataSession.IsConnected()". It is const so that const getters can record too; failTimes is
// mutable for that reason.
void Recording::record(const QString& operation, const QString& detail) const {
  log_ << component_ + QLatin1Char('.') + operation + QLatin1Char('(') + detail + QLatin1Char(')');
  if (auto it = failures.find(operation); it != failures.end()) {
    // With a count of 2 the first two calls throw and the third returns normally, as do later
    // ones, since the entry stays at 0. A count without an entry in failures has no effect.
    if (auto times = failTimes.find(operation); times != failTimes.end()) {
      if (times->second <= 0) return;
      --times->second;
    }
    throw it->second;
  }
}

// Platform

QString RecordingPlatform::CommandLine() const {
  record(QStringLiteral("CommandLine"));
  return commandLine;
}

QString RecordingPlatform::ExecutableFolder() const {
  record(QStringLiteral("ExecutableFolder"));
  return executableFolder;
}

// Once the program has ended nothing more happens in a real process, so nothing more is recorded: a failure
// guard that catches the end and goes on ending the program adds no message and no second end.
void RecordingPlatform::ShowErrorMessage(int number, const QString& description) {
  if (endedWith) return;
  record(QStringLiteral("ShowErrorMessage"), QString::number(number) + QStringLiteral(", ") + description);
  messages.emplace_back(number, description);
}

void RecordingPlatform::EndProgram(int exitCode) {
  // A second end repeats the first exit code: EndProgram(1) followed by EndProgram(0) throws
  // ProgramEnded with 1 both times.
  if (endedWith) throw doubles::ProgramEnded{*endedWith};
  record(QStringLiteral("EndProgram"), QString::number(exitCode));
  // Set before the throw, so that code running while the exception passes already finds the
  // program ended.
  endedWith = exitCode;
  throw doubles::ProgramEnded{exitCode};
}

// IniReader

void FakeIniReader::set(const QString& section, const QString& key, const QString& value) {
  values[iniKey(section, key)] = value;
}

// The file name is logged but plays no part in the lookup: the same values answer for every file.
// A key set to an empty text still wins over the default.
QString FakeIniReader::ReadValue(const QString& fileName, const QString& section, const QString& key,
                                 const QVariant& defaultValue) {
  record(QStringLiteral("ReadValue"), joined({fileName, section, key, defaultValue.toString()}));
  auto it = values.find(iniKey(section, key));
  return it != values.end() ? it->second : defaultValue.toString();
}

// GeneralTools

QString RecordingGeneralTools::WithBackslash(const QString& folder) {
  // Drops every trailing slash of either kind and adds a single forward one: "/data//" and "/data"
  // both give "/data/", and an empty folder gives "/".
  record(QStringLiteral("WithBackslash"), folder);
  QString path = folder;
  while (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))) path.chop(1);
  return path + QLatin1Char('/');
}

QVariant RecordingGeneralTools::NullToText(const QVariant& value) {
  // Logs the word Null so that a null value can be told from an empty text, although both return
  // an empty text.
  record(QStringLiteral("NullToText"), value.isNull() ? QStringLiteral("Null") : value.toString());
  return value.isNull() ? QString() : value.toString();
}

// Removes every occurrence, with regard to case. The last two arguments are neither used nor
// logged.
QString RecordingGeneralTools::RemoveText(const QString& text, const QVariant& toRemove, const QVariant&,
                                          const QVariant&) {
  record(QStringLiteral("RemoveText"), joined({text, toRemove.toString()}));
  QString result = text;
  return result.remove(toRemove.toString());
}

int16_t RecordingGeneralTools::ErrorPrompt(const RuntimeError& error, const QVariant& title,
                                           const QVariant& context) {
  record(QStringLiteral("ErrorPrompt"), joined({QString::number(error.number()), context.toString()}));
  // The description is kept only here, not in the log. The prompt is stored before an answer is
  // chosen, so prompts also holds those that fell back to abort.
  prompts.push_back({error.number(), error.description(), context.toString()});
  (void)title;
  if (promptAnswers.empty()) return components::prompt::kAbort;
  const int16_t answer = promptAnswers.front();
  promptAnswers.pop_front();
  return answer;
}

void RecordingGeneralTools::PrepareWindow(QWidget& window, QVariant& mode) {
  // The mode is only logged; although passed by reference, it comes back unchanged.
  record(QStringLiteral("PrepareWindow"), joined({window.objectName(), mode.toString()}));
}

void RecordingGeneralTools::ApplyWindowSettings(QWidget& window) {
  record(QStringLiteral("ApplyWindowSettings"), window.objectName());
  // Runs after the entry is logged, so calls the hook makes on other doubles appear later in the
  // log.
  if (applyWindowSettings) applyWindowSettings(window);
}

void RecordingGeneralTools::ReleaseWindow(QWidget& window) {
  record(QStringLiteral("ReleaseWindow"), window.objectName());
}

// WorkstationInfo

QString FakeWorkstationInfo::FirstIdentity() const {
  record(QStringLiteral("FirstIdentity"));
  return first;
}

QString FakeWorkstationInfo::SecondIdentity() const {
  record(QStringLiteral("SecondIdentity"));
  return second;
}

void FakeWorkstationInfo::DressWindow(QWidget& window) {
  record(QStringLiteral("DressWindow"), window.objectName());
}

// QueryCatalog

void RecordingQueryCatalog::SetSessionSetting(const QString& setting) {
  // Logged under the property name without "Set", so an entry in failures must be named
  // "SessionSetting" to take effect here. The other setters of this double follow the same
  // pattern.
  record(QStringLiteral("SessionSetting"), setting);
  sessionSetting = setting;
}

void RecordingQueryCatalog::SetEnabled(bool value) {
  record(QStringLiteral("Enabled"), value ? QStringLiteral("true") : QStringLiteral("false"));
  enabled = value;
}

void RecordingQueryCatalog::SetDefinitionFile(const QString& path) {
  record(QStringLiteral("DefinitionFile"), path);
  definitionFile = path;
}

// DataSession

bool FakeDataSession::IsConnected() const {
  record(QStringLiteral("IsConnected"));
  return connected;
}

void FakeDataSession::SetServer(const QString& value) {
  record(QStringLiteral("SetServer"), value);
  server = value;
}

QString FakeDataSession::DbName() const {
  record(QStringLiteral("DbName"));
  return dbName;
}

void FakeDataSession::SetDbName(const QString& value) {
  record(QStringLiteral("SetDbName"), value);
  dbName = value;
}

QString FakeDataSession::Usuario() const {
  record(QStringLiteral("Usuario"));
  return usuario;
}

void FakeDataSession::SetUsuario(const QString& value) {
  record(QStringLiteral("SetUsuario"), value);
  usuario = value;
}

QString FakeDataSession::Password() const {
  record(QStringLiteral("Password"));
  return password;
}

void FakeDataSession::SetPassword(const QString& value) {
  // An empty password leaves the detail empty, so the log shows whether one was given without
  // showing it.
  record(QStringLiteral("SetPassword"), value.isEmpty() ? QString() : QStringLiteral("***"));
  password = value;
}

QString FakeDataSession::CatalogSetting() const {
  record(QStringLiteral("CatalogSetting"));
  return catalogSetting;
}

// An unsuccessful connect does not throw: it leaves connected false, even if it was true before,
// and the caller has to ask IsConnected. For a connect that throws, the test installs a failure
// for "Connect".
void FakeDataSession::Connect(int16_t promptMode, int32_t loginTimeoutSeconds) {
  record(QStringLiteral("Connect"),
         joined({QString::number(promptMode), QString::number(loginTimeoutSeconds)}));
  connected = connectSucceeds;
}

components::DbConnection& FakeDataSession::Connection() {
  record(QStringLiteral("Connection"));
  if (!connected) throw RuntimeError(runtime::errors::kObjectNotSet, QStringLiteral("Not connected"));
  return connection;
}

void FakeDataSession::OpenRecordset(const QString& select, runtime::Recordset& recordset,
                                    components::DbConnection* connectionArg, int16_t cursorType,
                                    int16_t lockType, int32_t options) {
  record(QStringLiteral("OpenRecordset"),
         joined({select, connectionArg ? QStringLiteral("connection") : QStringLiteral("(left out)"),
                 QString::number(cursorType), QString::number(lockType), QString::number(options)}));
  // Noted before the openFailures check, so failed attempts count: with openFailures at 2, two
  // failures and a success leave three entries. A failure installed for "OpenRecordset" throws
  // earlier, in record, and leaves no entry.
  selects << select;
  if (openFailures > 0) {
    --openFailures;
    throw RuntimeError(runtime::errors::kProviderError, QStringLiteral("[HY000] no such table"));
  }
  // The cursor keeps a reference to liveRecordsets, so this double must outlive the record sets it
  // opens.
  recordset.Open(std::make_unique<FakeCursor>(rowsFor ? rowsFor(select) : Rows{}, liveRecordsets));
}

void FakeDataSession::CloseRecordset(runtime::Recordset& recordset) {
  // The live count falls when the cursor is destroyed, not through anything done here directly.
  record(QStringLiteral("CloseRecordset"));
  recordset.Close();
}

void FakeDataSession::LookupDialog(QString& table, int32_t mode, QString& keyColumn,
                                   const QString& extraColumn, const QString& descriptionColumn,
                                   const QVariant& initialSearch) {
  record(QStringLiteral("LookupDialog"),
         joined({table, QString::number(mode), keyColumn, extraColumn, descriptionColumn}));
  // Stored before lookupChoice runs, because the choice may overwrite table and keyColumn; lookups
  // thus keeps what the caller asked for.
  lookups.push_back({table, mode, keyColumn, extraColumn, descriptionColumn, initialSearch.isValid()});
  if (lookupChoice) lookupChoice(table, keyColumn);
}

// ReportRunner

void RecordingReportRunner::SetAppFolder(const QString& folder) {
  record(QStringLiteral("AppFolder"), folder);
  appFolder = folder;
}

int32_t RecordingReportRunner::ScreenDestination() const {
  record(QStringLiteral("ScreenDestination"));
  return kScreen;
}

int32_t RecordingReportRunner::PrinterDestination() const {
  record(QStringLiteral("PrinterDestination"));
  return kPrinter;
}

void RecordingReportRunner::SetDestination(int32_t value) {
  record(QStringLiteral("Destination"), QString::number(value));
  destination = value;
}

void RecordingReportRunner::BuildSelection(const components::RangeCriteria& criteria, QString& selection,
                                           const QVariant& optional) {
  // Logs the incoming selection, which is replaced below, with an empty text when the test gave no
  // selectionFor.
  record(QStringLiteral("BuildSelection"),
         selection + (optional.isValid() ? QStringLiteral(", optional") : QString()));
  lastCriteria_ = criteria;
  selection = selectionFor ? selectionFor(criteria) : QString();
}

void RecordingReportRunner::SetFlagA(int32_t value) {
  record(QStringLiteral("FlagA"), QString::number(value));
  flagA = value;
}

void RecordingReportRunner::SetFlagB(int32_t value) {
  record(QStringLiteral("FlagB"), QString::number(value));
  flagB = value;
}

void RecordingReportRunner::ExtraFormulas(const QStringList& formulas, int32_t count) {
  record(QStringLiteral("ExtraFormulas"),
         formulas.join(QLatin1Char('|')) + QStringLiteral(", ") + QString::number(count));
  // The count is kept as passed and not compared with the length of the list, so a test can check
  // both.
  lastExtra_ = formulas;
  lastExtraCount_ = count;
}

void RecordingReportRunner::PrintReport(const QString& reportFile, const QStringList& sortFields,
                                        const QString& selection, const QString& connection,
                                        const QString& formula1, const QString& formula2,
                                        const QString& formula3, const QString& formula4,
                                        const QString& formula5) {
  // The connection string carries the password: it is kept for the test to compare, never logged.
  record(QStringLiteral("PrintReport"), reportFile);
  // Criteria and extra formulas are not cleared afterwards: a second print without new
  // BuildSelection and ExtraFormulas calls repeats the earlier ones. The values follow the field
  // order of Request.
  requests.push_back({lastCriteria_,
                      reportFile,
                      sortFields,
                      selection,
                      connection,
                      {formula1, formula2, formula3, formula4, formula5},
                      lastExtra_,
                      lastExtraCount_,
                      destination});
}

void RecordingReportRunner::PostPrint(int32_t value) {
  record(QStringLiteral("PostPrint"), QString::number(value));
  postPrints.push_back(value);
}

// Installation

namespace {
template <class Interface, class Double>
Double* install(CallLog& log) {
  auto object = std::make_unique<Double>(log);
  // Taken before the move, which leaves object empty. The shared slot receives ownership; the
  // returned pointer is only for the test's access.
  Double* raw = object.get();
  components::Shared<Interface>::Install(std::move(object));
  return raw;
}
}  // namespace

// Members are initialised in the order they are declared, so log must stay declared ahead of the
// pointers: each double takes a reference to it on creation.
InstalledDoubles::InstalledDoubles()
    : platform(install<components::Platform, RecordingPlatform>(log)),
      ini(install<components::IniReader, FakeIniReader>(log)),
      tools(install<components::GeneralTools, RecordingGeneralTools>(log)),
      workstation(install<components::WorkstationInfo, FakeWorkstationInfo>(log)),
      catalog(install<components::QueryCatalog, RecordingQueryCatalog>(log)),
      session(install<components::DataSession, FakeDataSession>(log)),
      runner(install<components::ReportRunner, RecordingReportRunner>(log)) {
  ResetSessionState();
  components::TBarRep::SetFactory([](QWidget* parent) { return new FakeToolbar(parent); });
}

// The slots are emptied in the body, while log still exists, because the doubles refer to it.
InstalledDoubles::~InstalledDoubles() {
  components::Shared<components::Platform>::Reset();
  components::Shared<components::IniReader>::Reset();
  components::Shared<components::GeneralTools>::Reset();
  components::Shared<components::WorkstationInfo>::Reset();
  components::Shared<components::QueryCatalog>::Reset();
  components::Shared<components::DataSession>::Reset();
  components::Shared<components::ReportRunner>::Reset();
  ResetSessionState();
}

// Runs when the doubles are installed and again when they go, so one test's values do not reach
// the next. A field added to ModGlobal needs a line here to be covered.
void ResetSessionState() {
  ModGlobal::SessionSettings = {};
  ModGlobal::IniSection.clear();
  ModGlobal::ToolbarStyle.reset();
  ModGlobal::CustomersTitle.clear();
  ModGlobal::SuppliersTitle.clear();
  ModGlobal::MenuParameter.clear();
  ModGlobal::ExtraParameter.clear();
}

}  // namespace doubles
