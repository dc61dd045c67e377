#pragma once

namespace suite::report_runner {

// The numbers of the runtime::RuntimeError that a report's failures reach the runner's caller as:
//   20500  the request cannot be read: a malformed connection string or named formula
//   20501  no report file for the name given
//   20502  the report file does not read (the description gives file and line)
//   20503  the report file names a table or column that the database does not have
//   20504  the selection formula or the sort field does not parse, or names an unknown column (with the
//          character where the reading stopped)
//   20505  a named formula's value cannot be used: a price column the view does not have, a VAT that is no
//          number
//   20510  the database cannot be reached with that connection
//   20511  the database failed while the report was read (a lost connection among others)
//   20520  the report cannot be written: the PDF file or the printer refused it
// A report that selects no article is not a failure: its page says so.
struct ErrorNumbers {
  static constexpr int kBadRequest = 20500;
  static constexpr int kReportNotFound = 20501;
  static constexpr int kReportFileInvalid = 20502;
  static constexpr int kUnknownColumn = 20503;
  static constexpr int kFormulaInvalid = 20504;
  static constexpr int kFormulaValue = 20505;
  static constexpr int kConnectionFailed = 20510;
  static constexpr int kDatabaseFailed = 20511;
  static constexpr int kOutputFailed = 20520;
};

}  // namespace suite::report_runner
