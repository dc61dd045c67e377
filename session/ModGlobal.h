#pragma once

#include <QString>
#include <optional>

class QWidget;

// Module ModGlobal: the session start-up, the configuration and report-file reads, and the window dressing.
// Its session state is written once, by StartSession, and only read afterwards.
namespace ModGlobal {

struct SessionSettingsRecord {
  QString ConnectionString;  // "DSN=...; UID=...; PWD=...", handed to the report runner with every report
  bool ShowStockInLookups = false;
};

// Session state, one set per process.
inline SessionSettingsRecord SessionSettings;
inline QString IniSection;
inline std::optional<double> ToolbarStyle;  // no value until start-up has read the INI entry
inline QString CustomersTitle;
inline QString SuppliersTitle;
inline QString MenuParameter;
inline QString ExtraParameter;

// The exit code when no database session can be opened: the suite's menu sees that the program did not start.
inline constexpr int kExitNoSession = 1;

// Reads the command line, opens the data session (or ends the program when none can be opened) and fills the
// session state.
void StartSession();

// The value stored for the key in the configuration table: one blank when the key has no row, empty text when
// the value is null or the user gives up.
QString Cfg(const QString& key);

// The report file registered for the report name; the name itself when it has no row.
QString NombreReporte(const QString& name, const QString& suffix);

// Gives a window of the suite its icon, the workstation's dressing and the toolbar style.
void DressForm(QWidget& window);

}  // namespace ModGlobal
