#include "MissingTranslations.h"

#include <QHash>

namespace app {

namespace {

// By Qt's English text: each is a whole label of one dialog, so that no other text of the same words is
// taken for it.
const QHash<QByteArray, QString>& texts() {
  static const QHash<QByteArray, QString> table{
      {"Pages", QStringLiteral("Páginas")},
      {"Double Sided Printing", QStringLiteral("Impresión a doble cara")},
      {"Off", QStringLiteral("No")},
      {"Long side binding", QStringLiteral("Encuadernado por el lado largo")},
      {"Short side binding", QStringLiteral("Encuadernado por el lado corto")},
      {"Advanced", QStringLiteral("Avanzado")},
      {"There are conflicts in some options. Please fix them.",
       QStringLiteral("Hay opciones en conflicto. Corríjalas.")},
      {"Print to File (PDF)", QStringLiteral("Imprimir a un archivo (PDF)")},
      {"Local file", QStringLiteral("Archivo local")},
      {"Write PDF file", QStringLiteral("Escribir un archivo PDF")},
  };
  return table;
}

}  // namespace

QString MissingTranslations::translate(const char* context, const char* sourceText, const char*, int) const {
  // Only Qt's own dialogs: the program's texts are Spanish already.
  if (!context || !sourceText || qstrncmp(context, "Q", 1) != 0) return {};
  return texts().value(QByteArray(sourceText));
}

}  // namespace app
