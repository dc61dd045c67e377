#pragma once

#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QStringList>

// Every file and folder under `folder`, at any depth, as paths relative to it, but for what a process of the
// program keeps for its whole life: its own temporary folder ("dalvemo-<uid>-XXXXXX") and the lock in it.
// Anything else in that folder is listed, so a temporary file left there shows.
inline QStringList leftIn(const QString& folder) {
  const QDir dir(folder);
  const QString own = QStringLiteral("dalvemo-%1-").arg(::getuid());
  QStringList left;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString relative = dir.relativeFilePath(it.next());
    const QStringList parts = relative.split(u'/');
    if (parts.front().startsWith(own) &&
        (parts.size() == 1 || (parts.size() == 2 && parts.back() == QStringLiteral("proceso.lock")))) {
      continue;
    }
    left << relative;
  }
  left.sort();
  return left;
}
