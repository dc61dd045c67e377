/*
 * Turns database names into Spanish captions by looking them up in fixed tables first and falling
 * back on rules. Table names that are not listed lose their family prefix and are split into
 * words, while unlisted columns keep their name unless they are derived keys. lookupTitle builds
 * on tableWords and counts on its empty result to mean that no words were left.
 */
#include "LookupCaptions.h"

#include <QStringList>
#include <utility>

namespace suite::lookup {

namespace {

using Entry = std::pair<const char16_t*, const char16_t*>;

// Matched against the whole name before any prefix is removed, so the V_ spelling needs its own
// entry. The rules alone would give "tipoarticulo" for V_TA_TIPOARTICULO, as capitals throughout
// show no word boundary.
const Entry kTables[] = {
    {u"V_MA_ARTICULOS", u"artículos"},
    {u"MA_ARTICULOS", u"artículos"},
    {u"V_TA_RUBROS", u"rubros"},
    {u"TA_RUBROS", u"rubros"},
    {u"V_TA_TIPOARTICULO", u"tipos de artículo"},
    {u"TA_TIPOARTICULO", u"tipos de artículo"},
    {u"MA_CUENTAS", u"cuentas"},
    {u"V_TA_Unidad", u"unidades"},
    {u"TA_UNIDADES", u"unidades"},
};

const Entry kColumns[] = {
    {u"Codigo", u"Código"},
    {u"ID", u"Número"},
    {u"Descripcion", u"Descripción"},
    {u"Razon_Social", u"Razón social"},
    {u"Nombre", u"Nombre"},
    {u"Nombres", u"Nombres"},
    {u"Apellido", u"Apellido"},
    {u"NombreEmpresa", u"Empresa"},
    {u"Codigo_sucursal", u"Sucursal"},
    {u"Patente", u"Patente"},
    {u"Modelo", u"Modelo"},
    {u"Periodo", u"Período"},
    {u"Asunto", u"Asunto"},
};

// Returns the first entry equal to the whole name, or null. The caption points to a string
// literal, so it stays valid after the call.
template <size_t N>
const char16_t* find(const Entry (&entries)[N], const QString& name) {
  for (const auto& [key, caption] : entries) {
    if (name.compare(QStringView(key), Qt::CaseInsensitive) == 0) return caption;
  }
  return nullptr;
}

// Families of tables, longest first, so that P_TA_ is taken before P_.
const char16_t* const kPrefixes[] = {u"P_TA_", u"P_MA_", u"TA_", u"MA_", u"MV_", u"P_"};

}  // namespace

QString tableWords(const QString& table) {
  const QString name = table.trimmed();
  if (const char16_t* caption = find(kTables, name)) return QString::fromUtf16(caption);
  // A view into name, which therefore has to stay alive and unchanged until the words are built.
  QStringView rest(name);
  if (rest.startsWith(u"V_", Qt::CaseInsensitive)) rest = rest.mid(2);
  for (const char16_t* prefix : kPrefixes) {
    if (rest.startsWith(QStringView(prefix), Qt::CaseInsensitive)) {
      rest = rest.mid(QStringView(prefix).size());
      // One family at most is removed: "P_TA_MA_X" keeps "MA_X" and becomes "ma x".
      break;
    }
  }
  QStringList words;
  QString word;
  for (qsizetype i = 0; i < rest.size(); ++i) {
    const QChar c = rest[i];
    // Only a small letter just before the capital splits, so "IDCliente" stays one word, and so
    // does "Stock2Baja".
    const bool startsWord = c.isUpper() && i > 0 && rest[i - 1].isLower();
    if (c == u'_' || c.isSpace() || startsWord) {
      // Leading or doubled separators leave word empty here; skipping it avoids extra blanks in
      // the joined text.
      if (!word.isEmpty()) words << word.toLower();
      word.clear();
      // A separator is dropped, but a capital belongs to the next word and falls through: in
      // "MotivoStock" the S stores "motivo" and then begins "stock".
      if (!startsWord) continue;
    }
    word += c;
  }
  if (!word.isEmpty()) words << word.toLower();
  return words.join(u' ');
}

QString lookupTitle(const QString& table) {
  const QString words = tableWords(table);
  return words.isEmpty() ? QStringLiteral("Consulta") : QStringLiteral("Consulta de ") + words;
}

QString columnCaption(const QString& column, bool key) {
  // Looked up before the key rule, so a column named exactly "ID" is "Número" even when it is a
  // key.
  if (const char16_t* caption = find(kColumns, column)) return QString::fromUtf16(caption);
  // The keys that the catalogue derives from a table's name: "ID" and the rest of the name.
  if (key && column.size() > 2 && column.startsWith(QStringLiteral("ID"), Qt::CaseInsensitive) &&
      column[2].isLetter()) {
    // Reached by "IdArticulo" as a key; "ID_X" fails the letter test and keeps its own name.
    return QStringLiteral("Código");
  }
  return column;
}

}  // namespace suite::lookup
