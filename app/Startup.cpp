/*
 * Sorts out what can be settled before any window exists. requestOf looks at the raw arguments and
 * needs no application object, so a caller can print helpText or versionText and leave early.
 * installQtTranslations comes later, since the translator it makes is a child of the application
 * passed in.
 */
#include "Startup.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstring>

using namespace Qt::StringLiterals;

namespace app {

Request requestOf(int argc, const char* const* argv) {
  // An option counts when it is the sole argument: "dalvemo --help x" has argc 3 and runs the
  // program. This test also keeps argv[1] from being read when it is absent.
  if (argc != 2) return Request::Run;
  const char* argument = argv[1];
  for (const char* help : {"--help", "-h", "-?"}) {
    if (std::strcmp(argument, help) == 0) return Request::Help;
  }
  for (const char* version : {"--version", "-V", "-v"}) {
    if (std::strcmp(argument, version) == 0) return Request::Version;
  }
  return Request::Run;
}

QString helpText() {
  return uR"(Uso: dalvemo "@Server=SERVIDOR; @DbName=ORIGEN; @Usuario=USUARIO; @Password=CLAVE; @Menu=MENU;"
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

std::vector<QTranslator*> installQtTranslations(QCoreApplication& application, const QLocale& system) {
  // A system in es_AR keeps its own variant; one in en_US gets plain Spanish.
  const QLocale spanish = system.language() == QLocale::Spanish ? system : QLocale(QLocale::Spanish);
  std::vector<QTranslator*> installed;
  // qtbase holds the texts of every dialog the program opens; "qtbase_es_AR" is tried before "qtbase_es".
  auto* translator = new QTranslator(&application);
  // Both steps must succeed before the translator is listed. Otherwise it is deleted at once,
  // which also detaches it from the application, and the caller gets an empty list.
  if (translator->load(spanish, u"qtbase"_s, u"_"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
      QCoreApplication::installTranslator(translator)) {
    installed.push_back(translator);
  } else {
    delete translator;
  }
  return installed;
}

}  // namespace app
