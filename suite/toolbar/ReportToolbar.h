#pragma once

#include <QVariant>
#include <vector>

#include "components/TBarRep.h"

class QToolButton;

namespace suite::toolbar {

// The suite's report toolbar: screen, printer, lookup and close buttons with the keys "PANTALLA",
// "IMPRESORA", "CONSULTAR" and "CERRAR". Each press of a button raises ButtonClick once with its key; so do
// the button's shortcut anywhere in the window and HandleKey with the shortcut's key code.
class ReportToolbar final : public components::TBarRep {
  Q_OBJECT

 public:
  // Shortcuts, as Windows key codes and shown in the tooltips.
  static constexpr short kScreenKey = 116;   // F5
  static constexpr short kPrinterKey = 117;  // F6
  static constexpr short kLookupKey = 114;   // F3
  static constexpr short kCloseKey = 27;     // Esc

  explicit ReportToolbar(QWidget* parent = nullptr);

  bool LookupButtonEnabled() const override;
  void SetLookupButtonEnabled(bool enabled) override;
  // 0: classic toolbar, raised 3D buttons with their text under the icons.
  // 1: flat buttons with their text under the icons; a button shows its border only under the mouse.
  // 2: flat buttons with icons only; the text is in the tooltip.
  // Empty or any other value: 1, the default of the workstation's "FlatToolbars" entry. The value itself is
  // kept as it was set.
  QVariant StyleBar() const override;
  void SetStyleBar(const QVariant& style) override;
  void HandleKey(short keyCode) override;

  // The style number drawn for a StyleBar value.
  static int drawnStyle(const QVariant& style);

 private:
  struct Button {
    QToolButton* button;
    short keyCode;
  };
  QToolButton* addButton(const QString& key, const QString& caption, const QString& iconName, short keyCode);

  std::vector<Button> buttons_;
  QToolButton* lookup_ = nullptr;
  QVariant style_;
};

}  // namespace suite::toolbar
