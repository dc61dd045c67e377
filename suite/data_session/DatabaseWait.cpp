#include "DatabaseWait.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

#include "suite/jobs/Pool.h"

namespace suite::data_session {

namespace {

std::chrono::milliseconds noticeDelay = DatabaseWait::kNoticeDelay;
std::function<void(QWidget&)> onNotice;

// The work's outcome, shared with the thread that runs it.
struct Outcome {
  std::atomic_bool done{false};
  std::exception_ptr failure;
  std::mutex mutex;
  std::condition_variable ended;
  QEventLoop* loop = nullptr;  // woken when the work is done; null once the wait is over
};

class Notice final : public QDialog {
 public:
  Notice(const QString& text, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DatabaseWait"));
    setWindowTitle(QStringLiteral("Base de datos"));
    setWindowModality(Qt::ApplicationModal);
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("waitLabel"));
    label->setTextFormat(Qt::PlainText);
    cancel_ = new QPushButton(QStringLiteral("&Cancelar"), this);
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    cancel_->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    label_ = label;
  }
  QPushButton* cancelButton() const { return cancel_; }
  void showCancelling() {
    label_->setText(QStringLiteral("Cancelando…"));
    cancel_->setEnabled(false);
  }

 protected:
  // Esc and the close box cancel, as the button does; the notice itself closes only when the work has ended.
  void reject() override {
    if (cancel_->isEnabled()) cancel_->click();
  }

 private:
  QLabel* label_;
  QPushButton* cancel_;
};

}  // namespace

DatabaseWait::DatabaseWait(QString text) : text_(std::move(text)) {}

void DatabaseWait::setNoticeDelay(std::chrono::milliseconds delay) {
  noticeDelay = delay;
}

void DatabaseWait::setOnNotice(std::function<void(QWidget&)> told) {
  onNotice = std::move(told);
}

bool DatabaseWait::run(const std::function<void(const jobs::CancelToken&)>& work) {
  jobs::CancelToken token;
  jobs::Pool& pool = jobs::Pool::shared();
  // Without an application there is no window to tell; with every thread of the pool busy (a long report),
  // the work would queue behind jobs that may run for minutes: it runs here, as a call of the caller's own.
  if (QCoreApplication::instance() == nullptr || pool.activeJobs() >= pool.maxThreads()) {
    work(token);
    return false;
  }
  auto outcome = std::make_shared<Outcome>();
  QEventLoop loop;
  outcome->loop = &loop;
  // The loop goes only after the wait has let go of it, under the lock the work wakes it under.
  const auto letGo = qScopeGuard([&] {
    const std::lock_guard lock(outcome->mutex);
    outcome->loop = nullptr;
  });
  bool cancelled = false;
  std::unique_ptr<Notice> notice;
  const auto showNotice = [&] {
    notice = std::make_unique<Notice>(text_, QApplication::activeWindow());
    QObject::connect(notice->cancelButton(), &QPushButton::clicked, notice.get(), [&] {
      cancelled = true;
      notice->showCancelling();
      pool.cancel(token);
    });
    notice->show();
    if (onNotice) onNotice(*notice);
  };
  // A delay of none shows the notice before the work begins (for tests that must see it).
  if (noticeDelay.count() <= 0) showNotice();
  const bool started = pool.start(token, [outcome, work, token] {
    try {
      work(token);
    } catch (...) {
      outcome->failure = std::current_exception();
    }
    const std::lock_guard lock(outcome->mutex);
    outcome->done = true;
    outcome->ended.notify_all();
    if (outcome->loop != nullptr) {
      QMetaObject::invokeMethod(outcome->loop, &QEventLoop::quit, Qt::QueuedConnection);
    }
  });
  if (!started) {  // the program is ending: no thread to wait in
    notice.reset();
    work(token);
    return cancelled;
  }

  {
    // Most reads end within the delay: the caller waits for them as for a call of its own, handling no event
    // meanwhile, so that nothing else runs in the middle of the caller's handler. Only a wait that goes on
    // is told, with the window's events handled from then on under the modal notice.
    std::unique_lock lock(outcome->mutex);
    outcome->ended.wait_for(lock, noticeDelay, [&] { return outcome->done.load(); });
  }
  if (!outcome->done && !notice) showNotice();
  while (!outcome->done) loop.exec();
  notice.reset();
  if (outcome->failure) std::rethrow_exception(outcome->failure);
  return cancelled;
}

}  // namespace suite::data_session
