/*
 * Works out from the raw command line what the program is asked to do, reads the login out of it,
 * supplies the Spanish texts for the terminal, and looks after Qt's messages and translations
 * while the application object is made. requestOf goes through the process's arguments one by one,
 * while commandLineBeyondLimit and commandLineLogin take the line as a single text and find each
 * key in it whatever its case. DisplayGuard works through a file-level message list and handler
 * pointer that it shares with holdMessage, so one guard at a time may be alive.
 */
#include "Startup.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <mutex>

#include "MissingTranslations.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

// Compares whole arguments and minds their case: "--versions" does not match "--version", and "-v"
// and "-V" have to be listed separately.
bool isOneOf(const char* argument, std::initializer_list<const char*> names) {
  return std::any_of(names.begin(), names.end(),
                     [argument](const char* name) { return std::strcmp(argument, name) == 0; });
}
bool isHelp(const char* argument) {
  return isOneOf(argument, {"--help", "-h", "-?"});
}
bool isVersion(const char* argument) {
  return isOneOf(argument, {"--version", "-V", "-v"});
}

// An empty argument is blank too, as the loop ends before its first step. The cast is needed
// because isspace is undefined for negative values, which the bytes of an accented letter are
// where char is signed.
bool isBlank(const char* argument) {
  for (; *argument != '\0'; ++argument) {
    if (!std::isspace(static_cast<unsigned char>(*argument))) return false;
  }
  return true;
}

}  // namespace

Request requestOf(int argc, const char* const* argv) {
  // Without arguments the range is empty and all_of is true, which gives Login. The min keeps the
  // start of the range inside the array when argc is 0.
  if (std::all_of(argv + std::min(argc, 1), argv + argc, isBlank)) return Request::Login;
  // Some argument after argv[0] has a word in it from here on, so argv[1] exists. Its first
  // character alone decides between options and parameters.
  if (argv[1][0] != '-') return Request::Run;
  bool help = false;
  // The answer waits until every argument has been seen: "--version --help" gives Help, and
  // "--help x" gives BadOption.
  for (int i = 1; i < argc; ++i) {
    if (isHelp(argv[i])) {
      help = true;
    } else if (!isVersion(argv[i])) {
      return Request::BadOption;
    }
  }
  return help ? Request::Help : Request::Version;
}

QString badOptionText(int argc, const char* const* argv) {
  QString option;
  // The same tests as in requestOf, so that the option named is the one that made it refuse: for
  // "--help -x --y" that is "-x". An empty argument leaves the text empty and the search goes on.
  for (int i = 1; i < argc && option.isEmpty(); ++i) {
    if (!isHelp(argv[i]) && !isVersion(argv[i])) option = QString::fromLocal8Bit(argv[i]);
  }
  return u"dalvemo: opción desconocida: «%1»\n"
         u"Pruebe «dalvemo --help» para ver las opciones y los parámetros que acepta.\n"_s.arg(option);
}

QString noDisplayText() {
  return u"dalvemo: no se pudo abrir la pantalla. El programa necesita un escritorio gráfico: revise que la "
         u"sesión tenga uno (la variable DISPLAY o WAYLAND_DISPLAY) o, por ssh, conéctese con «ssh -X».\n"
         u"Pruebe «dalvemo --help» para ver cómo se inicia.\n"_s;
}

namespace {

// What the toolkit said while the display was being opened, to be passed on once it is open.
struct HeldMessage {
  QtMsgType type;
  // A copy, since the context's own pointer is only lent for the duration of the handler's call.
  QByteArray category;
  QString text;
};
// Guards the list below: Qt calls the handler on whichever thread logs.
std::mutex heldMutex;
std::vector<HeldMessage> held;
QtMessageHandler previousHandler = nullptr;

void holdMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    // The toolkit gives up on its display (its platform plugin) and would abort next.
    std::fputs(noDisplayText().toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    // Ends without destructors or exit handlers, as the application object is half made and the
    // font job may be running on its thread. That is why stderr is flushed by hand first.
    std::_Exit(1);
  }
  std::lock_guard lock(heldMutex);
  held.push_back({type, QByteArray(context.category ? context.category : ""), text});
}

}  // namespace

DisplayGuard::DisplayGuard() {
  previousHandler = qInstallMessageHandler(holdMessage);
}

DisplayGuard::~DisplayGuard() {
  // The earlier handler goes back first, so that what is logged from here on goes straight out
  // instead of into the list being emptied.
  qInstallMessageHandler(previousHandler);
  std::vector<HeldMessage> messages;
  {
    // The lock covers the swap alone, so no handler is called while it is held.
    std::lock_guard lock(heldMutex);
    messages.swap(held);
  }
  for (const HeldMessage& message : messages) {
    // File, line and function were not kept, so a held message goes on with its category alone.
    const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
    if (previousHandler) {
      previousHandler(message.type, context, message.text);
    } else {
      qt_message_output(message.type, context, message.text);
    }
  }
}

QString helpText() {
  return uR"(Uso: dalvemo "@Server=SERVIDOR; @DbName=ORIGEN; @Usuario=USUARIO; @Password=CLAVE; @Menu=MENU;"
     dalvemo
     dalvemo --help | --version

Pide informes de inventario de artículos del módulo de stock: rangos, orden,
tipo de informe, filtros, clase de precio y agrupación, a la pantalla o a la
impresora. El menú del sistema lo inicia con los datos de la sesión en un solo
argumento, en pares clave=valor; separados por punto y coma:

  @Server               servidor de la base de datos
  @DbName               nombre del origen de datos ODBC
  @Usuario              usuario de la base de datos
  @Password             contraseña del usuario
  @Menu                 menú que lo inicia
  @ParametroAdicional   parámetro adicional del menú

Sin argumentos (desde el menú del escritorio), pide en un diálogo el origen
de datos, el usuario y la contraseña, y recuerda los dos primeros.

Opciones:
  -h, --help            muestra esta ayuda y termina
  -V, --version         muestra la versión y termina

La configuración del puesto se lee de Kelvorn.INI (en la carpeta de
$KELVORN_INI_DIR, en la del programa o en ~/.config/Kelvorn/).
Más información: man dalvemo
)"_s;
}

QString versionText() {
  return u"dalvemo "_s + QStringLiteral(DALVEMO_VERSION) + u'\n';
}

QString commandLineBeyondLimit(const QString& commandLine) {
  constexpr qsizetype kLimit = 32767;
  const QLocale spanish(QLocale::Spanish);
  // The key reported is the first in this order that cannot be read, not the first in the line.
  for (const QString& key :
       {u"@ParametroAdicional"_s, u"@Menu"_s, u"@Server"_s, u"@DbName"_s, u"@Usuario"_s, u"@Password"_s}) {
    const qsizetype at = commandLine.indexOf(key, 0, Qt::CaseInsensitive);
    if (at < 0) continue;
    const qsizetype semicolon = commandLine.indexOf(u';', at);
    // The length runs from the key's end to the ";" and so counts the "=": "@Menu=ABC;" gives 9 -
    // 0 - 5 = 4. Without a ";" it is taken as 0, and the key's position alone is tested.
    const qsizetype length = semicolon < 0 ? 0 : semicolon - at - key.size();
    // The index counts from 0 and the limit from 1: a key at index 32766 is at character 32,767
    // and passes, one at 32767 does not.
    if (at + 1 <= kLimit && length <= kLimit) continue;
    const QString where = at + 1 > kLimit
                              ? u"«%1» empieza en el carácter %2"_s.arg(key, spanish.toString(at + 1))
                              : u"el valor de «%1» tiene %2 caracteres"_s.arg(key, spanish.toString(length));
    return u"No se puede iniciar la sesión: la línea de órdenes tiene %1 caracteres y el inicio lee sus "
           u"datos "
           u"solo hasta el carácter 32.767; %2. Pida al administrador que acorte los parámetros del menú."_s
               .arg(spanish.toString(commandLine.size()), where);
  }
  return {};
}

std::optional<CommandLineLogin> commandLineLogin(const QString& commandLine) {
  const auto value = [&](const QString& key) -> std::optional<QString> {
    const qsizetype at = commandLine.indexOf(key, 0, Qt::CaseInsensitive);
    if (at < 0) return std::nullopt;
    const qsizetype semicolon = commandLine.indexOf(u';', at);
    // A missing ";" gives -1, which is below this sum.
    if (semicolon < at + key.size()) return std::nullopt;
    QString text = commandLine.mid(at + key.size(), semicolon - at - key.size());
    // For "@DbName= Stock ;" the text cut out is "= Stock ", and what comes back is "Stock". An
    // "=" inside the value goes as well, so "a=b" is read as "ab".
    text.remove(u'=');
    while (text.startsWith(u' ')) text.remove(0, 1);
    while (text.endsWith(u' ')) text.chop(1);
    return text;
  };
  const std::optional<QString> dataSource = value(u"@DbName"_s);
  const std::optional<QString> user = value(u"@Usuario"_s);
  const std::optional<QString> password = value(u"@Password"_s);
  // A value that is present but empty still counts, so "@Password=;" gives a login with an empty
  // password.
  if (!dataSource || !user || !password) return std::nullopt;
  return CommandLineLogin{*dataSource, *user, *password};
}

namespace {

QString configurationRead(const char* key) {
  // The key is put between the quotes as it stands, so it must not contain a quote itself; the
  // callers here pass fixed names.
  return u"SELECT * FROM TA_CONFIGURACION WHERE LTRIM(RTRIM(CLAVE)) = '"_s + QLatin1String(key) + u"'"_s;
}

}  // namespace

QStringList startupReads() {
  QStringList reads;
  for (const char* key :
       {"MostrarStockenConsultas", "TituloClientes", "TituloProveedores", "NombreArticulos"}) {
    reads << configurationRead(key);
  }
  return reads;
}

QStringList reportRequestReads() {
  QStringList reads = {configurationRead("NOMBRE"), configurationRead("PIVA")};
  for (const char* report : {"MA_Inv1", "MA_Inv2"}) {
    reads << u"SELECT * FROM TA_REPORTES WHERE NOMBRE = '"_s + QLatin1String(report) + u"'"_s;
  }
  return reads;
}

std::vector<QTranslator*> installQtTranslations(QCoreApplication& application, const QLocale& system) {
  // A system in es_AR keeps its variant; one in en_US gets plain Spanish.
  const QLocale spanish = system.language() == QLocale::Spanish ? system : QLocale(QLocale::Spanish);
  std::vector<QTranslator*> installed;
  // What Qt's translation lacks, asked after it (the last installed is asked first).
  auto* missing = new MissingTranslations(&application);
  if (QCoreApplication::installTranslator(missing)) {
    installed.push_back(missing);
  } else {
    delete missing;
  }
  // qtbase holds the texts of every dialog the program opens; "qtbase_es_AR" is tried before "qtbase_es".
  auto* translator = new QTranslator(&application);
  if (translator->load(spanish, u"qtbase"_s, u"_"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
      QCoreApplication::installTranslator(translator)) {
    installed.push_back(translator);
  } else {
    // Without the translation file, the returned list holds at most the translator installed
    // above.
    delete translator;
  }
  return installed;
}

}  // namespace app
