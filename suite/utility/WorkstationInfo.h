#pragma once

#include "components/WorkstationInfo.h"

namespace suite::utility {

// Names this workstation by the machine and the person at it: the host name and the login name. Together they
// name the workstation's section of the suite's INI file, so two users of one machine keep their own
// settings.
class WorkstationInfo final : public components::WorkstationInfo {
 public:
  QString FirstIdentity() const override;
  QString SecondIdentity() const override;
  // Records on the window, in its property "Workstation", which workstation it was opened on ("HOST|login",
  // the INI section's form), for the suite's support tools to read. Changes nothing else.
  void DressWindow(QWidget& window) override;
};

}  // namespace suite::utility
