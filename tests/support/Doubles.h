#pragma once

// Recording doubles of the outside components, for tests that check exact calls, their order and their
// arguments. Every double writes to one shared call log, so that a test can check the order across
// components. Passwords are never written to the log: the data session double logs "***" for a non-empty one.

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "components/Components.h"
#include "components/TBarRep.h"

namespace doubles {

// What the recording platform throws where the real one ends the process, so that no code after the end runs
// in a test either. Failures are std::exceptions; this is none, so no failure rule of the program catches it.
struct ProgramEnded {
  int exitCode = 0;
};

using CallLog = QStringList;

// A double throws this from an operation named in its failures set, e.g. {"Connect", RuntimeError(...)}.
using Failures = std::map<QString, runtime::RuntimeError>;

class Recording {
 public:
  explicit Recording(CallLog& log, QString component) : log_(log), component_(std::move(component)) {}
  Failures failures;
  // How many calls of an operation in failures fail before it works again; every call fails when absent.
  mutable std::map<QString, int> failTimes;

 protected:
  // Logs "Component.operation(detail)" and throws the failure installed for the operation, if any.
  void record(const QString& operation, const QString& detail = {}) const;

 private:
  CallLog& log_;
  QString component_;
};

class RecordingPlatform final : public components::Platform, public Recording {
 public:
  explicit RecordingPlatform(CallLog& log) : Recording(log, QStringLiteral("Platform")) {}
  QString commandLine;
  QString executableFolder = QStringLiteral("/opt/dalvemo");
  std::vector<std::pair<int, QString>> messages;
  std::optional<int> endedWith;

  QString CommandLine() const override;
  QString ExecutableFolder() const override;
  void ShowErrorMessage(int number, const QString& description) override;
  [[noreturn]] void EndProgram(int exitCode) override;
};

class FakeIniReader final : public components::IniReader, public Recording {
 public:
  explicit FakeIniReader(CallLog& log) : Recording(log, QStringLiteral("IniReader")) {}
  // Values by "section|key", both compared without regard to case as an INI file compares them.
  std::map<QString, QString> values;
  void set(const QString& section, const QString& key, const QString& value);

  QString ReadValue(const QString& fileName, const QString& section, const QString& key,
                    const QVariant& defaultValue) override;
};

class RecordingGeneralTools final : public components::GeneralTools, public Recording {
 public:
  explicit RecordingGeneralTools(CallLog& log) : Recording(log, QStringLiteral("GeneralTools")) {}
  // Answers that ErrorPrompt gives, one per call, in order; abort when they run out.
  std::deque<int16_t> promptAnswers;
  struct Prompt {
    int number;
    QString description;
    QString context;
  };
  std::vector<Prompt> prompts;
  // What ApplyWindowSettings does to the window, e.g. select another report type.
  std::function<void(QWidget&)> applyWindowSettings;

  QString WithBackslash(const QString& folder) override;
  QVariant NullToText(const QVariant& value) override;
  QString RemoveText(const QString& text, const QVariant& toRemove, const QVariant& start,
                     const QVariant& compare) override;
  int16_t ErrorPrompt(const runtime::RuntimeError& error, const QVariant& title,
                      const QVariant& context) override;
  void PrepareWindow(QWidget& window, QVariant& mode) override;
  void ApplyWindowSettings(QWidget& window) override;
  void ReleaseWindow(QWidget& window) override;
};

class FakeWorkstationInfo final : public components::WorkstationInfo, public Recording {
 public:
  explicit FakeWorkstationInfo(CallLog& log) : Recording(log, QStringLiteral("WorkstationInfo")) {}
  QString first = QStringLiteral("caja1");
  QString second = QStringLiteral("ana");

  QString FirstIdentity() const override;
  QString SecondIdentity() const override;
  void DressWindow(QWidget& window) override;
};

class RecordingQueryCatalog final : public components::QueryCatalog, public Recording {
 public:
  explicit RecordingQueryCatalog(CallLog& log) : Recording(log, QStringLiteral("QueryCatalog")) {}
  QString sessionSetting;
  bool enabled = false;
  QString definitionFile;

  QString SessionSetting() const override { return sessionSetting; }
  void SetSessionSetting(const QString& setting) override;
  bool Enabled() const override { return enabled; }
  void SetEnabled(bool value) override;
  QString DefinitionFile() const override { return definitionFile; }
  void SetDefinitionFile(const QString& path) override;
};

// Rows of a fake record set: column name → value, names compared without regard to case.
using Row = std::map<QString, QVariant>;
using Rows = std::vector<Row>;

class FakeDbConnection final : public components::DbConnection {
 public:
  int timeout = 30;
  int CommandTimeout() const override { return timeout; }
  void SetCommandTimeout(int seconds) override { timeout = seconds; }
};

class FakeDataSession final : public components::DataSession, public Recording {
 public:
  explicit FakeDataSession(CallLog& log) : Recording(log, QStringLiteral("DataSession")) {}

  bool connected = false;
  bool connectSucceeds = true;  // what Connect does with the values set
  QString server, dbName, usuario, password;
  QString catalogSetting = QStringLiteral("STOCK|SQLite");
  FakeDbConnection connection;
  // The rows each SELECT gives; no rows when it returns nothing.
  std::function<Rows(const QString& select)> rowsFor;
  QStringList selects;
  // How many of the next OpenRecordset calls fail before one succeeds.
  int openFailures = 0;
  // Record sets opened by OpenRecordset and not yet released.
  int liveRecordsets = 0;
  // What the lookup dialog does with its arguments (the user's choice).
  std::function<void(QString& table, QString& key)> lookupChoice;
  struct Lookup {
    QString table;
    int32_t mode;
    QString key, extra, description;
    bool initialSearchGiven;
  };
  std::vector<Lookup> lookups;

  bool IsConnected() const override;
  QString Server() const override { return server; }
  void SetServer(const QString& value) override;
  QString DbName() const override;
  void SetDbName(const QString& value) override;
  QString Usuario() const override;
  void SetUsuario(const QString& value) override;
  QString Password() const override;
  void SetPassword(const QString& value) override;
  QString CatalogSetting() const override;
  void Connect(int16_t promptMode, int32_t loginTimeoutSeconds) override;
  components::DbConnection& Connection() override;
  void OpenRecordset(const QString& select, runtime::Recordset& recordset,
                     components::DbConnection* connection, int16_t cursorType, int16_t lockType,
                     int32_t options) override;
  void CloseRecordset(runtime::Recordset& recordset) override;
  void LookupDialog(QString& table, int32_t mode, QString& keyColumn, const QString& extraColumn,
                    const QString& descriptionColumn, const QVariant& initialSearch) override;
};

class RecordingReportRunner final : public components::ReportRunner, public Recording {
 public:
  explicit RecordingReportRunner(CallLog& log) : Recording(log, QStringLiteral("ReportRunner")) {}

  static constexpr int32_t kScreen = 0;
  static constexpr int32_t kPrinter = 1;

  QString appFolder;
  int32_t destination = -99;
  int32_t flagA = 0, flagB = 0;
  // What BuildSelection writes for the criteria it is given; empty by default.
  std::function<QString(const components::RangeCriteria&)> selectionFor;

  // One PrintReport call as the runner received it, with the state in force at that moment.
  struct Request {
    components::RangeCriteria criteria;  // as BuildSelection last received them
    QString reportFile;
    QStringList sortFields;
    QString selection;
    QString connection;
    QStringList formulas;       // the five named formulas, in order
    QStringList extraFormulas;  // as ExtraFormulas last received them
    int32_t extraCount = 0;
    int32_t destination = 0;
  };
  std::vector<Request> requests;
  std::vector<int32_t> postPrints;

  QString AppFolder() const override { return appFolder; }
  void SetAppFolder(const QString& folder) override;
  int32_t ScreenDestination() const override;
  int32_t PrinterDestination() const override;
  int32_t Destination() const override { return destination; }
  void SetDestination(int32_t value) override;
  void BuildSelection(const components::RangeCriteria& criteria, QString& selection,
                      const QVariant& optional) override;
  void SetFlagA(int32_t value) override;
  void SetFlagB(int32_t value) override;
  void ExtraFormulas(const QStringList& formulas, int32_t count) override;
  void PrintReport(const QString& reportFile, const QStringList& sortFields, const QString& selection,
                   const QString& connection, const QString& formula1, const QString& formula2,
                   const QString& formula3, const QString& formula4, const QString& formula5) override;
  void PostPrint(int32_t value) override;

 private:
  components::RangeCriteria lastCriteria_;
  QStringList lastExtra_;
  int32_t lastExtraCount_ = 0;
};

// A toolbar control that records what the window sets on it and what keys reach it.
class FakeToolbar final : public components::TBarRep {
  Q_OBJECT
 public:
  explicit FakeToolbar(QWidget* parent = nullptr) : components::TBarRep(parent) {}
  bool lookupEnabled = true;
  QVariant style;
  std::vector<short> keys;

  bool LookupButtonEnabled() const override { return lookupEnabled; }
  void SetLookupButtonEnabled(bool enabled) override { lookupEnabled = enabled; }
  QVariant StyleBar() const override { return style; }
  void SetStyleBar(const QVariant& value) override { style = value; }
  void HandleKey(short keyCode) override { keys.push_back(keyCode); }
  void press(const QString& key) { emit ButtonClick(key); }
};

// Installs a full set of doubles as the program's shared instances, and the program's module state fresh;
// everything is dropped again when it goes out of scope. Components not replaced here (FieldTools) are left
// to the test.
struct InstalledDoubles {
  InstalledDoubles();
  ~InstalledDoubles();
  InstalledDoubles(const InstalledDoubles&) = delete;
  InstalledDoubles& operator=(const InstalledDoubles&) = delete;

  CallLog log;
  RecordingPlatform* platform;
  FakeIniReader* ini;
  RecordingGeneralTools* tools;
  FakeWorkstationInfo* workstation;
  RecordingQueryCatalog* catalog;
  FakeDataSession* session;
  RecordingReportRunner* runner;
};

// Puts the module state of ModGlobal back to what it is when the program starts.
void ResetSessionState();

}  // namespace doubles
