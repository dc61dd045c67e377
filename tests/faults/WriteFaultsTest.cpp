// The fault table's writes: every file the runner writes (the preview's PDF and CSV exports, the printer
// button's PDF) on a disk that fills up half way, and on a device that takes no byte. The failure is told
// with the path and the system's reason; nothing that looks finished is left behind, and a file that was
// there before keeps what it had.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <optional>

#include "FaultsSupport.h"
#include "runner/RecordingSubmitter.h"
#include "suite/report_runner/output/PrintSubmitter.h"
#include "suite/report_runner/preview/PreviewWindow.h"
#include "suite/report_runner/production/PageProduction.h"
#include "support/Doubles.h"
#include "support/Eventually.h"
#include "support/TempLeftovers.h"

using namespace Qt::StringLiterals;
using namespace faults_test;

namespace {

// A folder on a disk that holds only a few kilobytes: a tmpfs of its own (where the process may mount one),
// or any file of the process limited to that size while a write is on (RLIMIT_FSIZE, its signal ignored so
// that the write fails instead of ending the process).
enum class Disk { Tmpfs, FileSizeLimit };

class SmallDisk {
 public:
  static constexpr qint64 kBytes = 8 * 1024;
  // Below the smallest of the outputs (the demo's workbook is about 7 KB).
  static constexpr qint64 kLimitBytes = 4 * 1024;

  explicit SmallDisk(Disk kind) : folder_(dir_.filePath(u"disk"_s)) {
    QDir().mkpath(folder_);
    if (kind == Disk::Tmpfs) {
      mounted_ =
          ::mount("tmpfs", QFile::encodeName(folder_).constData(), "tmpfs", 0, "size=8k,mode=0700") == 0;
    }
  }
  bool mounted() const { return mounted_; }
  ~SmallDisk() {
    if (mounted_) ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
  }
  const QString& folder() const { return folder_; }

  // The limit where there is no tmpfs, for as long as it lives.
  class Full {
   public:
    explicit Full(const SmallDisk& disk) : on_(!disk.mounted_) {
      if (!on_) return;
      ::getrlimit(RLIMIT_FSIZE, &saved_);
      rlimit small = saved_;
      small.rlim_cur = kLimitBytes;
      ::signal(SIGXFSZ, SIG_IGN);
      ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~Full() {
      if (!on_) return;
      ::setrlimit(RLIMIT_FSIZE, &saved_);
      ::signal(SIGXFSZ, SIG_DFL);
    }

   private:
    bool on_;
    rlimit saved_{};
  };

 private:
  QTemporaryDir dir_;
  QString folder_;
  bool mounted_ = false;
};

QString FullDevice() {
  struct stat st {};
  return ::stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode) ? u"/dev/full"_s : QString();
}

// The demo's whole control sheet, finished on screen.
class FinishedPreview {
 public:
  FinishedPreview() {
    runner.SetAppFolder(QStringLiteral(DALVEMO_SOURCE_DIR "/"));
    runner.SetDestination(runner.ScreenDestination());
    runner_test::run(runner, runner_test::Request());
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* p = qobject_cast<suite::report_runner::PreviewWindow*>(w); p && p->isVisible()) preview = p;
    }
  }
  ~FinishedPreview() {
    if (preview) preview->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  suite::report_runner::ReportRunner runner;
  suite::report_runner::PreviewWindow* preview = nullptr;
};

// One way the runner writes a report to a file: what it tells when the file cannot be written (empty when it
// was written). The disk, when given, is full for the write itself only: the preview's own pages are in
// before it fills.
struct Output {
  const char* tag;
  std::function<QString(const QString& path, const SmallDisk* disk)> to;
};

void PrintTo(const Output& w, std::ostream* os) {
  *os << w.tag;
}

enum class Format { Pdf, Csv, Xlsx };

QString viaPreview(Format format, const QString& path, const SmallDisk* disk) {
  FinishedPreview p;
  if (!p.preview) return u"no preview"_s;
  if (!QTest::qWaitFor([&] { return !p.preview->production().isRunning(); }, 60000) ||
      !p.preview->isFinished()) {
    return u"the preview did not finish: "_s + p.preview->error();
  }
  std::optional<SmallDisk::Full> full;
  if (disk) full.emplace(*disk);
  QString error;
  const bool written = format == Format::Pdf   ? p.preview->exportPdf(path, &error)
                       : format == Format::Csv ? p.preview->exportCsv(path, &error)
                                               : p.preview->exportXlsx(path, &error);
  return written ? QString() : error;
}

// The printer button's PDF, under the window's failure rule: what the message box said.
QString viaPrinterButton(const QString& path, const SmallDisk* disk) {
  doubles::InstalledDoubles d;
  QTemporaryDir dir;
  RealRunner real(dir);
  real.runner->setPdfOutput(path);
  {
    std::optional<SmallDisk::Full> full;
    if (disk) full.emplace(*disk);
    RequestReport(*real.runner, runner_test::Request());
  }
  return d.platform->messages.empty() ? QString() : d.platform->messages[0].second;
}

const Output kOutputs[] = {
    {"PreviewPdf",
     [](const QString& path, const SmallDisk* disk) { return viaPreview(Format::Pdf, path, disk); }},
    {"PreviewCsv",
     [](const QString& path, const SmallDisk* disk) { return viaPreview(Format::Csv, path, disk); }},
    {"PreviewXlsx",
     [](const QString& path, const SmallDisk* disk) { return viaPreview(Format::Xlsx, path, disk); }},
    {"PrinterButtonPdf", viaPrinterButton},
};

class WriteFaults : public testing::TestWithParam<Output> {
 protected:
  void SetUp() override { DBTEST_SKIP_UNLESS_REGISTERED(u"STOCK"_s); }
};

class FullDisk : public testing::TestWithParam<std::tuple<Output, Disk>> {
 protected:
  void SetUp() override { DBTEST_SKIP_UNLESS_REGISTERED(u"STOCK"_s); }
  const Output& output() const { return std::get<0>(GetParam()); }
};

TEST_P(FullDisk, LeavesNoFileAndTheOneBeforeAsItWas) {
  SmallDisk disk(std::get<1>(GetParam()));
  if (std::get<1>(GetParam()) == Disk::Tmpfs && !disk.mounted()) {
    GTEST_SKIP() << "this process may not mount a tmpfs; the file-size limit rows stand for it";
  }
  const QString path = QDir(disk.folder()).filePath(u"informe.out"_s);
  QString told = output().to(path, &disk);
  ASSERT_FALSE(told.isEmpty()) << "the write was said to succeed";
  EXPECT_TRUE(told.contains(QDir::toNativeSeparators(path))) << told.toStdString();
  // The reason in the program's words, the limit named where it is one.
  const bool limited = std::get<1>(GetParam()) == Disk::FileSizeLimit;
  EXPECT_TRUE(told.contains(limited ? u"(ulimit -f: 4 KB)"_s : u"no queda espacio en el disco"_s))
      << "the system's reason: " << told.toStdString();
  EXPECT_EQ(QDir(disk.folder()).entryList(QDir::Files | QDir::Hidden), QStringList()) << "something was left";

  // The same again over the file a former export left: it stays whole.
  Write(path, "the report exported before");
  told = output().to(path, &disk);
  EXPECT_FALSE(told.isEmpty());
  QFile before(path);
  ASSERT_TRUE(before.open(QIODevice::ReadOnly));
  EXPECT_EQ(before.readAll(), QByteArray("the report exported before"));
  EXPECT_EQ(QDir(disk.folder()).entryList(QDir::Files | QDir::Hidden), QStringList{u"informe.out"_s});
}

TEST_P(WriteFaults, ToADeviceThatTakesNoByteAreAFailureWithItsReason) {
  const QString device = FullDevice();
  if (device.isEmpty()) GTEST_SKIP() << "this machine has no full device: /dev/full is no character device";
  const QString told = GetParam().to(device, nullptr);
  ASSERT_FALSE(told.isEmpty()) << "the write was said to succeed";
  EXPECT_TRUE(told.contains(device)) << told.toStdString();
  EXPECT_TRUE(told.contains(u"no queda espacio en el disco"_s)) << told.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Faults, WriteFaults, testing::ValuesIn(kOutputs),
                         [](const auto& info) { return std::string(info.param.tag); });
INSTANTIATE_TEST_SUITE_P(Faults, FullDisk,
                         testing::Combine(testing::ValuesIn(kOutputs),
                                          testing::Values(Disk::Tmpfs, Disk::FileSizeLimit)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).tag) +
                                  (std::get<1>(info.param) == Disk::Tmpfs ? "_Tmpfs" : "_FileSizeLimit");
                         });

// The workbook is built in the temporary folder (the library's row files, then the zip): with that folder
// full, the export fails naming the temporary folder as the one full, not the target; nothing is left in
// either.
TEST(FullTemporaryFolder, TheWorkbookSaysItIsTheTemporaryFolderThatIsFull) {
  DBTEST_SKIP_UNLESS_REGISTERED(u"STOCK"_s);
  SmallDisk disk(Disk::Tmpfs);
  if (!disk.mounted()) GTEST_SKIP() << "this process may not mount a tmpfs";
  FinishedPreview p;
  ASSERT_TRUE(p.preview);
  ASSERT_TRUE(support::waitFor([&] { return !p.preview->production().isRunning(); }));
  QTemporaryDir out;
  const QString target = out.filePath(u"informe.xlsx"_s);
  const QByteArray saved = qgetenv("TMPDIR");
  qputenv("TMPDIR", QFile::encodeName(disk.folder()));
  QString error;
  const bool written = p.preview->exportXlsx(target, &error);
  qputenv("TMPDIR", saved);
  ASSERT_FALSE(written);
  EXPECT_TRUE(
      error.contains(u"en la carpeta temporal "_s + disk.folder() + u": no queda espacio en el disco"_s))
      << error.toStdString();
  EXPECT_FALSE(QFileInfo::exists(target));
  EXPECT_EQ(leftIn(disk.folder()).join(u' ').toStdString(), "");
}

// ---- the print service: stopped, or its printer paused ----

class PrintService : public testing::TestWithParam<dbtest::DataSource> {
 protected:
  void SetUp() override { DBTEST_SKIP_UNLESS_REGISTERED(GetParam().readOnly); }
  runner_test::Request request() const {
    runner_test::Request r;
    r.connection = dbtest::windowConnectionString(GetParam().readOnly);
    r.criteria[1].From = u"BEB"_s;
    r.criteria[1].To = u"BEB9"_s;
    return r;
  }
};

// The printer button where the print service does not answer (its scheduler's socket there, nothing
// listening, as when CUPS is stopped): the report is kept as a PDF, and the user is told that the service
// does not answer, not that the machine has no printer.
TEST_P(PrintService, AStoppedServiceIsSaidAsSuchAndTheReportIsKept) {
  QTemporaryDir dir;
  QDir().mkpath(dir.filePath(u"cups"_s));
  const runner_test::InstalledSubmitter installed(
      std::make_shared<suite::report_runner::CupsSubmitter>(dir.filePath(u"cups/cups.sock"_s)));
  suite::report_runner::ReportRunner runner(dir.filePath(u"informes"_s));
  runner.SetAppFolder(QStringLiteral(DALVEMO_SOURCE_DIR "/"));
  runner.SetDestination(runner.PrinterDestination());
  QStringList told;
  runner.setNotifier([&](const QString& text) { told << text; });
  runner_test::run(runner, request());
  ASSERT_EQ(told.size(), 1);
  EXPECT_TRUE(told[0].startsWith(u"El servicio de impresión no responde. El informe se guardó en:\n"_s))
      << told[0].toStdString();
  const QStringList pdfs = QDir(dir.filePath(u"informes"_s)).entryList({u"*.pdf"_s});
  EXPECT_EQ(pdfs.size(), 1);
}

// A printer whose queue is paused takes the job, which waits there: the printer button says so, naming the
// printer (the queue's state as the print service gives it stands in a double: this machine runs none).
TEST_P(PrintService, APausedPrinterIsSaidAsSuchOnceTheJobIsQueued) {
  class Paused : public runner_test::RecordingSubmitter {
   public:
    using RecordingSubmitter::RecordingSubmitter;
    QString queueNotice(const QString& printer) const override {
      return suite::report_runner::pausedPrinterNotice(printer);
    }
  };
  auto printers = std::make_shared<Paused>(u"Deposito"_s);
  const runner_test::InstalledSubmitter installed(printers);
  QTemporaryDir dir;
  suite::report_runner::ReportRunner runner(dir.path());
  runner.SetAppFolder(QStringLiteral(DALVEMO_SOURCE_DIR "/"));
  runner.SetDestination(runner.PrinterDestination());
  QStringList told;
  runner.setNotifier([&](const QString& text) { told << text; });
  runner_test::run(runner, request());
  EXPECT_EQ(told, QStringList{u"La impresora Deposito está en pausa: el trabajo quedó en cola."_s});
  EXPECT_EQ(printers->submissions().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Faults, PrintService, testing::ValuesIn(dbtest::dataSources()), dbtest::rowName);

}  // namespace
