#pragma once

#include "components/QueryCatalog.h"

namespace suite::utility {

// The query catalogue keeps the settings that start-up gives it. This program defines no queries of its own,
// so nothing reads "consultas.zel" yet: the settings are kept for the suite's query tools that share the
// session.
class QueryCatalog final : public components::QueryCatalog {
 public:
  QString SessionSetting() const override { return sessionSetting_; }
  void SetSessionSetting(const QString& setting) override { sessionSetting_ = setting; }
  bool Enabled() const override { return enabled_; }
  void SetEnabled(bool enabled) override { enabled_ = enabled; }
  QString DefinitionFile() const override { return definitionFile_; }
  void SetDefinitionFile(const QString& path) override { definitionFile_ = path; }

 private:
  QString sessionSetting_;
  bool enabled_ = false;
  QString definitionFile_;
};

}  // namespace suite::utility
