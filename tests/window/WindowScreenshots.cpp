// Opens the report window on the recording doubles, with the real toolbar, at both heights and saves what it
// shows: the window itself (grab) and the whole screen (ImageMagick's import), for a look by eye.
// Usage: window_screenshots [folder]
#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QRadioButton>
#include <QTest>
#include <cstdio>

#include "WindowFixture.h"
#include "suite/toolbar/ReportToolbar.h"
#include "support/Eventually.h"

using namespace Qt::StringLiterals;

namespace {

bool save(QWidget& window, const QDir& folder, const QString& name) {
  QApplication::processEvents();
  const bool grabbed = window.grab().save(folder.filePath(name + u".png"_s));
  // The screen as the X server has it, frame included when a window manager draws one.
  const int screen =
      QProcess::execute(u"import"_s, {u"-window"_s, u"root"_s, folder.filePath(name + u"-screen.png"_s)});
  std::printf("%s: %dx%d px, frame geometry %dx%d, import %s\n", qPrintable(name), window.width(),
              window.height(), window.frameGeometry().width(), window.frameGeometry().height(),
              screen == 0 ? "saved" : "failed");
  return grabbed && screen == 0;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"screenshots"_s);
  QDir().mkpath(folder.path());

  doubles::InstalledDoubles doubles;
  components::Shared<components::FieldTools>::Install(std::make_unique<window_test::PassThroughFieldTools>());
  components::TBarRep::SetFactory([](QWidget* parent) { return new suite::toolbar::ReportToolbar(parent); });

  bool ok = true;
  {
    Dalvemo window;
    window.move(40, 40);
    window.show();
    if (!support::waitForExposed(&window)) return 2;
    ok &= save(window, folder, u"dalvemo-4995-flat"_s);

    // A real press on "Valorizado", as a user makes it; the classic toolbar style for the second picture.
    QRadioButton& valorizado = window.OptTipoReporte(1);
    QTest::mouseClick(&valorizado, Qt::LeftButton, {}, QPoint(8, valorizado.height() / 2));
    window.TBarRep1->setProperty("StyleBar", 0);
    ok &= save(window, folder, u"dalvemo-5865-classic"_s);
  }
  components::Shared<components::FieldTools>::Reset();
  return ok ? 0 : 1;
}
