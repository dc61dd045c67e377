#include "IniReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

namespace suite::utility {

namespace {

// Windows-1252 differs from Latin-1 only in 0x80 to 0x9F. The five codes that the code page leaves undefined
// map to the control character of the same number, as Windows itself converts them.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString decodeWindows1252(QByteArrayView bytes) {
  QString text(bytes.size(), Qt::Uninitialized);
  QChar* out = text.data();
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    *out++ = QChar(byte >= 0x80 && byte <= 0x9F ? kWindows1252High[byte - 0x80] : char16_t(byte));
  }
  return text;
}

bool startsWith(QByteArrayView bytes, std::initializer_list<unsigned char> prefix) {
  if (bytes.size() < static_cast<qsizetype>(prefix.size())) return false;
  qsizetype i = 0;
  for (const unsigned char b : prefix) {
    if (static_cast<unsigned char>(bytes[i++]) != b) return false;
  }
  return true;
}

// Removes one pair of matching quotes around a value, as the Windows profile functions do.
QString unquoted(const QString& value) {
  if (value.size() >= 2) {
    const QChar first = value.front();
    if ((first == u'"' || first == u'\'') && value.back() == first) return value.mid(1, value.size() - 2);
  }
  return value;
}

QString folded(const QString& name) {
  return name.toCaseFolded();
}

}  // namespace

std::optional<QString> decodeIniText(QByteArrayView bytes) {
  // Notepad on Windows saves "Unicode" files as UTF-16 with a byte-order mark; the profile functions read
  // them.
  if (startsWith(bytes, {0xFF, 0xFE}) || startsWith(bytes, {0xFE, 0xFF})) {
    const auto encoding =
        static_cast<unsigned char>(bytes[0]) == 0xFF ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
    QStringDecoder decoder(encoding);
    QString text = decoder(bytes);
    if (text.contains(QChar(u'\0'))) return std::nullopt;
    return text;
  }
  // A NUL byte never stands in a text file: like git and grep, take it as the sign of binary data.
  if (bytes.contains('\0')) return std::nullopt;

  QStringDecoder utf8(QStringConverter::Utf8);
  QString text = utf8(bytes);
  if (!utf8.hasError()) return text;
  return decodeWindows1252(bytes);
}

std::optional<QString> IniDocument::value(const QString& section, const QString& key) const {
  const QString asked = folded(section) + u'\n' + folded(key);
  const auto known = answers_.constFind(asked);
  if (known != answers_.constEnd()) return *known;
  std::optional<QString> found = find(section, key);
  answers_.insert(asked, found);
  return found;
}

// The Windows profile functions search a section from its top and stop at the first match, so a key written
// twice (a hand edit appended below the original) reads the same here as on the workstations sharing the
// file. A section written twice is read as one. Keys before the first section belong to none and cannot be
// read.
std::optional<QString> IniDocument::find(QStringView section, QStringView key) const {
  bool inSection = false;
  qsizetype start = 0;
  const qsizetype length = text_.size();
  const QStringView text(text_);
  while (start < length) {
    qsizetype end = start;
    while (end < length && text[end] != u'\n' && text[end] != u'\r') ++end;
    const QStringView line = text.mid(start, end - start).trimmed();
    start = end + 1;

    if (line.isEmpty() || line.front() == u';' || line.front() == u'#') continue;
    if (line.front() == u'[') {
      const qsizetype close = line.lastIndexOf(u']');
      if (close > 0) inSection = line.mid(1, close - 1).trimmed().compare(section, Qt::CaseInsensitive) == 0;
      continue;
    }
    if (!inSection) continue;
    const qsizetype equals = line.indexOf(u'=');
    if (equals <= 0) continue;
    const QStringView name = line.left(equals).trimmed();
    if (name.isEmpty() || name.compare(key, Qt::CaseInsensitive) != 0) continue;
    return unquoted(line.mid(equals + 1).trimmed().toString());
  }
  return std::nullopt;
}

IniDocument parseIni(QByteArrayView bytes) {
  if (bytes.size() > kMaxIniFileSize) return {};
  std::optional<QString> text = decodeIniText(bytes);
  if (!text) return {};
  return IniDocument(std::move(*text));
}

QStringList IniReader::defaultFolders() {
  QStringList folders;
  const QString fromEnvironment = qEnvironmentVariable("KELVORN_INI_DIR");
  if (!fromEnvironment.isEmpty()) folders << fromEnvironment;
  if (QCoreApplication::instance()) folders << QCoreApplication::applicationDirPath();
  // The INI file belongs to the whole suite, not to one program, so it lives in the suite's own folder.
  folders << QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                 .filePath(QStringLiteral("Kelvorn"));
  folders.removeDuplicates();
  return folders;
}

IniReader::IniReader() : IniReader(defaultFolders()) {}

IniReader::IniReader(QStringList folders) : folders_(std::move(folders)) {}

QString IniReader::locate(const QString& fileName) const {
  if (fileName.trimmed().isEmpty()) return {};
  const bool absolute = QDir::isAbsolutePath(fileName);
  const QStringList folders = absolute ? QStringList{QString()} : folders_;
  for (const QString& folder : folders) {
    if (!absolute && folder.isEmpty()) continue;
    const QFileInfo wanted(absolute ? fileName : QDir(folder).filePath(fileName));
    if (wanted.isFile()) return wanted.absoluteFilePath();
    const QDir dir = wanted.absoluteDir();
    // Regular files only, and links to them: QDir::System would add FIFOs, sockets and devices, and
    // QDir::Files still lists a link to one.
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& entry : entries) {
      if (entry.compare(wanted.fileName(), Qt::CaseInsensitive) == 0 &&
          QFileInfo(dir.absoluteFilePath(entry)).isFile()) {
        return dir.absoluteFilePath(entry);
      }
    }
  }
  return {};
}

const IniDocument& IniReader::documentOf(const QString& path) {
  static const IniDocument kMissing;
  // The name may have been given to a FIFO or a device since it was found: opened without waiting for a
  // writer, and looked at through the open descriptor, it is read only if it is still a regular file.
  const int descriptor =
      ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  // A file that cannot be read is not remembered, so that it is read as soon as it can be.
  if (descriptor < 0) return kMissing;
  QFile file;
  if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(descriptor);
    return kMissing;
  }
  struct stat st {};
  if (::fstat(descriptor, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxIniFileSize) return kMissing;
  const FileState state{static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino), st.st_size,
                        st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  const auto cached = cache_.constFind(path);
  if (cached != cache_.constEnd() && cached->state == state) return cached->document;
  // The file may have grown since its size was looked at: never read more than an INI file can be.
  const QByteArray bytes = file.read(kMaxIniFileSize + 1);
  return cache_.insert(path, CachedFile{state, parseIni(bytes)})->document;
}

QString IniReader::ReadValue(const QString& fileName, const QString& section, const QString& key,
                             const QVariant& defaultValue) {
  const QString path = locate(fileName);
  if (!path.isEmpty()) {
    if (const std::optional<QString> value = documentOf(path).value(section, key)) return *value;
  }
  return defaultValue.toString();
}

}  // namespace suite::utility
