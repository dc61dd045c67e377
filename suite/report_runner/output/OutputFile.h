#pragma once

#include <QIODevice>
#include <QString>
#include <memory>
#include <stdexcept>

namespace suite::report_runner {

// A file that could not be written: where, and the system's reason.
class OutputError : public std::runtime_error {
 public:
  OutputError(QString path, QString reason)
      : std::runtime_error(reason.toStdString()), path_(std::move(path)), reason_(std::move(reason)) {}
  const QString& path() const noexcept { return path_; }
  const QString& reason() const noexcept { return reason_; }
  // "No se pudo escribir <path>: <reason>", the path as the system shows it.
  QString message() const;

 private:
  QString path_;
  QString reason_;
};

// Every file that we write goes through this, so that a file is written in full or not at all: the bytes go
// to a file of no name in the target's folder (O_TMPFILE), which commit() names and renames into place only
// when every write has succeeded; where the file system has no unnamed files, to a temporary file beside the
// target (QSaveFile). A failed or abandoned write (a full disk, a file-size limit, a cancel, an error half
// way) leaves the target as it was and no temporary file behind; an unnamed one is left behind by no end of
// the process either. A file put in place keeps the mode of the one it replaces, or gets the user's usual
// one.
//
// A target that exists and is no regular file (a device, a pipe) cannot be replaced: it is written directly,
// with every write still checked.
class OutputFile {
 public:
  // Opens the file for writing. Throws OutputError.
  explicit OutputFile(const QString& path);
  // Without commit(), nothing is left: the temporary file goes.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const QString& path() const { return path_; }
  // Where the bytes go. A writer that ignores failed writes (QPdfWriter does) may write through it: the
  // failure is remembered and commit() reports it.
  QIODevice& device();
  // Puts the file in place. Throws OutputError with the first failure of any write, or of the rename.
  void commit();
  // The system's reason for the first failure, for a writer that tells only that it failed.
  QString errorString();

 private:
  void commitUnnamed();

  QString path_;
  std::unique_ptr<QIODevice> device_;
  int unnamed_ = -1;  // the descriptor of the file of no name, while it has none
  bool committed_ = false;
};

}  // namespace suite::report_runner
