#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <cerrno>

#include "suite/platform/ProcessSignals.h"
#include "suite/platform/SystemError.h"
#include "suite/platform/TempFiles.h"

namespace suite::report_runner {

namespace {

QString systemReason(int error, const QString& deviceReason) {
  if (error != 0) return platform::systemErrorText(error);
  if (!deviceReason.isEmpty() && deviceReason != QStringLiteral("Unknown error")) return deviceReason;
  return platform::systemErrorText(0);
}

// A device whose every write is checked. A write the system takes only in part is no error to QFileDevice: it
// returns the short count, and QSaveFile would then put a cut file in place and report success. So the rest
// is written again until the system refuses it, which also gives its reason (a full disk, a file too large).
template <class Base>
class Checked : public Base {
 public:
  using Base::Base;
  QString failure;

 protected:
  qint64 writeData(const char* data, qint64 length) override {
    if (!failure.isEmpty()) return -1;
    qint64 done = 0;
    while (done < length) {
      errno = 0;
      const qint64 written = Base::writeData(data + done, length - done);
      if (written <= 0) {
        failure = systemReason(errno, this->errorString());
        return done > 0 ? done : -1;
      }
      done += written;
    }
    return done;
  }
};

using CheckedSave = Checked<QSaveFile>;
using CheckedDirect = Checked<QFile>;

// The mode the file gets in place: that of the file it replaces, else the user's usual one (the process
// makes its files private, for its drivers' sake).
mode_t placedMode(const QByteArray& target) {
  struct stat st {};
  if (::stat(target.constData(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  return platform::usualFileMode();
}

// Flushes what the device holds; the system's reason when the disk refuses it. A buffered QFile writes its
// buffer past writeData(), so the reason is read from the call's errno here.
QString flushFailure(QFileDevice& device) {
  errno = 0;
  if (device.flush()) return {};
  return systemReason(errno, device.errorString());
}

}  // namespace

QString OutputError::message() const {
  return QStringLiteral("No se pudo escribir %1: %2").arg(QDir::toNativeSeparators(path_), reason_);
}

OutputFile::OutputFile(const QString& path) : path_(path) {
  const QFileInfo target(path);
  if (target.exists() && !target.isFile() && !target.isDir()) {
    auto direct = std::make_unique<CheckedDirect>(path);
    if (!direct->open(QIODevice::WriteOnly))
      throw OutputError(path, systemReason(errno, direct->errorString()));
    device_ = std::move(direct);
    return;
  }
  if (target.isDir()) throw OutputError(path, platform::systemErrorText(EISDIR));
  // A file of no name in the target's folder, named only at commit(): whatever ends the process meanwhile
  // (a kill, a power cut) leaves no temporary file there.
  // It is named through /proc/self/fd, without which it could never be.
  if (QFileInfo::exists(QStringLiteral("/proc/self/fd"))) {
    const QByteArray folder = QFile::encodeName(target.absolutePath());
    const int descriptor = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (descriptor >= 0) {
      auto unnamed = std::make_unique<CheckedDirect>();
      if (!unnamed->open(descriptor, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        throw OutputError(path, systemReason(0, unnamed->errorString()));
      }
      unnamed_ = descriptor;
      device_ = std::move(unnamed);
      return;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      throw OutputError(path, platform::systemErrorText(errno));
    }
  }
  auto save = std::make_unique<CheckedSave>(path);
  // Never fall back to writing the target itself: that is what would leave a half-written file.
  save->setDirectWriteFallback(false);
  if (!save->open(QIODevice::WriteOnly)) throw OutputError(path, systemReason(errno, save->errorString()));
  device_ = std::move(save);
}

OutputFile::~OutputFile() {
  if (committed_) return;
  if (auto* save = dynamic_cast<QSaveFile*>(device_.get())) save->cancelWriting();
  device_.reset();  // an unnamed file goes with its descriptor; QSaveFile removes its own when uncommitted
}

QIODevice& OutputFile::device() {
  return *device_;
}

QString OutputFile::errorString() {
  // A write still in the buffer meets the disk here, and fails with the system's reason if it does.
  const QString flushed = flushFailure(*static_cast<QFileDevice*>(device_.get()));
  if (auto* save = dynamic_cast<CheckedSave*>(device_.get()); save && !save->failure.isEmpty()) {
    return save->failure;
  }
  if (auto* direct = dynamic_cast<CheckedDirect*>(device_.get()); direct && !direct->failure.isEmpty()) {
    return direct->failure;
  }
  return flushed.isEmpty() ? systemReason(0, device_->errorString()) : flushed;
}

void OutputFile::commit() {
  if (auto* save = dynamic_cast<CheckedSave*>(device_.get())) {
    const QString flushed = flushFailure(*save);
    if (!save->failure.isEmpty() || !flushed.isEmpty()) {
      const QString reason = save->failure.isEmpty() ? flushed : save->failure;
      save->cancelWriting();
      throw OutputError(path_, reason);
    }
    const bool existed = QFileInfo(path_).isFile();
    if (!save->commit()) throw OutputError(path_, systemReason(errno, save->errorString()));
    if (!existed) ::chmod(QFile::encodeName(path_).constData(), platform::usualFileMode());
  } else if (unnamed_ >= 0) {
    commitUnnamed();
  } else {
    auto* direct = static_cast<CheckedDirect*>(device_.get());
    const QString flushed = flushFailure(*direct);
    if (!direct->failure.isEmpty()) throw OutputError(path_, direct->failure);
    if (!flushed.isEmpty()) throw OutputError(path_, flushed);
    direct->close();
  }
  committed_ = true;
}

// The file gets a name of its own beside the target for the instant between the link and the rename, which
// replaces the target in one step.
void OutputFile::commitUnnamed() {
  auto* file = static_cast<CheckedDirect*>(device_.get());
  const QString flushed = flushFailure(*file);
  if (!file->failure.isEmpty()) throw OutputError(path_, file->failure);
  if (!flushed.isEmpty()) throw OutputError(path_, flushed);
  const QByteArray target = QFile::encodeName(QFileInfo(path_).absoluteFilePath());
  if (::fchmod(unnamed_, placedMode(target)) != 0 || ::fsync(unnamed_) != 0) {
    throw OutputError(path_, platform::systemErrorText(errno));
  }
  const QByteArray self = QFile::encodeName(platform::descriptorPath(unnamed_));
  QByteArray named;
  for (int attempt = 0;; ++attempt) {
    named = target + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
    if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, named.constData(), AT_SYMLINK_FOLLOW) == 0) break;
    if (errno != EEXIST || attempt == 8) throw OutputError(path_, platform::systemErrorText(errno));
  }
  if (::rename(named.constData(), target.constData()) != 0) {
    const int error = errno;
    ::unlink(named.constData());
    throw OutputError(path_, platform::systemErrorText(error));
  }
  file->close();
  unnamed_ = -1;
}

}  // namespace suite::report_runner
