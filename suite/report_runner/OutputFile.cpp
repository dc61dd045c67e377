#include "OutputFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>

namespace suite::report_runner {

namespace {

QString systemReason(int error, const QString& deviceReason) {
  if (error != 0) return QString::fromLocal8Bit(std::strerror(error));
  if (!deviceReason.isEmpty() && deviceReason != QStringLiteral("Unknown error")) return deviceReason;
  return QStringLiteral("el disco no aceptó todos los datos");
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

}  // namespace

QString OutputError::message() const {
  return QStringLiteral("No se pudo escribir %1: %2").arg(QDir::toNativeSeparators(path_), reason_);
}

OutputFile::OutputFile(const QString& path) : path_(path) {
  const QFileInfo target(path);
  if (target.exists() && !target.isFile() && !target.isDir()) {
    auto direct = std::make_unique<CheckedDirect>(path);
    if (!direct->open(QIODevice::WriteOnly)) throw OutputError(path, direct->errorString());
    device_ = std::move(direct);
    return;
  }
  auto save = std::make_unique<CheckedSave>(path);
  // Never fall back to writing the target itself: that is what would leave a half-written file.
  save->setDirectWriteFallback(false);
  if (!save->open(QIODevice::WriteOnly)) throw OutputError(path, save->errorString());
  device_ = std::move(save);
}

OutputFile::~OutputFile() {
  if (committed_) return;
  if (auto* save = dynamic_cast<QSaveFile*>(device_.get())) save->cancelWriting();
  device_.reset();  // QSaveFile removes its temporary file when it goes uncommitted
}

QIODevice& OutputFile::device() {
  return *device_;
}

QString OutputFile::errorString() {
  // A write still in the buffer meets the disk here, and fails with the system's reason if it does.
  static_cast<QFileDevice*>(device_.get())->flush();
  if (auto* save = dynamic_cast<CheckedSave*>(device_.get()); save && !save->failure.isEmpty()) {
    return save->failure;
  }
  if (auto* direct = dynamic_cast<CheckedDirect*>(device_.get()); direct && !direct->failure.isEmpty()) {
    return direct->failure;
  }
  return systemReason(0, device_->errorString());
}

void OutputFile::commit() {
  if (auto* save = dynamic_cast<CheckedSave*>(device_.get())) {
    const bool flushed = save->flush();
    if (!save->failure.isEmpty() || !flushed) {
      const QString reason = errorString();
      save->cancelWriting();
      throw OutputError(path_, reason);
    }
    if (!save->commit()) throw OutputError(path_, systemReason(0, save->errorString()));
  } else {
    auto* direct = static_cast<CheckedDirect*>(device_.get());
    const bool flushed = direct->flush();
    if (!direct->failure.isEmpty() || !flushed) throw OutputError(path_, errorString());
    direct->close();
  }
  committed_ = true;
}

}  // namespace suite::report_runner
