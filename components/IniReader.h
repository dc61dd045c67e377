#pragma once

#include <QString>
#include <QVariant>

namespace components {

class IniReader {
 public:
  virtual ~IniReader() = default;
  // The text stored under the key in that section of the INI file; the default when the file, the section or
  // the key is missing.
  virtual QString ReadValue(const QString& fileName, const QString& section, const QString& key,
                            const QVariant& defaultValue) = 0;
};

}  // namespace components
