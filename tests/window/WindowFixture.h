#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWindow>
#include <functional>
#include <memory>
#include <string>

#include "report_window/Dalvemo.h"
#include "report_window/Twips.h"
#include "support/Doubles.h"
#include "support/Eventually.h"

namespace window_test {

// Field tools that hand every key through unchanged, so that key tests see the toolkit's own handling.
class PassThroughFieldTools final : public components::FieldTools {
 public:
  int32_t IndexOfField(const QString&, const runtime::ControlArrayBase&, const QVariant&) override {
    return -1;
  }
  void TranslateKeyDown(int16_t&) override {}
  void FilterKeyPress(QLineEdit&, int16_t&) override {}
};

// The window on recording doubles. The window goes before the doubles it was built on.
class WindowTest : public ::testing::Test {
 protected:
  WindowTest() {
    components::Shared<components::FieldTools>::Install(std::make_unique<PassThroughFieldTools>());
  }
  ~WindowTest() override {
    window.reset();
    components::Shared<components::FieldTools>::Reset();
  }

  // The configured name of the article code, as the configuration table holds it.
  void configureArticleName(const QString& value) {
    doubles.session->rowsFor = [value](const QString& select) {
      if (select.contains(QStringLiteral("'NombreArticulos'")))
        return doubles::Rows{{{QStringLiteral("Valor"), value}}};
      return doubles::Rows{};
    };
  }

  Dalvemo& open() {
    window = std::make_unique<Dalvemo>();
    return *window;
  }

  void show() {
    window->show();
    ASSERT_TRUE(support::waitForExposed(window.get()));
  }

  void showActive() {
    show();
    window->activateWindow();
    ASSERT_TRUE(support::waitForActive(window.get()));
  }

  // Twips of a pixel distance on the window's screen; while the window is being made, the window that the
  // program's global reference holds.
  const QWidget& shown() const { return window ? *window : *TheDalvemo; }
  double twipsX(int pixels) const { return report_window::PixelsToTwips(pixels, shown().logicalDpiX()); }
  double twipsY(int pixels) const { return report_window::PixelsToTwips(pixels, shown().logicalDpiY()); }
  double pixelTwipsY() const { return 1440.0 / shown().logicalDpiY(); }

  // The outer height in twips: with the frame that the window system reports when it has a title bar, or
  // else (the offscreen platform's thin border, a bare X server's none) with the frame of 375 twips the
  // heights were chosen for.
  double outerHeightTwips() const {
    const QMargins frame = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
    return frame.top() > frame.bottom() ? twipsY(window->frameGeometry().height())
                                        : twipsY(window->height()) + 375;
  }

  doubles::InstalledDoubles doubles;
  std::unique_ptr<Dalvemo> window;
};

}  // namespace window_test
