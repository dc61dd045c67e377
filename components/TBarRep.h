#pragma once

#include <QString>
#include <QVariant>
#include <QWidget>
#include <cstdint>
#include <functional>

namespace components {

// The suite's report toolbar control. A window holds it as one of its controls and reaches its members by name
// at run time (properties "LookupButtonEnabled" and "StyleBar", the invokable method "HandleKey").
class TBarRep : public QWidget {
  Q_OBJECT
  Q_PROPERTY(bool LookupButtonEnabled READ LookupButtonEnabled WRITE SetLookupButtonEnabled)
  Q_PROPERTY(QVariant StyleBar READ StyleBar WRITE SetStyleBar)

 public:
  using Factory = std::function<TBarRep*(QWidget* parent)>;

  using QWidget::QWidget;

  virtual bool LookupButtonEnabled() const = 0;
  virtual void SetLookupButtonEnabled(bool enabled) = 0;
  virtual QVariant StyleBar() const = 0;
  virtual void SetStyleBar(const QVariant& style) = 0;
  // A key code of the Windows kind that reached the window's fields; the toolbar may act on it.
  Q_INVOKABLE virtual void HandleKey(short keyCode) = 0;

  // Creates the control through the factory that the program installed.
  static TBarRep* Create(QWidget* parent);
  static void SetFactory(Factory factory);

 signals:
  // Raised once for each pressed button, with the button's key.
  void ButtonClick(const QString& key);
};

}  // namespace components
