#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace runtime {

// Error numbers as the suite's runtime numbers them, so that a message reads the way its users know it.
namespace errors {
inline constexpr int kReturnWithoutGosub = 3;
inline constexpr int kInvalidArgument = 5;  // "Invalid procedure call or argument"
inline constexpr int kOverflow = 6;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kSubscriptOutOfRange = 9;
inline constexpr int kTypeMismatch = 13;
inline constexpr int kBadFileName = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kDiskNotReady = 71;
inline constexpr int kPathNotFound = 76;
inline constexpr int kObjectNotSet = 91;  // "Object variable or With block variable not set"
inline constexpr int kInvalidUseOfNull = 94;
inline constexpr int kResourceNotFound = 326;
inline constexpr int kControlArrayElementMissing = 340;
inline constexpr int kPropertyNotFound = 422;
inline constexpr int kObjectDoesNotSupport = 438;
inline constexpr int kNoRowCurrent = 3021;          // "Either BOF or EOF is True"
inline constexpr int kItemNotFound = 3265;          // no field of that name in the record set
inline constexpr int kObjectClosed = 3704;          // "Operation is not allowed when the object is closed"
inline constexpr int kProviderError = -2147467259;  // 0x80004005, how ADO reports a driver's failure
}  // namespace errors

// A failure of a component call or of a runtime operation: a number and a description, like the runtime's
// error object. The description never carries a password.
class RuntimeError : public std::exception {
 public:
  RuntimeError(int number, QString description)
      : number_(number), description_(std::move(description)), what_(description_.toUtf8()) {}

  int number() const noexcept { return number_; }
  const QString& description() const noexcept { return description_; }
  const char* what() const noexcept override { return what_.constData(); }

 private:
  int number_;
  QString description_;
  QByteArray what_;
};

}  // namespace runtime
