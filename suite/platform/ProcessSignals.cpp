#include "ProcessSignals.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>

#include "TempFiles.h"

namespace suite::platform {

namespace {

int notePipe[2] = {-1, -1};
std::atomic<int> startMask{-1};

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

void noteSignal(int signal) {
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(signal);
  // Non-blocking: a pipe already holding a noted signal loses nothing by refusing another.
  [[maybe_unused]] const ssize_t written = ::write(notePipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

void prepareProcess() {
  std::signal(SIGXFSZ, SIG_IGN);

  int expected = -1;
  const mode_t previous = ::umask(077);
  if (!startMask.compare_exchange_strong(expected, int(previous))) ::umask(previous);  // prepared before

  if (notePipe[0] < 0 && ::pipe2(notePipe, O_CLOEXEC | O_NONBLOCK) == 0) {
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kEndingSignals) ::sigaction(signal, &action, nullptr);
  }
  removeLeftoverTempFiles();
}

void endOnSignals(std::function<void(int signal)> end) {
  if (notePipe[0] < 0) return;
  auto* notifier = new QSocketNotifier(notePipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [end = std::move(end)] {
    unsigned char byte = 0;
    if (::read(notePipe[0], &byte, 1) == 1 && end) end(int(byte));
  });
}

namespace {

mode_t startingMask() {
  int mask = startMask.load();
  if (mask < 0) {
    const mode_t current = ::umask(077);
    ::umask(current);
    mask = int(current);
  }
  return mode_t(mask);
}

}  // namespace

bool makeUsersFolders(const QString& path) {
  const QFileInfo wanted(path);
  if (wanted.isDir()) return true;
  if (path.isEmpty()) return false;
  const QString parent = wanted.absolutePath();
  if (parent != wanted.absoluteFilePath() && !makeUsersFolders(parent)) return false;
  const QByteArray name = QFile::encodeName(wanted.absoluteFilePath());
  if (::mkdir(name.constData(), 0700) != 0) return errno == EEXIST && QFileInfo(path).isDir();
  // Made private first, then opened to what the user's mask allows: no moment with more.
  ::chmod(name.constData(), 0777 & ~startingMask());
  return true;
}

mode_t usualFileMode() {
  return 0666 & ~startingMask();
}

}  // namespace suite::platform
