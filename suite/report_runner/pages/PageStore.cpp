#include "PageStore.h"

#include <unistd.h>

#include <QDataStream>
#include <QDir>
#include <QIODevice>
#include <cerrno>
#include <stdexcept>

#include "suite/lookup/LookupSearch.h"
#include "suite/platform/SystemError.h"
#include "suite/platform/TempFiles.h"

namespace suite::report_runner {

namespace {

// The two parts of an encoded page.
bool split(const QByteArray& bytes, QByteArray& header, QByteArray& texts) {
  QDataStream in(bytes);
  in.setVersion(QDataStream::Qt_6_4);
  in >> header >> texts;
  return in.status() == QDataStream::Ok && in.atEnd();
}

[[noreturn]] void failWrite(int number, const QString& why) {
  throw std::runtime_error(
      QStringLiteral("No se pudo guardar la página %1 del informe en la carpeta temporal %2: %3")
          .arg(QString::number(number), QDir::toNativeSeparators(QDir::tempPath()), why)
          .toStdString());
}

}  // namespace

// A page is its lines' fixed fields with the byte length of each text, then the texts as UTF-8, each ended by
// a zero: half the size of UTF-16 for the Latin text that reports hold, and the whole page's text decoded in
// one go for a search (mayContain) without a string for every cell.
QByteArray PageStore::encode(const Page& page) {
  QByteArray header;
  QByteArray texts;
  QDataStream fields(&header, QIODevice::WriteOnly);
  fields.setVersion(QDataStream::Qt_6_4);
  auto put = [&](const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    fields << quint32(utf8.size());
    texts += utf8;
    texts += '\0';
  };
  fields << qint32(page.number) << quint32(page.lines.size());
  for (const Line& line : page.lines) {
    fields << quint8(line.kind) << qint32(line.level) << line.keepWithNext << quint32(line.cells.size())
           << quint32(line.key.size());
    put(line.label);
    for (const QString& cell : line.cells) put(cell);
    for (const QString& part : line.key) put(part);
  }
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out.setVersion(QDataStream::Qt_6_4);
  out << header << texts;
  return bytes;
}

bool PageStore::decode(const QByteArray& bytes, Page& out) {
  QByteArray header;
  QByteArray texts;
  if (!split(bytes, header, texts)) return false;
  QDataStream fields(header);
  fields.setVersion(QDataStream::Qt_6_4);
  qsizetype at = 0;
  bool ok = true;
  auto take = [&] {
    quint32 size = 0;
    fields >> size;
    ok = ok && fields.status() == QDataStream::Ok && size < quint32(texts.size() - at) &&
         texts[at + size] == '\0';
    if (!ok) return QString();
    const QString text = QString::fromUtf8(texts.constData() + at, qsizetype(size));
    at += qsizetype(size) + 1;
    return text;
  };
  qint32 number = 0;
  quint32 lines = 0;
  fields >> number >> lines;
  Page page;
  page.number = number;
  // No reserve from the counts read: a damaged count would ask for any amount of memory.
  for (quint32 i = 0; i < lines && ok && fields.status() == QDataStream::Ok; ++i) {
    Line line;
    quint8 kind = 0;
    qint32 level = 0;
    quint32 cells = 0;
    quint32 keys = 0;
    fields >> kind >> level >> line.keepWithNext >> cells >> keys;
    line.kind = LineKind(kind);
    line.level = level;
    line.label = take();
    for (quint32 c = 0; c < cells && ok; ++c) line.cells << take();
    for (quint32 k = 0; k < keys && ok; ++k) line.key << take();
    page.lines.push_back(std::move(line));
  }
  if (!ok || fields.status() != QDataStream::Ok || !fields.atEnd() || at != texts.size()) return false;
  out = std::move(page);
  return true;
}

void PageStore::append(const Page& page) {
  const QByteArray bytes = encode(page);  // outside the lock: a reader need not wait for it
  const QMutexLocker lock(&mutex_);
  if (!opened_) {
    // No name at all where the system allows: the pages' file goes with the last handle on it, also when the
    // program ends without destroying the store (the end of the program skips destructors) or is killed.
    QString why;
    const int descriptor = platform::openUnnamedTempFile(&why);
    if (descriptor < 0) {
      throw std::runtime_error(QStringLiteral("No se pudo guardar la página %1 del informe: %2")
                                   .arg(page.number)
                                   .arg(why)
                                   .toStdString());
    }
    // Unbuffered: the writer's and the reader's turns on the one file then meet no stale buffer of the other.
    if (!file_.open(descriptor, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
      ::close(descriptor);
      failWrite(page.number, file_.errorString());
    }
    opened_ = true;
  }
  // A reader may have moved the position; and a write cut short is overwritten by the next page.
  errno = 0;
  if (!file_.seek(end_) || file_.write(bytes) != bytes.size()) {
    failWrite(page.number, platform::systemErrorText(errno));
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

bool PageStore::mayContain(int number, const QString& text) const {
  QByteArray bytes;
  QByteArray header;
  QByteArray texts;
  if (!readBytes(number, bytes) || !split(bytes, header, texts)) return true;  // for read() to tell
  return lookup::LookupSearch::folded(QString::fromUtf8(texts)).contains(lookup::LookupSearch::folded(text));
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

}  // namespace suite::report_runner
