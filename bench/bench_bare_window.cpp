// The start-up reference: a bare Qt window with as many widgets as the program's window, doing nothing else,
// ending once it has painted, as bench_startup does for the program.
//
//   bench_bare_window WIDGETS

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <cstdio>

#include "FirstPaint.h"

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
  QuitOnFirstPaint quit;
  window.installEventFilter(&quit);
  window.show();
  return QApplication::exec();
}
