/*
 * Sorts the database's description of a failed read into a cause, by the SQLSTATEs in it and the
 * drivers' own wording, and puts that cause into Spanish for the user. The description only picks
 * the text and does not appear in it; the box shows its detail separately. Nothing here reconnects
 * or reads again: the user's choice goes back to the caller.
 */
#include "LookupRecovery.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>

namespace suite::lookup {

namespace {

enum class Cause { Lost, Locked, TimedOut, Other };

// The SQLSTATEs of "[08S01] message" lines, as the ODBC layer writes diagnostics.
QStringList statesIn(const QString& description) {
  // Exactly five capitals or digits, so other bracketed words such as "[Driver]" are passed over.
  // "[HYT00] a [08S01] b" gives HYT00 and 08S01, in that order.
  static const QRegularExpression state(QStringLiteral("\\[([0-9A-Z]{5})\\]"));
  QStringList states;
  for (auto it = state.globalMatch(description); it.hasNext();) states << it.next().captured(1);
  return states;
}

// The first test that holds decides, so their order matters: a description with both HYT00 and
// 08S01 is Lost wherever 08S01 stands in it, and one with HYT00 and the words "lock timeout" is
// Locked, not TimedOut.
Cause causeOf(const QString& description) {
  const QStringList states = statesIn(description);
  const auto any = [&](auto&& test) {
    for (const QString& s : states) {
      if (test(s)) return true;
    }
    return false;
  };
  // A connection exception (class 08), PostgreSQL's word that the server went or is not back yet, or the
  // PostgreSQL driver's words when it finds its socket closed.
  if (any([](const QString& s) {
        return s.startsWith(QStringLiteral("08")) || s.startsWith(QStringLiteral("57P"));
      }) ||
      description.contains(QStringLiteral("Failed to send"), Qt::CaseInsensitive) ||
      description.contains(QStringLiteral("server closed the connection"), Qt::CaseInsensitive) ||
      description.contains(QStringLiteral("no connection to the server"), Qt::CaseInsensitive) ||
      description.contains(QStringLiteral("Connection refused"), Qt::CaseInsensitive)) {
    return Cause::Lost;
  }
  // PostgreSQL's lock_timeout (55P03), SQLite's busy and locked.
  if (any([](const QString& s) { return s == QStringLiteral("55P03") || s == QStringLiteral("40P01"); }) ||
      description.contains(QStringLiteral("database is locked"), Qt::CaseInsensitive) ||
      description.contains(QStringLiteral("table is locked"), Qt::CaseInsensitive) ||
      description.contains(QStringLiteral("lock timeout"), Qt::CaseInsensitive)) {
    // 40P01, PostgreSQL's deadlock, counts as a lock too.
    return Cause::Locked;
  }
  // HYT00 is ODBC's expired time-out, 57014 PostgreSQL's cancelled statement, which its
  // statement_timeout raises. 57014 gets this far because the test for Lost asks for "57P", not
  // for all of class 57.
  if (any([](const QString& s) { return s == QStringLiteral("HYT00") || s == QStringLiteral("57014"); })) {
    return Cause::TimedOut;
  }
  return Cause::Other;
}

}  // namespace

bool meansLostConnection(const QString& description) {
  return causeOf(description) == Cause::Lost;
}

QString lookupFailureText(const QString& dataSource, const QString& description) {
  switch (causeOf(description)) {
    case Cause::Lost:
      return QStringLiteral(
                 "Se perdió la conexión con la base de datos \"%1\" y no se pudo restablecer: el servidor no "
                 "responde.\n\nReintentar vuelve a conectar y a leer la consulta cuando el servidor esté "
                 "disponible; Cancelar cierra la consulta y deja la ventana como estaba.")
          .arg(dataSource);
    case Cause::Locked:
      return QStringLiteral(
                 "La base de datos \"%1\" está bloqueada por otro usuario o programa, y la consulta no se "
                 "pudo "
                 "leer mientras tanto.\n\nReintentar vuelve a leerla cuando se libere; Cancelar cierra la "
                 "consulta y deja la ventana como estaba.")
          .arg(dataSource);
    case Cause::TimedOut:
      return QStringLiteral(
                 "La base de datos \"%1\" tardó más de lo permitido en responder a la "
                 "consulta.\n\nReintentar "
                 "vuelve a leerla; Cancelar cierra la consulta y deja la ventana como estaba.")
          .arg(dataSource);
    // With no default, a compiler that checks switches over enums can point out a Cause that has
    // no case.
    case Cause::Other:
      break;
  }
  return QStringLiteral(
             "La base de datos \"%1\" no pudo leer la consulta.\n\nReintentar vuelve a leerla; Cancelar "
             "cierra "
             "la consulta y deja la ventana como estaba.")
      .arg(dataSource);
}

bool askLookupRetry(const QString& text, const QString& detail) {
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Consulta"), text, QMessageBox::NoButton,
                  QApplication::activeWindow());
  box.setObjectName(QStringLiteral("LookupRetry"));
  // Left to itself Qt guesses the format, and a data source name that looks like markup could turn
  // the message into rich text.
  box.setTextFormat(Qt::PlainText);
  if (!detail.isEmpty()) box.setInformativeText(QStringLiteral("Detalle: ") + detail);
  QPushButton* retry = box.addButton(QStringLiteral("&Reintentar"), QMessageBox::AcceptRole);
  retry->setObjectName(QStringLiteral("retryButton"));
  QPushButton* cancel = box.addButton(QStringLiteral("&Cancelar"), QMessageBox::RejectRole);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  box.setDefaultButton(retry);
  // Escape and the window's close button count as Cancelar, so leaving the box without an answer
  // gives false.
  box.setEscapeButton(cancel);
  box.exec();
  return box.clickedButton() == retry;
}

}  // namespace suite::lookup
