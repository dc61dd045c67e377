// Any bytes either parse into a document or into none; nothing may crash or hang. What the parser keeps must
// be found again by a lookup in other letter case, as the INI readers of the suite find it.

#include <QByteArrayView>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "suite/utility/IniReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const suite::utility::IniDocument document = suite::utility::parseIni(bytes);
  const auto direct = document.value(QStringLiteral("Iconos"), QStringLiteral("IconoDelSistema"));
  const auto folded = document.value(QStringLiteral("ICONOS"), QStringLiteral("iconodelsistema"));
  if (direct != folded) std::abort();
  return 0;
}
