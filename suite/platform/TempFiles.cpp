/*
 * Gives the process one locked folder of its own in the system's temporary folder, hands out
 * unnamed temporary files, and clears away what dead processes left. The first request makes the
 * folder and later ones reuse it while the temporary folder stays the same. Liveness is told by an
 * flock on a file inside the folder: the kernel drops it however the process ends, so a start that
 * can take the lock knows the owner is gone. One mutex guards the folder's name, the lock's
 * descriptor and the flag that the orderly end sets.
 */
#include "TempFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "SystemError.h"

namespace suite::platform {

namespace {

const char kLockName[] = "proceso.lock";

std::mutex folderMutex;
QString folder;  // the process's folder once made
// Stays open as long as the folder is in use, since closing it gives up the lock.
int lockDescriptor = -1;
bool ended = false;

// The closing dash keeps user 100 from matching the folders of user 1000.
QString prefix() {
  return QStringLiteral("dalvemo-%1-").arg(::getuid());
}

QString tempFolderReason(const QString& temp, int error) {
  return QStringLiteral("la carpeta temporal %1: %2")
      .arg(QDir::toNativeSeparators(temp), systemErrorText(error));
}

// Made under a name that no start looks at, locked, and only then given the name that starts look for: a
// start never sees a folder of a live process unlocked.
QString makeFolder(QString* reason) {
  // The caller holds folderMutex, which covers the write to lockDescriptor below.
  const QString temp = QDir::tempPath();
  if (temp.isEmpty() || !QFileInfo(temp).isDir()) {
    if (reason) *reason = QStringLiteral("la carpeta temporal (TMPDIR) no existe");
    return {};
  }
  QByteArray draft =
      QFile::encodeName(QDir(temp).filePath(QStringLiteral("dalvemo-%1.XXXXXX").arg(::getuid())));
  if (!::mkdtemp(draft.data())) {
    if (reason) *reason = tempFolderReason(temp, errno);
    return {};
  }
  const QByteArray lock = draft + '/' + kLockName;
  // O_CLOEXEC matters here: a program started from this one would otherwise inherit the descriptor
  // and keep the lock held after this process is gone.
  const int descriptor = ::open(lock.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (descriptor < 0 || ::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    // Kept before the cleanup calls, which may overwrite errno.
    const int error = errno;
    if (descriptor >= 0) ::close(descriptor);
    ::unlink(lock.constData());
    ::rmdir(draft.constData());
    if (reason) *reason = tempFolderReason(temp, error);
    return {};
  }
  // The six characters chosen by mkdtemp carry over: "dalvemo-1000.Ab12Cd" becomes
  // "dalvemo-1000-Ab12Cd". The lock belongs to the open file, not to its path, so it survives the
  // rename.
  const QByteArray name = QFile::encodeName(QDir(temp).filePath(prefix())) + draft.right(6);
  if (::rename(draft.constData(), name.constData()) != 0) {
    const int error = errno;
    ::close(descriptor);
    ::unlink(lock.constData());
    ::rmdir(draft.constData());
    if (reason) *reason = tempFolderReason(temp, error);
    return {};
  }
  lockDescriptor = descriptor;
  return QFile::decodeName(name);
}

bool isOurs(const QByteArray& path, bool folderWanted) {
  struct stat st {};
  // lstat does not follow links, so a symbolic link counts as neither folder nor file and is
  // refused.
  if (::lstat(path.constData(), &st) != 0 || st.st_uid != ::getuid()) return false;
  return folderWanted ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

// A process's folder whose lock no process holds: its process is gone.
bool isLeftOver(const QString& path) {
  const QByteArray lock = QFile::encodeName(path) + '/' + kLockName;
  // O_NONBLOCK keeps the open from hanging should the name be a FIFO.
  const int descriptor = ::open(lock.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (descriptor < 0) return errno == ENOENT;  // the lock went first: the folder was being removed
  // Only a trial: the close below releases it again. A folder of this very process also fails it,
  // because flock conflicts between separate opens even within one process.
  const bool free = ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
  ::close(descriptor);
  return free;
}

}  // namespace

QString privateTempFolder(QString* reason) {
  const std::lock_guard guard(folderMutex);
  if (!folder.isEmpty()) {
    if (QFileInfo(folder).absolutePath() == QFileInfo(QDir::tempPath()).absoluteFilePath()) return folder;
    // TMPDIR changed (tests do that): the folder follows it, and the one before goes.
    QDir(folder).removeRecursively();
    ::close(lockDescriptor);
    lockDescriptor = -1;
    folder.clear();
  }
  // Checked after the reuse above, and reached once the end has cleared the folder's name.
  if (ended) {
    if (reason) *reason = QStringLiteral("el programa está terminando");
    return {};
  }
  folder = makeFolder(reason);
  return folder;
}

int openUnnamedTempFile(QString* reason) {
  const QString where = privateTempFolder(reason);
  if (where.isEmpty()) return -1;
  const QByteArray path = QFile::encodeName(where);
  int descriptor = ::open(path.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (descriptor >= 0) return descriptor;
  // These errors mean that the file system or kernel lacks O_TMPFILE; an older kernel sees a
  // directory opened for writing and answers EISDIR. Other errors, such as a full disk, are
  // reported at once.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    if (reason) *reason = tempFolderReason(QDir::tempPath(), errno);
    return -1;
  }
  // No unnamed files on this file system: a name for as long as it takes to open it.
  QByteArray name = path + "/archivo-XXXXXX";
  descriptor = ::mkostemp(name.data(), O_CLOEXEC);
  if (descriptor < 0) {
    if (reason) *reason = tempFolderReason(QDir::tempPath(), errno);
    return -1;
  }
  ::unlink(name.constData());
  return descriptor;
}

QString descriptorPath(int descriptor) {
  const QString path = QStringLiteral("/proc/self/fd/%1").arg(descriptor);
  return QFileInfo::exists(path) ? path : QString();
}

void removePrivateTempFolder() {
  const std::lock_guard guard(folderMutex);
  // Set even when no folder was made, so that a late first request is refused too.
  ended = true;
  if (folder.isEmpty()) return;
  // The lock is closed only after the removal, so another start finds it either held or already
  // deleted, and both are handled by isLeftOver.
  QDir(folder).removeRecursively();
  if (lockDescriptor >= 0) ::close(lockDescriptor);
  lockDescriptor = -1;
  folder.clear();
}

int removeLeftoverTempFiles() {
  const QString temp = QDir::tempPath();
  if (temp.isEmpty()) return 0;
  const QDir dir(temp);
  int removed = 0;
  const QString own = prefix();
  const QDateTime anHourAgo = QDateTime::currentDateTimeUtc().addSecs(-3600);
  const QStringList entries =
      dir.entryList({own + u'*', QStringLiteral("dalvemo-xlsx-*.xlsx"), QStringLiteral("dalvemo-impresion-*"),
                     QStringLiteral("dalvemo-preview-*")},
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& entry : entries) {
    const QString path = dir.filePath(entry);
    const QByteArray encoded = QFile::encodeName(path);
    // Folders of the current naming are judged by their lock alone, whatever their age; the other
    // names carry no lock and go by age.
    if (entry.startsWith(own)) {
      if (!isOurs(encoded, true) || !isLeftOver(path)) continue;
      {
        // Held just for the comparison, so that the slow removal does not block other threads
        // asking for the folder.
        const std::lock_guard guard(folderMutex);
        if (path == folder) continue;
      }
      if (QDir(path).removeRecursively()) ++removed;
      continue;
    }
    // Of the names without a lock only this one must be a folder; the others must be regular
    // files, or isOurs refuses them.
    const bool isFolder = entry.startsWith(QStringLiteral("dalvemo-impresion-"));
    if (!isOurs(encoded, isFolder)) continue;
    const QFileInfo info(path);
    if (info.lastModified().toUTC() > anHourAgo) continue;
    // An entry that could not be removed entirely is not counted.
    if (isFolder ? QDir(path).removeRecursively() : QFile::remove(path)) ++removed;
  }
  return removed;
}

}  // namespace suite::platform
