#include "PageStore.h"

#include <QDataStream>
#include <QDir>
#include <QIODevice>
#include <stdexcept>

namespace suite::report {

namespace {

// Texts as UTF-8, half the size of QDataStream's UTF-16 for the Latin text that reports hold.
void put(QDataStream& out, const QString& text) {
  out << text.toUtf8();
}

QString take(QDataStream& in) {
  QByteArray bytes;
  in >> bytes;
  return QString::fromUtf8(bytes);
}

[[noreturn]] void failWrite(int number, const QString& why) {
  throw std::runtime_error(
      QStringLiteral("No se pudo guardar la página %1 del informe en un archivo temporal: %2")
          .arg(QString::number(number), why)
          .toStdString());
}

}  // namespace

QByteArray PageStore::encode(const Page& page) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out.setVersion(QDataStream::Qt_6_4);
  out << qint32(page.number) << quint32(page.lines.size());
  for (const Line& line : page.lines) {
    out << quint8(line.kind) << qint32(line.level) << line.keepWithNext;
    put(out, line.label);
    out << quint32(line.cells.size());
    for (const QString& cell : line.cells) put(out, cell);
  }
  return bytes;
}

bool PageStore::decode(const QByteArray& bytes, Page& out) {
  QDataStream in(bytes);
  in.setVersion(QDataStream::Qt_6_4);
  qint32 number = 0;
  quint32 lines = 0;
  in >> number >> lines;
  Page page;
  page.number = number;
  // No reserve from the counts read: a damaged count would ask for any amount of memory.
  for (quint32 i = 0; i < lines && in.status() == QDataStream::Ok; ++i) {
    Line line;
    quint8 kind = 0;
    qint32 level = 0;
    in >> kind >> level >> line.keepWithNext;
    line.kind = LineKind(kind);
    line.level = level;
    line.label = take(in);
    quint32 cells = 0;
    in >> cells;
    for (quint32 c = 0; c < cells && in.status() == QDataStream::Ok; ++c) line.cells << take(in);
    page.lines.push_back(std::move(line));
  }
  if (in.status() != QDataStream::Ok || !in.atEnd()) return false;
  out = std::move(page);
  return true;
}

void PageStore::append(const Page& page) {
  const QByteArray bytes = encode(page);  // outside the lock: a reader need not wait for it
  const QMutexLocker lock(&mutex_);
  if (!opened_) {
    // Empty when TMPDIR names a folder that does not exist; the template would then be in the root folder.
    const QString folder = QDir::tempPath();
    if (folder.isEmpty()) failWrite(page.number, QStringLiteral("la carpeta temporal (TMPDIR) no existe"));
    file_.setFileTemplate(folder + QStringLiteral("/dalvemo-preview-XXXXXX"));
    // Unbuffered: the writer's and the reader's turns on the one file then meet no stale buffer of the other.
    if (!static_cast<QFile&>(file_).open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
      failWrite(page.number, file_.errorString());
    }
    opened_ = true;
  }
  // A reader may have moved the position; and a write cut short is overwritten by the next page.
  if (!file_.seek(end_) || file_.write(bytes) != bytes.size()) {
    failWrite(page.number, file_.errorString());
  }
  offsets_.push_back(end_);
  end_ += bytes.size();
}

int PageStore::count() const {
  const QMutexLocker lock(&mutex_);
  return int(offsets_.size());
}

bool PageStore::readBytes(int number, QByteArray& out) const {
  const QMutexLocker lock(&mutex_);
  if (number < 1 || number > int(offsets_.size())) return false;
  const size_t i = size_t(number - 1);
  const qint64 start = offsets_[i];
  const qint64 size = (i + 1 < offsets_.size() ? offsets_[i + 1] : end_) - start;
  if (!file_.seek(start)) return false;
  out = file_.read(size);
  return out.size() == size;
}

bool PageStore::read(int number, Page& out) const {
  QByteArray bytes;
  return readBytes(number, bytes) && decode(bytes, out);
}

std::shared_ptr<const Page> PageStore::page(int number) const {
  {
    const QMutexLocker lock(&mutex_);
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
      if (it->first == number) {
        cache_.splice(cache_.begin(), cache_, it);
        return it->second;
      }
    }
  }
  auto decoded = std::make_shared<Page>();
  if (!read(number, *decoded)) return nullptr;
  const QMutexLocker lock(&mutex_);
  cache_.emplace_front(number, decoded);
  if (cache_.size() > kCachedPages) cache_.pop_back();
  return decoded;
}

}  // namespace suite::report
