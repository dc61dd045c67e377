// The start-up reference: a bare Qt window with as many widgets as the program's window, of the same classes,
// doing nothing else, ending once it has painted, as bench_startup does for the program.
//
//   bench_bare_window KINDS      the "kinds:" line bench_startup prints, e.g. QGroupBox=9,QLabel=10,...
//   bench_bare_window WIDGETS    a number: that many widgets of the four commonest classes (labels, text
//   boxes,
//                                check boxes and option buttons), as the first reference had
//
// A class the toolkit does not have (the program's own window and toolbar) is a plain QWidget here.

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <cstdio>

#include "FirstPaint.h"

namespace {

// The class of each widget, in the order they are laid out.
QStringList kindsOf(const QString& argument) {
  QStringList kinds;
  bool isNumber = false;
  const int widgets = argument.toInt(&isNumber);
  if (isNumber) {
    // The window itself is one of the widgets.
    const QStringList mix = {QStringLiteral("QLabel"), QStringLiteral("QLineEdit"),
                             QStringLiteral("QCheckBox"), QStringLiteral("QRadioButton")};
    for (int i = 1; i < widgets; ++i) kinds.append(mix.at(i % 4));
    return kinds;
  }
  for (const QString& part : argument.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const qsizetype equals = part.indexOf(QLatin1Char('='));
    if (equals <= 0) continue;
    for (int n = part.mid(equals + 1).toInt(); n > 0; --n) kinds.append(part.left(equals));
  }
  return kinds;
}

QWidget* widgetOf(const QString& kind, const QString& text) {
  if (kind == QLatin1String("QLabel")) return new QLabel(text);
  if (kind == QLatin1String("QLineEdit")) return new QLineEdit(text);
  if (kind == QLatin1String("QCheckBox")) return new QCheckBox(text);
  if (kind == QLatin1String("QRadioButton")) return new QRadioButton(text);
  if (kind == QLatin1String("QGroupBox")) return new QGroupBox(text);
  if (kind == QLatin1String("QPushButton")) return new QPushButton(text);
  if (kind == QLatin1String("QToolButton")) {
    auto* button = new QToolButton;
    button->setText(text);
    return button;
  }
  if (kind == QLatin1String("QFrame")) {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
  }
  return new QWidget;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList kinds = kindsOf(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString());
  QWidget window;
  window.setWindowTitle(QStringLiteral("Bare"));
  auto* grid = new QGridLayout(&window);
  for (int i = 1; i <= kinds.size(); ++i) {
    grid->addWidget(widgetOf(kinds.at(i - 1), QStringLiteral("Campo %1").arg(i)), i / 6, i % 6);
  }
  EndOnFirstPaint end;
  window.installEventFilter(&end);
  window.show();
  return QApplication::exec();
}
