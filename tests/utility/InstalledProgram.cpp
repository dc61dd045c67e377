// The program as a user runs it, every component ours, and one user's visit: once the window is on screen it
// prints what the window shows through the components (the configured name of the article code, read through
// the data session; the toolbar; the session's database; a choice remembered from an earlier run), ticks the
// grouping by category when DALVEMO_TICK_GROUPING is set, and closes the window as a user does. The program
// then ends as its unload handler says. A message box that comes up instead (a component that fails) is
// printed and ends the run at once, with exit code 4.
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "app/Program.h"
#include "components/Components.h"
#include "report_window/Dalvemo.h"
#include "runtime/CheckValue.h"

namespace {

void print(const char* what, const QString& value) {
  std::printf("%s: %s\n", what, value.toUtf8().constData());
  std::fflush(stdout);
}

// From the moment the application exists, before the window's load handler runs.
void watchForMessages() {
  auto* timer = new QTimer(QCoreApplication::instance());
  QObject::connect(timer, &QTimer::timeout, [] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
        print("message", box->text());
        std::_Exit(4);
      }
    }
  });
  timer->start(50);
}
Q_COREAPP_STARTUP_FUNCTION(watchForMessages)

void visit(Dalvemo& window) {
  if (!QTest::qWaitForWindowExposed(&window, 3 * 60 * 1000)) {
    print("error", QStringLiteral("the window never showed"));
    std::fflush(nullptr);
    std::_Exit(3);
  }
  print("frame", window.frmCodigo->title());
  print("toolbar", QString::fromLatin1(window.TBarRep1->metaObject()->className()));
  print("session", components::dataSession().CatalogSetting());
  print("grouped by category", QString::number(runtime::CheckValue(*window.ChkFiltroRubro)));
  if (qEnvironmentVariableIsSet("DALVEMO_TICK_GROUPING")) {
    QTest::mouseClick(window.ChkFiltroRubro, Qt::LeftButton, {},
                      QPoint(5, window.ChkFiltroRubro->height() / 2));
  }
  window.close();
}

}  // namespace

int main(int argc, char** argv) {
  return runProgram(argc, argv, [](QWidget& window) {
    QTimer::singleShot(0, &window, [&window] { visit(static_cast<Dalvemo&>(window)); });
  });
}
