#include "ModGlobal.h"

#include <QCoreApplication>
#include <QIcon>
#include <QVariant>
#include <QWidget>
#include <cmath>
#include <cstdint>
#include <limits>

#include "components/Components.h"
#include "runtime/Resources.h"
#include "runtime/Runtime.h"
#include "runtime/RuntimeError.h"

namespace ModGlobal {

using runtime::InStr;
using runtime::Mid;
using runtime::RuntimeError;
using runtime::ToInteger;
using runtime::Val;
namespace errors = runtime::errors;

namespace {

// ---------------------------------------------------------------------------------------------------------------
// The two cosmetic settings of the INI file and their defaults.

const QString kToolbarStyleDefault = QStringLiteral("1");
const QString kIconDefault = QStringLiteral("ICONZEL");

// The numeric value of the toolbar style's text. A text whose number no double holds ("&HFFFFFFFFFFFF",
// "1E999") has no numeric value: it takes the default's, as a missing entry does. Decided here, on the value,
// and not by the step's rule: the step's "Overflow" would stop start-up before the session opens, over a
// setting that only changes how the toolbar looks, while a failing INI reader still stops it as any failing
// component does.
double ToolbarStyleOf(const QString& text) {
  try {
    return Val(text);
  } catch (const RuntimeError& error) {
    if (error.number() != errors::kOverflow) throw;
    return Val(kToolbarStyleDefault);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Session start-up's recovery rule: a step that fails with error 5 is skipped and the next one runs; any
// other failure stops the start-up at once and silently. Failures are exceptions derived from std::exception;
// nothing else is one.

struct StartupStopped {};

template <class Step>
void Try(Step&& step) {
  try {
    step();
  } catch (const RuntimeError& error) {
    if (error.number() != errors::kInvalidArgument) throw StartupStopped{};
  } catch (const std::exception&) {
    throw StartupStopped{};
  }
}

// The value of one key of the command line. Its steps follow start-up's recovery rule one by one: a cut that
// fails with error 5 leaves the value empty and goes on with the "=" removal. The position and the length are
// 16-bit values, so a key beyond position 32,767 or a value longer than that stops the start-up with
// "Overflow".
QString KeyValue(const QString& key, const QString& commandLine) {
  QString value;
  int16_t position = 0;
  int16_t length = 0;
  Try([&] { position = ToInteger(InStr(1, commandLine, key, Qt::CaseInsensitive)); });
  if (position == 0) return {};
  Try([&] {
    const qsizetype semicolon = InStr(position, commandLine, QStringLiteral(";"), Qt::CaseSensitive);
    length = ToInteger(semicolon - key.size() - position);
  });
  Try([&] { value = Mid(commandLine, position + key.size(), length); });
  Try([&] { value = components::generalTools().RemoveText(value, QStringLiteral("=")); });
  Try([&] { value = runtime::Trim(value); });
  return value;
}

void RunStartup() {
  components::GeneralTools& tools = components::generalTools();
  components::Platform& platform = components::platform();
  QString programFolder;
  QString commandLine;
  QString server;
  QString dbName;
  QString user;
  QString password;

  Try([&] { programFolder = tools.WithBackslash(platform.ExecutableFolder()); });
  Try([&] { commandLine = platform.CommandLine(); });
  Try([&] {
    const QString first = components::workstationInfo().FirstIdentity().toUpper();
    IniSection = first + QLatin1Char('|') + components::workstationInfo().SecondIdentity().toUpper();
  });
  Try([&] {
    ToolbarStyle = ToolbarStyleOf(components::iniReader().ReadValue(
        QStringLiteral("Kelvorn.INI"), IniSection, QStringLiteral("FlatToolbars"), kToolbarStyleDefault));
  });

  // A test that fails with error 5 goes on with the branch that runs when the test holds, hence the starting
  // values of the two flags.
  bool closed = true;
  Try([&] { closed = !components::dataSession().IsConnected(); });
  if (closed) {
    Try([&] { ExtraParameter = KeyValue(QStringLiteral("@ParametroAdicional"), commandLine); });
    Try([&] { MenuParameter = KeyValue(QStringLiteral("@Menu"), commandLine); });
    Try([&] { server = KeyValue(QStringLiteral("@Server"), commandLine); });
    Try([&] { dbName = KeyValue(QStringLiteral("@DbName"), commandLine); });
    Try([&] { user = KeyValue(QStringLiteral("@Usuario"), commandLine); });
    Try([&] { password = KeyValue(QStringLiteral("@Password"), commandLine); });
    // 5.7, one hand-over at a time, so that a failed one skips only itself.
    Try([&] { components::dataSession().SetUsuario(user); });
    Try([&] { components::dataSession().SetDbName(dbName); });
    Try([&] { components::dataSession().SetPassword(password); });
    Try([&] { components::dataSession().SetServer(server); });
    Try([&] { components::dataSession().Connect(0, 3); });
    bool stillClosed = true;
    Try([&] { stillClosed = !components::dataSession().IsConnected(); });
    if (stillClosed) components::platform().EndProgram(kExitNoSession);
    Try([&] { components::dataSession().Connection().SetCommandTimeout(360); });
  }

  Try([&] {
    components::DataSession& session = components::dataSession();
    const QString name = session.DbName();
    const QString uid = session.Usuario();
    const QString pwd = session.Password();
    SessionSettings.ConnectionString =
        QStringLiteral("DSN=") + name + QStringLiteral("; UID=") + uid + QStringLiteral("; PWD=") + pwd;
  });
  Try([&] { components::reportRunner().SetAppFolder(programFolder); });
  Try([&] { components::queryCatalog().SetSessionSetting(components::dataSession().CatalogSetting()); });
  Try([&] { components::queryCatalog().SetEnabled(true); });
  Try([&] {
    components::queryCatalog().SetDefinitionFile(tools.WithBackslash(platform.ExecutableFolder()) +
                                                 QStringLiteral("consultas.zel"));
  });
  Try([&] {
    const QString show = tools.NullToText(Cfg(QStringLiteral("MostrarStockenConsultas"))).toString();
    SessionSettings.ShowStockInLookups = show.compare(QStringLiteral("SI"), Qt::CaseInsensitive) == 0;
  });
  Try([&] { CustomersTitle = runtime::Trim(Cfg(QStringLiteral("TituloClientes"))); });
  Try([&] { SuppliersTitle = runtime::Trim(Cfg(QStringLiteral("TituloProveedores"))); });
}

// ---------------------------------------------------------------------------------------------------------------
// The recovery rule of the two database reads: a failed step prompts the user; retry runs it again, ignore
// goes on with the next step, any other answer gives the read up.

struct ReadAbandoned {};

template <class Step>
void Attempt(const QString& context, Step&& step) {
  for (;;) {
    try {
      step();
      return;
    } catch (const RuntimeError& error) {
      const int16_t answer = components::generalTools().ErrorPrompt(error, QVariant(), context);
      if (answer == components::prompt::kRetry) continue;
      if (answer == components::prompt::kIgnore) return;
      throw ReadAbandoned{};
    }
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Window dressing: every step that fails is skipped without a word.

template <class Step>
void Silently(Step&& step) {
  try {
    step();
  } catch (const std::exception&) {
  }
}

// Sets a toolbar member's "StyleBar" by name. A missing member or a member without that property fails the
// step; the property is looked up first so that a failed step leaves no dynamic property behind.
void SetStyleBar(QWidget& window, const QString& member, const QVariant& style) {
  QObject* toolbar = window.findChild<QObject*>(member);
  if (!toolbar) {
    throw RuntimeError(errors::kObjectDoesNotSupport,
                       QStringLiteral("Object doesn't support this property or method"));
  }
  if (toolbar->metaObject()->indexOfProperty("StyleBar") < 0 || !toolbar->setProperty("StyleBar", style)) {
    throw RuntimeError(errors::kObjectDoesNotSupport,
                       QStringLiteral("Object doesn't support this property or method"));
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------

void StartSession() {
  try {
    RunStartup();
  } catch (const StartupStopped&) {
    // Silent by design: the load handler goes on opening the window with whatever start-up achieved.
  }
}

QString Cfg(const QString& key) {
  const QString context = QStringLiteral("Cfg");
  components::DataSession& session = components::dataSession();
  runtime::Recordset recordset;  // fresh for this call, released whichever way the call returns
  QString result;
  try {
    // The key is always a fixed text of the program; it goes into the SQL unescaped and must never be user
    // input.
    const QString query = QStringLiteral("SELECT * FROM TA_CONFIGURACION WHERE LTRIM(RTRIM(CLAVE)) = '") +
                          key + QStringLiteral("'");
    Attempt(context, [&] {
      session.OpenRecordset(query, recordset, &session.Connection(), components::ado::kOpenForwardOnly,
                            components::ado::kLockReadOnly, components::ado::kCmdUnspecified);
    });
    bool hasRow = true;  // an ignored failure of the test goes on with reading the row
    Attempt(context, [&] { hasRow = !recordset.Bof(); });
    if (hasRow) {
      Attempt(context, [&] {
        result =
            components::generalTools().NullToText(recordset.FieldValue(QStringLiteral("Valor"))).toString();
      });
    } else {
      result = QStringLiteral(" ");
    }
    Attempt(context, [&] { session.CloseRecordset(recordset); });
  } catch (const ReadAbandoned&) {
    return {};
  }
  return result;
}

QString NombreReporte(const QString& name, const QString& suffix) {
  const QString context = QStringLiteral("NombreReporte$");
  runtime::Recordset recordset;  // fresh for this call, released whichever way the call returns
  QString result;
  try {
    const QString& fallback = name;
    const QString lookupName = runtime::Trim(suffix).isEmpty() ? name : suffix + QLatin1Char('|') + name;
    // The name is always a fixed text of the program; it goes into the SQL unescaped and must never be user
    // input.
    const QString query = QStringLiteral("SELECT * FROM TA_REPORTES WHERE NOMBRE = '") +
                          runtime::Trim(lookupName) + QStringLiteral("'");
    Attempt(context, [&] {
      components::dataSession().OpenRecordset(query, recordset, nullptr, components::ado::kOpenForwardOnly,
                                              components::ado::kLockReadOnly,
                                              components::ado::kCmdUnspecified);
    });
    bool hasRow = true;  // an ignored failure of the test goes on with reading the row
    Attempt(context, [&] { hasRow = !recordset.Bof(); });
    if (hasRow) {
      Attempt(context, [&] {
        const QVariant file = recordset.FieldValue(QStringLiteral("Archivo"));
        if (file.isNull())
          throw RuntimeError(errors::kInvalidUseOfNull, QStringLiteral("Invalid use of Null"));
        result = file.toString();
      });
    } else {
      result = fallback;
    }
    Attempt(context, [&] { recordset.Close(); });
  } catch (const ReadAbandoned&) {
    // Gives up with the result as far as it was set.
  }
  return result;
}

void DressForm(QWidget& window) {
  QString iconName;
  Silently([&] {
    iconName = components::iniReader().ReadValue(QStringLiteral("Kelvorn.INI"), QStringLiteral("Iconos"),
                                                 QStringLiteral("IconoDelSistema"), kIconDefault);
  });
  // A name of no icon the program holds fails the load, and the step is skipped: the window keeps its icon.
  Silently([&] {
    window.setProperty("windowIcon",
                       QVariant::fromValue(runtime::LoadResPicture(iconName, runtime::kResourceIcon)));
  });
  bool mdi = false;
  Silently([&] {
    mdi = QString::fromLatin1(window.metaObject()->className())
              .compare(QStringLiteral("FRMMDI"), Qt::CaseInsensitive) == 0;
  });
  if (mdi) return;
  Silently([&] { components::workstationInfo().DressWindow(window); });
  const QVariant style = ToolbarStyle ? QVariant(*ToolbarStyle) : QVariant();
  Silently([&] { SetStyleBar(window, QStringLiteral("UtilZel1"), style); });
  Silently([&] { SetStyleBar(window, QStringLiteral("TBarRep1"), style); });
  Silently([&] { SetStyleBar(window, QStringLiteral("Util0011"), style); });
  Silently([] { QCoreApplication::processEvents(); });
}

}  // namespace ModGlobal
