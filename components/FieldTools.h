#pragma once

#include <QString>
#include <QVariant>
#include <cstdint>

#include "runtime/ControlArray.h"

class QLineEdit;

namespace components {

class FieldTools {
 public:
  virtual ~FieldTools() = default;
  // The index of the member of the array whose bound data field (property "DataField") equals the name,
  // compared without regard to letter case.
  virtual int32_t IndexOfField(const QString& fieldName, const runtime::ControlArrayBase& controls,
                               const QVariant& optional = {}) = 0;
  // May replace the key code of a key-down; the caller goes on with what it leaves (0 swallows the key).
  virtual void TranslateKeyDown(int16_t& keyCode) = 0;
  // May replace the character code of a key press; the text box receives what it leaves (0 swallows it).
  virtual void FilterKeyPress(QLineEdit& textBox, int16_t& keyAscii) = 0;
};

}  // namespace components
