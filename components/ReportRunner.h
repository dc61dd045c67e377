#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <map>

namespace components {

// One range filter of a report request. The window fills the first four members; the fifth is the runner's own.
struct RangeCriterion {
  QString From;
  QString To;
  QString Field;  // "{Table.Column}"
  int16_t DataType = 0;
  int32_t Reserved = 0;
};

// The criteria of one request by their indexes, 1 to 5.
using RangeCriteria = std::map<int, RangeCriterion>;

// ADO's number for character data, the only data type the window hands over.
inline constexpr int16_t kAdChar = 129;

class ReportRunner {
 public:
  virtual ~ReportRunner() = default;

  // The program's folder with one trailing separator; report files are resolved against it.
  virtual QString AppFolder() const = 0;
  virtual void SetAppFolder(const QString& folder) = 0;

  virtual int32_t ScreenDestination() const = 0;
  virtual int32_t PrinterDestination() const = 0;
  virtual int32_t Destination() const = 0;
  // The next PrintReport goes to that destination; the value stays until it is set again.
  virtual void SetDestination(int32_t destination) = 0;

  // Writes the record-selection formula of the ranges, in the braces syntax {Table.Field}, into selection;
  // empty when no range has a bound.
  virtual void BuildSelection(const RangeCriteria& criteria, QString& selection, const QVariant& optional = {}) = 0;

  virtual void SetFlagA(int32_t value) = 0;
  virtual void SetFlagB(int32_t value) = 0;
  virtual void ExtraFormulas(const QStringList& formulas, int32_t count) = 0;

  // Runs the report file with that selection, sort and named formulas over that connection, to the current
  // destination, and returns when it is done.
  virtual void PrintReport(const QString& reportFile, const QStringList& sortFields, const QString& selection,
                           const QString& connection, const QString& formula1 = {}, const QString& formula2 = {},
                           const QString& formula3 = {}, const QString& formula4 = {},
                           const QString& formula5 = {}) = 0;
  virtual void PostPrint(int32_t value) = 0;
};

}  // namespace components
