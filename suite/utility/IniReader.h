#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

#include "components/IniReader.h"

namespace suite::utility {

// The contents of one INI file, with the lookups of the Windows profile functions: section and key names
// without regard to letter case, the first occurrence of a key the one that counts. The document keeps the
// file's text and the answers to the lookups made, never a table of every section: a file of a few
// megabytes of sections costs its text and what the program asks of it.
class IniDocument {
 public:
  IniDocument() = default;
  explicit IniDocument(QString text) : text_(std::move(text)) {}

  std::optional<QString> value(const QString& section, const QString& key) const;

 private:
  std::optional<QString> find(QStringView section, QStringView key) const;

  QString text_;
  // Case-folded "section\nkey" -> the value, or none: one entry for each lookup made.
  mutable QHash<QString, std::optional<QString>> answers_;
};

// Files larger than this are no INI files of the suite; they are treated as missing rather than read.
inline constexpr qint64 kMaxIniFileSize = 4 * 1024 * 1024;

// Parses the raw bytes of an INI file. Never fails: bytes that are no text give an empty document.
IniDocument parseIni(QByteArrayView bytes);

// The text of an INI file's bytes: UTF-8 (with or without its byte-order mark), UTF-16 with a byte-order
// mark, else Windows-1252, the code page of the Windows workstations whose files we share. Empty optional
// when the bytes are no text at all.
std::optional<QString> decodeIniText(QByteArrayView bytes);

// Reads "Kelvorn.INI" and the suite's other INI files. A bare file name is looked for in an ordered list of
// folders; the first folder that holds a regular file of that name, matched without regard to letter case, is
// the one read. Anything else of that name (a folder, a FIFO, a device, a socket) is no INI file and is not
// found: it is never opened, so it can neither block the reader nor feed it. When the file found cannot be
// read, is no text or is larger than an INI file can be, every value reads as missing (the later folders are
// not tried, so a damaged file does not quietly bring back another's values). An absolute path names its file
// directly (the name still matched without regard to case). The file is parsed on first use and again
// whenever it changes.
class IniReader final : public components::IniReader {
 public:
  // The folders looked in when none are given: $KELVORN_INI_DIR when set, then the program's folder, then the
  // suite's folder in the user's configuration (~/.config/Kelvorn).
  static QStringList defaultFolders();

  IniReader();
  explicit IniReader(QStringList folders);

  QString ReadValue(const QString& fileName, const QString& section, const QString& key,
                    const QVariant& defaultValue) override;

  // The file that ReadValue would read for that name, or empty text when there is none.
  QString locate(const QString& fileName) const;

 private:
  // What tells one state of a file from another: the file itself (device and inode), its size and its
  // modification time to the nanosecond.
  struct FileState {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;
    bool operator==(const FileState&) const = default;
  };
  struct CachedFile {
    FileState state;
    IniDocument document;
  };
  const IniDocument& documentOf(const QString& path);

  QStringList folders_;
  QHash<QString, CachedFile> cache_;
};

}  // namespace suite::utility
