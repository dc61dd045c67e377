// The start-up reference: a bare Qt window with as many widgets as the program's window, doing nothing else,
// ending once it has painted, as the program does under DALVEMO_QUIT_WHEN_SHOWN.
//
//   bench_bare_window WIDGETS

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <cstdio>

namespace {

class QuitWhenShown : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !done_) {
      done_ = true;
      QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int widgets = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
  QWidget window;
  window.setWindowTitle(QStringLiteral("Bare"));
  auto* grid = new QGridLayout(&window);
  // The program's window is mostly labels, text boxes, check boxes and option buttons: the same mix here.
  for (int i = 1; i < widgets; ++i) {
    QWidget* w = nullptr;
    const QString text = QStringLiteral("Campo %1").arg(i);
    switch (i % 4) {
      case 0:
        w = new QLabel(text);
        break;
      case 1:
        w = new QLineEdit(text);
        break;
      case 2:
        w = new QCheckBox(text);
        break;
      default:
        w = new QRadioButton(text);
        break;
    }
    grid->addWidget(w, i / 6, i % 6);
  }
  QuitWhenShown quit;
  window.installEventFilter(&quit);
  window.show();
  const int rc = QApplication::exec();
  std::fprintf(stderr, "shown: %lld widgets\n",
               static_cast<long long>(window.findChildren<QWidget*>().size() + 1));
  return rc;
}
