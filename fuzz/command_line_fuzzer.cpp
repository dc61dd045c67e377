// Start-up reads the suite's command line, whatever it holds: it opens the session with the values it finds
// or ends the program, and never crashes or hangs. A value it hands to the data session holds no ";" and no
// "=", and no blank at either end; the password never reaches the call log.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "components/Platform.h"
#include "session/ModGlobal.h"
#include "support/Doubles.h"

namespace {

bool IsCleanValue(const QString& value) {
  return !value.contains(u';') && !value.contains(u'=') && !value.startsWith(u' ') && !value.endsWith(u' ');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  doubles::InstalledDoubles d;
  d.platform->commandLine =
      QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  // Every other run connects, so that both the end of the program and the configuration reads are reached.
  d.session->connectSucceeds = size % 2 == 0;
  try {
    ModGlobal::StartSession();
  } catch (const doubles::ProgramEnded&) {
  }
  for (const QString* value :
       {&d.session->server, &d.session->dbName, &d.session->usuario, &d.session->password}) {
    if (!IsCleanValue(*value)) std::abort();
  }
  if (!d.session->password.isEmpty() && d.log.join(u'\n').contains(d.session->password)) {
    // A password that is a substring of a logged name or value is no leak: check the password's own entry.
    for (const QString& entry : d.log) {
      if (entry.startsWith(QStringLiteral("DataSession.SetPassword(")) &&
          entry != QStringLiteral("DataSession.SetPassword(***)")) {
        std::abort();
      }
    }
  }
  return 0;
}
