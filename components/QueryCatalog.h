/*
 * Abstract interface over three readable and writable settings: a session text, an on/off switch
 * and a definition file path.
 */
#pragma once

#include <QString>

namespace components {

class QueryCatalog {
 public:
  virtual ~QueryCatalog() = default;
  virtual QString SessionSetting() const = 0;
  virtual void SetSessionSetting(const QString& setting) = 0;
  virtual bool Enabled() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual QString DefinitionFile() const = 0;
  virtual void SetDefinitionFile(const QString& path) = 0;
};

}  // namespace components
