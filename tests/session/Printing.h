#pragma once

// Readable failure output for Qt's text types. Only for values that never hold a password: those are compared
// with EXPECT_TRUE(a == b) so that a failure prints nothing of them.

#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* os) {
  *os << "{\n";
  for (const QString& item : list) *os << "  \"" << item.toStdString() << "\"\n";
  *os << '}';
}
