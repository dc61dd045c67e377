#include "Environment.h"

#include <pwd.h>
#include <sqlext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <mutex>
#include <set>

#include "Error.h"

namespace suite::odbc {

Environment::Environment() {
  if (SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handle_) == SQL_ERROR) {
    throw Error(QStringLiteral("SQLAllocHandle(SQL_HANDLE_ENV)"), {});
  }
  SQLRETURN rc = SQLSetEnvAttr(handle_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3),
                               SQL_IS_UINTEGER);
  if (rc == SQL_ERROR) {
    // The records go with the handle, so they are read before it is freed; a throwing constructor
    // skips the destructor, hence the free here.
    Diagnostics diagnostics = Diagnostics::collect(SQL_HANDLE_ENV, handle_);
    SQLFreeHandle(SQL_HANDLE_ENV, handle_);
    throw Error(QStringLiteral("SQLSetEnvAttr(SQL_ATTR_ODBC_VERSION)"), std::move(diagnostics));
  }
}

namespace {

std::mutex logFoldersMutex;
std::set<QString> logFolders;

// The driver names the file psqlodbc_<program>_<user><pid>.log and cuts the whole path at 79 bytes, so in a
// deep folder the name is any beginning of that.
bool isOurDriverLog(const QString& name, const QString& user) {
  if (!name.startsWith(QStringLiteral("psqlodbc_"))) return false;
  const QString pid = QString::number(::getpid());
  for (const char* program : {program_invocation_short_name, program_invocation_name}) {
    const QString programName = QFileInfo(QFile::decodeName(program)).fileName();
    const QString full = QStringLiteral("psqlodbc_%1_%2%3.log").arg(programName, user, pid);
    // Cut before the pid, the file is every run's of the program: still ours, and still left behind.
    if (full.startsWith(name) && name.size() > 9 + programName.size()) return true;
  }
  return false;
}

void removeDriverLogs() {
  std::set<QString> folders;
  {
    const std::lock_guard lock(logFoldersMutex);
    folders = logFolders;
  }
  if (folders.empty()) return;
  const passwd* account = ::getpwuid(::getuid());
  if (!account) return;
  const QString user = QFile::decodeName(account->pw_name);
  for (const QString& folder : folders) {
    const QDir dir(folder);
    for (const QString& entry :
         dir.entryList({QStringLiteral("psqlodbc_*")}, QDir::Files | QDir::Hidden | QDir::System)) {
      if (!isOurDriverLog(entry, user)) continue;
      const QByteArray path = QFile::encodeName(dir.filePath(entry));
      struct stat st {};
      if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid()) {
        ::unlink(path.constData());
      }
    }
  }
}

}  // namespace

void Environment::noteDriverLogFolder(const QString& folder) {
  const std::lock_guard lock(logFoldersMutex);
  logFolders.insert(folder.isEmpty() ? QStringLiteral("/tmp") : folder);
}

Environment::~Environment() {
  SQLFreeHandle(SQL_HANDLE_ENV, handle_);
  removeDriverLogs();
}

std::shared_ptr<Environment> Environment::shared() {
  // Kept weakly: when the last connection goes, so does the environment, and a later connection makes it
  // anew.
  static std::mutex mutex;
  static std::weak_ptr<Environment> current;
  std::lock_guard lock(mutex);
  std::shared_ptr<Environment> environment = current.lock();
  if (!environment) {
    // std::make_shared cannot reach the private constructor. If it throws, `current` stays expired
    // and the next call tries again.
    environment.reset(new Environment());
    current = environment;
  }
  return environment;
}

}  // namespace suite::odbc
