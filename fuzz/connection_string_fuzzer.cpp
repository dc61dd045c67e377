// Any text either parses or is refused with std::invalid_argument; nothing else may escape. What parses is
// either written back for a driver, and then parses again key for key and value for value, or refused there
// too (a value the drivers cannot read back). A text read as the window's login is exactly what the window
// would have written for that login.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "suite/odbc/ConnectionString.h"

using suite::odbc::ConnectionString;
using suite::odbc::readWindowLogin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  if (const auto login = readWindowLogin(input)) {
    const QString written = QStringLiteral("DSN=") + login->dataSource + QStringLiteral("; UID=") +
                            login->user + QStringLiteral("; PWD=") + login->password;
    if (written != input) std::abort();
  }
  ConnectionString parsed;
  try {
    parsed = ConnectionString::parse(input);
  } catch (const std::invalid_argument&) {
    return 0;
  }
  QString written;
  try {
    written = parsed.toDriverString();
  } catch (const std::invalid_argument&) {
    return 0;
  }
  const ConnectionString again = ConnectionString::parse(written);
  if (again.entries() != parsed.entries()) std::abort();
  return 0;
}
