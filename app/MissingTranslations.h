#pragma once

#include <QTranslator>

namespace app {

// The texts of Qt's own dialogs that Qt's Spanish translation leaves in English (the print dialog's "Pages",
// its two-sided printing, the printer properties' "Advanced"), in Spanish. Installed before Qt's translation,
// so that it is asked only for what that one lacks.
class MissingTranslations : public QTranslator {
 public:
  using QTranslator::QTranslator;

  QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                    int n = -1) const override;
  bool isEmpty() const override { return false; }
};

}  // namespace app
