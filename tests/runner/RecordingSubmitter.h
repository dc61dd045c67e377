#pragma once

// A printing system that takes every job and keeps a copy of its file, for tests to read what would have
// been printed; installed for as long as it lives.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <mutex>
#include <vector>

#include "suite/report_runner/output/OutputFile.h"
#include "suite/report_runner/output/PrintSubmitter.h"

namespace runner_test {

class RecordingSubmitter : public suite::report_runner::PrintSubmitter {
 public:
  struct Submission {
    QString handed;  // the file as it was handed over (gone by now)
    QString copy;    // what it held
    suite::report_runner::PrintJob job;
  };

  explicit RecordingSubmitter(QString printer) : printer_(std::move(printer)) {}

  QString defaultPrinter() const override { return printer_; }
  int submit(const QString& pdf, const suite::report_runner::PrintJob& job) override {
    const std::lock_guard lock(mutex_);
    const QString copy =
        QDir(copies_.path()).filePath(QStringLiteral("job%1.pdf").arg(submissions_.size() + 1));
    if (!QFile::copy(pdf, copy)) throw suite::report_runner::OutputError({}, QStringLiteral("no copy"));
    submissions_.push_back({pdf, copy, job});
    return int(submissions_.size());
  }
  std::vector<Submission> submissions() const {
    const std::lock_guard lock(mutex_);
    return submissions_;
  }

 private:
  QString printer_;
  QTemporaryDir copies_;
  mutable std::mutex mutex_;
  std::vector<Submission> submissions_;
};

// Installs the submitter for the test's scope, and libcups again after it.
class InstalledSubmitter {
 public:
  explicit InstalledSubmitter(std::shared_ptr<suite::report_runner::PrintSubmitter> submitter) {
    suite::report_runner::setPrintSubmitter(std::move(submitter));
  }
  ~InstalledSubmitter() { suite::report_runner::setPrintSubmitter(nullptr); }
  InstalledSubmitter(const InstalledSubmitter&) = delete;
  InstalledSubmitter& operator=(const InstalledSubmitter&) = delete;
};

}  // namespace runner_test
