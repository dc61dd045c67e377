#include "OutputFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace suite::report_runner {

QString OutputError::message() const {
  return QStringLiteral("No se pudo escribir %1: %2").arg(QDir::toNativeSeparators(path_), reason_);
}

// A file written in place, for targets that cannot be renamed over: QFile forgets a failed write at the next
// one, so the first failure is kept here.
class OutputFile::Direct : public QFile {
 public:
  using QFile::QFile;
  QString failure;

 protected:
  qint64 writeData(const char* data, qint64 length) override {
    const qint64 written = QFile::writeData(data, length);
    if (written != length && failure.isEmpty()) {
      failure = errorString().isEmpty() ? QStringLiteral("escritura incompleta") : errorString();
    }
    return written;
  }
};

OutputFile::OutputFile(const QString& path) : path_(path) {
  const QFileInfo target(path);
  if (target.exists() && !target.isFile() && !target.isDir()) {
    auto direct = std::make_unique<Direct>(path);
    if (!direct->open(QIODevice::WriteOnly)) throw OutputError(path, direct->errorString());
    device_ = std::move(direct);
    return;
  }
  auto save = std::make_unique<QSaveFile>(path);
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

QString OutputFile::errorString() const {
  if (const auto* direct = dynamic_cast<const Direct*>(device_.get()); direct && !direct->failure.isEmpty()) {
    return direct->failure;
  }
  const QString reason = device_->errorString();
  return reason.isEmpty() || reason == QStringLiteral("Unknown error") ? QStringLiteral("escritura incompleta")
                                                                        : reason;
}

QIODevice& OutputFile::device() {
  return *device_;
}

void OutputFile::commit() {
  if (auto* save = dynamic_cast<QSaveFile*>(device_.get())) {
    // QSaveFile remembers the first failed write and then refuses to commit, removing the temporary file.
    if (!save->commit()) throw OutputError(path_, save->errorString());
  } else {
    auto* direct = static_cast<Direct*>(device_.get());
    const bool flushed = direct->flush();
    if (!direct->failure.isEmpty() || !flushed) {
      throw OutputError(path_, direct->failure.isEmpty() ? direct->errorString() : direct->failure);
    }
    direct->close();
  }
  committed_ = true;
}

}  // namespace suite::report_runner
