// The process against its environment: signals that end it (SIGTERM, SIGINT, SIGHUP) during a preview and
// during each export, a file-size limit (ulimit -f), a kill that leaves its temporary folder behind, and the
// process list that every user reads. Each case runs a process of its own (tests/hostile/SignalSubject.cpp,
// or the program itself) with a temporary folder of its own, and looks at what is left once it has ended.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <vector>

#include "odbc/DataSources.h"
#include "suite/platform/HiddenPassword.h"
#include "suite/platform/TempFiles.h"
#include "support/Eventually.h"
#include "support/TempLeftovers.h"

using namespace Qt::StringLiterals;

namespace {

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

void write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

// Everything in a folder, the process's own temporary folder included.
QStringList everythingIn(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Names as one line, for comparisons that print what they found.
std::string names(const QStringList& list) {
  return list.join(u' ').toStdString();
}

// One run of the subject, its temporary folder and its output folder its own.
class Subject {
 public:
  Subject() { EXPECT_TRUE(tmp_.isValid() && out_.isValid() && home_.isValid()); }
  ~Subject() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished();
    }
  }
  QString tmp() const { return tmp_.path(); }
  QString out() const { return out_.path(); }
  QString target(const char* format) const {
    return out_.filePath(u"informe."_s + QString::fromLatin1(format));
  }

  // `fileBlocks`: a file-size limit set by the shell before the subject starts (ulimit -f, 1 KB blocks).
  void start(const QStringList& arguments, const QString& dataSource, const QString& limitBytes = {},
             int fileBlocks = 0) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"TMPDIR"_s, tmp_.path());
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"HOME"_s, home_.path());
    env.insert(u"XDG_CONFIG_HOME"_s, home_.filePath(u".config"_s));
    env.insert(u"XDG_RUNTIME_DIR"_s, home_.path());
    if (!dataSource.isEmpty())
      env.insert(u"DALVEMO_SUBJECT_CONNECTION"_s, dbtest::windowConnectionString(dataSource));
    if (!limitBytes.isEmpty()) env.insert(u"DALVEMO_SUBJECT_LIMIT"_s, limitBytes);
    process_.setProcessEnvironment(env);
    if (fileBlocks > 0) {
      process_.start(u"bash"_s, QStringList{u"-c"_s, u"ulimit -f %1 && exec \"$0\" \"$@\""_s.arg(fileBlocks),
                                            QStringLiteral(DALVEMO_SIGNAL_SUBJECT)} +
                                    arguments);
    } else {
      process_.start(QStringLiteral(DALVEMO_SIGNAL_SUBJECT), arguments);
    }
  }

  // The first line the subject says that begins with one of the prefixes; empty when it ends first.
  QString line(const QStringList& prefixes) {
    for (;;) {
      while (process_.canReadLine()) {
        const QString said = QString::fromUtf8(process_.readLine()).trimmed();
        for (const QString& prefix : prefixes) {
          if (said.startsWith(prefix)) return said;
        }
      }
      if (process_.state() == QProcess::NotRunning) return {};
      // Only a hang reaches the bound: the subject says something or ends.
      if (!process_.waitForReadyRead(support::kHangMs) && !process_.canReadLine()) return {};
    }
  }

  void signal(int number) { ::kill(pid_t(process_.processId()), number); }

  // The exit code once it has ended; -1 when it did not end normally.
  int end() {
    if (!process_.waitForFinished(support::kHangMs)) return -2;
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
  }
  QString errors() { return QString::fromUtf8(process_.readAllStandardError()); }

 private:
  QTemporaryDir tmp_;
  QTemporaryDir out_;
  QTemporaryDir home_;
  QProcess process_;
};

struct Output {
  const char* tag;
  const char* mode;  // the subject's first argument
};
const Output kOutputs[] = {{"Pdf", "pdf"}, {"Csv", "csv"}, {"Xlsx", "xlsx"}};

using Row = std::tuple<dbtest::DataSource, Output>;

class SignalsDuringAnExport : public testing::TestWithParam<Row> {
 protected:
  void SetUp() override { DBTEST_SKIP_UNLESS_REGISTERED(source().readOnly); }
  const dbtest::DataSource& source() const { return std::get<0>(GetParam()); }
  const Output& output() const { return std::get<1>(GetParam()); }
};

std::string rowName(const testing::TestParamInfo<Row>& info) {
  return std::get<0>(info.param).label + "_" + std::get<1>(info.param).tag;
}

// SIGTERM, SIGINT or SIGHUP while an export is held at its first page: the export is cancelled, the file it
// would have replaced keeps what it had, no temporary file has a name while it runs (in the temporary folder
// or beside the target), and once the program has ended in order (exit 128 + the signal) its temporary folder
// is gone as well.
TEST_P(SignalsDuringAnExport, EndInOrderLeavingTheOldFileAndNoTemporaryFile) {
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
    Subject subject;
    const QString target = subject.target(output().mode);
    write(target, "el informe de ayer");
    subject.start({QString::fromLatin1(output().mode), target}, source().readOnly);
    ASSERT_EQ(subject.line({u"exportando"_s, u"fallo"_s}), u"exportando"_s) << subject.errors().toStdString();
    EXPECT_EQ(names(leftIn(subject.tmp())), "") << "a named temporary file while the export runs";
    EXPECT_EQ(names(everythingIn(subject.out())), QFileInfo(target).fileName().toStdString());
    subject.signal(number);
    EXPECT_EQ(subject.end(), 128 + number) << strsignal(number);
    EXPECT_EQ(readAll(target), QByteArray("el informe de ayer")) << strsignal(number);
    EXPECT_EQ(names(everythingIn(subject.tmp())), "") << strsignal(number);
    EXPECT_EQ(names(everythingIn(subject.out())), QFileInfo(target).fileName().toStdString())
        << strsignal(number);
  }
}

// A file-size limit below the export's size (ulimit -f): the write fails as on a full disk, the process goes
// on (SIGXFSZ would have ended it with no word), and the status bar names the file and the limit. The file
// before stays whole and nothing is left.
TEST_P(SignalsDuringAnExport, AFileSizeLimitIsAFailureThatNamesTheFileAndTheLimit) {
  Subject subject;
  const QString target = subject.target(output().mode);
  write(target, "el informe de ayer");
  subject.start({QString::fromLatin1(output().mode), target}, source().readOnly, u"4096"_s);
  const QString said = subject.line({u"fin"_s, u"fallo"_s});
  EXPECT_TRUE(said.startsWith(u"fin: 0 No se pudo escribir "_s + target + u": "_s)) << said.toStdString();
  EXPECT_TRUE(said.contains(u"(ulimit -f: 4 KB)"_s)) << said.toStdString();
  EXPECT_EQ(subject.end(), 0) << subject.errors().toStdString();
  EXPECT_EQ(readAll(target), QByteArray("el informe de ayer"));
  EXPECT_EQ(names(everythingIn(subject.tmp())), "");
  EXPECT_EQ(names(everythingIn(subject.out())), QFileInfo(target).fileName().toStdString());
}

// The process makes its files private (its drivers' logs among them), but what it exports for the user gets
// the user's usual mode (0666 less the mask the program was started with), and a file it replaces keeps its
// own.
TEST_P(SignalsDuringAnExport, AnExportGetsTheUsersModeOrKeepsTheReplacedFilesMode) {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  for (const mode_t before : {mode_t(0), mode_t(0640)}) {
    Subject subject;
    const QString target = subject.target(output().mode);
    if (before != 0) {
      write(target, "el informe de ayer");
      ::chmod(QFile::encodeName(target).constData(), before);
    }
    subject.start({QString::fromLatin1(output().mode), target}, source().readOnly, u"1073741824"_s);
    const QString said = subject.line({u"fin"_s, u"fallo"_s});
    EXPECT_TRUE(said.startsWith(u"fin: 1 "_s)) << said.toStdString();
    EXPECT_EQ(subject.end(), 0);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, before != 0 ? before : (0666 & ~mask)) << std::oct << (st.st_mode & 07777);
  }
}

INSTANTIATE_TEST_SUITE_P(Hostile, SignalsDuringAnExport,
                         testing::Combine(testing::ValuesIn(dbtest::dataSources()),
                                          testing::ValuesIn(kOutputs)),
                         rowName);

class SignalsDuringAPreview : public testing::TestWithParam<dbtest::DataSource> {
 protected:
  void SetUp() override { DBTEST_SKIP_UNLESS_REGISTERED(GetParam().readOnly); }
};

// SIGTERM with a preview on screen: the orderly end, and its temporary folder gone with it. The preview's
// pages had no name at any time.
TEST_P(SignalsDuringAPreview, SigtermEndsInOrderAndLeavesNothing) {
  Subject subject;
  subject.start({u"preview"_s}, GetParam().readOnly);
  ASSERT_EQ(subject.line({u"vista"_s, u"fallo"_s}), u"vista"_s) << subject.errors().toStdString();
  EXPECT_EQ(names(leftIn(subject.tmp())), "");
  subject.signal(SIGTERM);
  EXPECT_EQ(subject.end(), 128 + SIGTERM);
  EXPECT_EQ(names(everythingIn(subject.tmp())), "");
}

// A file-size limit the preview's page store passes (ulimit -f 8): the preview says that its temporary folder
// took no more, naming the folder and the limit, and the process goes on to its end.
TEST_P(SignalsDuringAPreview, AFileSizeLimitIsTheTemporaryFoldersFailureWithTheLimit) {
  Subject subject;
  subject.start({u"preview"_s}, GetParam().readOnly, {}, 8);
  const QString said = subject.line({u"vista"_s, u"fallo"_s});
  // Page 1 may be on screen before the store reaches the limit: the failure comes after it.
  const QString failure = said == u"vista"_s ? subject.line({u"fallo"_s}) : said;
  EXPECT_TRUE(failure.contains(u"en la carpeta temporal "_s + subject.tmp())) << failure.toStdString();
  EXPECT_TRUE(failure.contains(u"(ulimit -f: 8 KB)"_s)) << failure.toStdString();
  EXPECT_EQ(subject.end(), 0) << subject.errors().toStdString();
  EXPECT_EQ(names(everythingIn(subject.tmp())), "");
}

// Killed outright (SIGKILL) during an XLSX export: the process's folder stays behind (a kill lets nothing
// run), nothing has a name beside the target, and the next start removes the folder.
TEST_P(SignalsDuringAPreview, AKilledExportsFolderIsRemovedByTheNextStart) {
  Subject subject;
  const QString target = subject.target("xlsx");
  subject.start({u"xlsx"_s, target}, GetParam().readOnly);
  ASSERT_EQ(subject.line({u"exportando"_s, u"fallo"_s}), u"exportando"_s);
  subject.signal(SIGKILL);
  EXPECT_EQ(subject.end(), -1);
  EXPECT_EQ(names(everythingIn(subject.out())), "");
  const QStringList left = everythingIn(subject.tmp());
  ASSERT_EQ(left.size(), 1) << left.join(u' ').toStdString();
  EXPECT_TRUE(left[0].startsWith(u"dalvemo-%1-"_s.arg(::getuid()))) << left[0].toStdString();

  QProcess start;  // in the same temporary folder
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  e.insert(u"TMPDIR"_s, subject.tmp());
  e.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
  e.insert(u"XDG_RUNTIME_DIR"_s, subject.out());
  start.setProcessEnvironment(e);
  start.start(QStringLiteral(DALVEMO_SIGNAL_SUBJECT), {u"start"_s});
  ASSERT_TRUE(start.waitForFinished(support::kHangMs));
  EXPECT_EQ(start.exitCode(), 0);
  EXPECT_EQ(names(everythingIn(subject.tmp())), "");
}

INSTANTIATE_TEST_SUITE_P(Hostile, SignalsDuringAPreview, testing::ValuesIn(dbtest::dataSources()),
                         dbtest::rowName);

// What a start removes from the temporary folder: this user's process folders whose lock no process holds,
// and the files and folders of the names earlier versions used once they are an hour old; never a folder
// whose process lives, nor a young file of the old names.
TEST(LeftoverTempFiles, AStartRemovesWhatKilledProcessesLeftAndNothingInUse) {
  QTemporaryDir tmp;
  const QByteArray saved = qgetenv("TMPDIR");
  qputenv("TMPDIR", QFile::encodeName(tmp.path()));
  const QDir dir(tmp.path());
  const QString own = u"dalvemo-%1-"_s.arg(::getuid());
  auto folder = [&](const QString& name, bool withLock) {
    dir.mkpath(name + u"/impresion-abc"_s);
    write(dir.filePath(name + u"/impresion-abc/informe.pdf"_s), "%PDF");
    if (withLock) write(dir.filePath(name + u"/proceso.lock"_s), {});
  };
  folder(own + u"killed"_s, true);
  folder(own + u"nolock"_s, false);
  folder(own + u"alive"_s, true);
  const int alive =
      ::open(QFile::encodeName(dir.filePath(own + u"alive/proceso.lock"_s)).constData(), O_RDWR);
  ASSERT_EQ(::flock(alive, LOCK_EX), 0);
  auto aged = [&](const QString& name, bool old) {
    if (name.startsWith(u"dalvemo-impresion-"_s)) {
      dir.mkpath(name);
    } else {
      write(dir.filePath(name), "PK");
    }
    if (old) {
      const utimbuf times{::time(nullptr) - 2 * 3600, ::time(nullptr) - 2 * 3600};
      ::utime(QFile::encodeName(dir.filePath(name)).constData(), &times);
    }
  };
  aged(u"dalvemo-xlsx-OLD123.xlsx"_s, true);
  aged(u"dalvemo-impresion-OLD123"_s, true);
  aged(u"dalvemo-preview-OLD123"_s, true);
  aged(u"dalvemo-xlsx-NEW123.xlsx"_s, false);
  aged(u"dalvemo-impresion-NEW123"_s, false);
  write(dir.filePath(u"otro-programa.tmp"_s), "x");

  EXPECT_EQ(suite::platform::removeLeftoverTempFiles(), 5);
  EXPECT_EQ(everythingIn(tmp.path()), (QStringList{own + u"alive"_s, u"dalvemo-impresion-NEW123"_s,
                                                   u"dalvemo-xlsx-NEW123.xlsx"_s, u"otro-programa.tmp"_s}));
  ::close(alive);
  qputenv("TMPDIR", saved);
}

// The password's characters overwritten in the process's own argument strings, wherever the suite's menu
// and the shell put them; the rest of the line as it was.
TEST(HiddenPassword, OverwritesTheValueOfEveryPasswordKeyAndNothingElse) {
  const struct {
    std::vector<const char*> words;
    const char* after;  // the words joined by a blank
    int hidden;
  } cases[] = {
      {{"@Server=db1; @DbName=STOCK; @Usuario=ana; @Password=s3creto; @Menu=Stock;"},
       "@Server=db1; @DbName=STOCK; @Usuario=ana; @Password=xxxxxxx; @Menu=Stock;",
       7},
      // the shell split the line at its blanks, the password's own blank among them
      {{"@Usuario=ana;", "@PASSWORD", "=", "dos", "palabras;", "@Menu=Stock;"},
       "@Usuario=ana; @PASSWORD = xxx xxxxxxxx; @Menu=Stock;",
       11},
      // no ";" after it: to the end of the line
      {{"@DbName=STOCK; @password=abc"}, "@DbName=STOCK; @password=xxx", 3},
      // every occurrence, though only the first is read
      {{"@Password=uno; @Password=dos;"}, "@Password=xxx; @Password=xxx;", 6},
      {{"@DbName=STOCK; @Menu=Stock;"}, "@DbName=STOCK; @Menu=Stock;", 0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> storage{"dalvemo"};
    for (const char* w : c.words) storage.emplace_back(w);
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    EXPECT_EQ(suite::platform::hidePasswordInArguments(int(storage.size()), argv.data()), c.hidden)
        << c.after;
    std::string joined;
    for (size_t i = 1; i < storage.size(); ++i) joined += (i > 1 ? " " : "") + std::string(argv[i]);
    EXPECT_EQ(joined, c.after);
  }
}

// The program itself: once start-up has read its command line, /proc/PID/cmdline no longer shows the
// password, while the program still runs; the rest of the line is there. SIGTERM then ends it in order.
TEST(HiddenPassword, TheProcessListNoLongerShowsItOnceTheProgramHasStarted) {
  DBTEST_SKIP_UNLESS_REGISTERED(u"STOCK"_s);
  QTemporaryDir home;
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(u"HOME"_s, home.path());
  env.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
  env.insert(u"KELVORN_INI_DIR"_s, home.path());
  env.insert(u"TMPDIR"_s, home.path());
  env.insert(u"XDG_RUNTIME_DIR"_s, home.path());
  env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
  program.setProcessEnvironment(env);
  program.start(QStringLiteral(DALVEMO_PROGRAM),
                {u"@Server=localhost; @DbName=STOCK; @Usuario=demo; @Password=Zq7Secreto; @Menu=Stock;"_s});
  ASSERT_TRUE(program.waitForStarted());
  const QString cmdline = u"/proc/%1/cmdline"_s.arg(program.processId());
  QByteArray shown;
  // Until the exec is through, the line read there is this test's own or empty: the program has hidden its
  // password once its own line shows the mask.
  ASSERT_TRUE(support::waitFor([&] {
    shown = readAll(cmdline);
    return program.state() != QProcess::Running || shown.contains("@Password=xxxxxxxxxx");
  }));
  EXPECT_FALSE(shown.contains("Zq7Secreto"));
  ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
  EXPECT_TRUE(shown.contains("@DbName=STOCK; @Usuario=demo; @Password=xxxxxxxxxx; @Menu=Stock;"))
      << shown.constData();
  ::kill(pid_t(program.processId()), SIGTERM);
  ASSERT_TRUE(program.waitForFinished(support::kHangMs));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 128 + SIGTERM);
}

}  // namespace
