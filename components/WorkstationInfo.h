#pragma once

#include <QString>

class QWidget;

namespace components {

class WorkstationInfo {
 public:
  virtual ~WorkstationInfo() = default;
  // Two texts that together name this workstation's section of the INI file.
  virtual QString FirstIdentity() const = 0;
  virtual QString SecondIdentity() const = 0;
  virtual void DressWindow(QWidget& window) = 0;
};

}  // namespace components
