#pragma once

#include <QDialog>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <cstdint>
#include <optional>

#include "runtime/RuntimeError.h"

class QLabel;
class QLineEdit;
class QModelIndex;
class QTableView;

namespace suite::odbc {
class Connection;
}  // namespace suite::odbc

namespace suite::lookup {

class LookupModel;
class LookupQuery;
struct LookupLogin;

// The data session's lookup dialog, modal over the active window: the rows of `table` with their key,
// description and extra columns, a search box, and the number of matching rows, which follows the rows
// ("contando…" until then) rather than holding them back.
//
// Picking a row hands its key back in keyColumn and leaves table as it was; cancelling empties table. mode is
// the suite's dialog mode; the only one there is (0) picks one row. initialSearch, when given, is the search
// the dialog opens with.
//
// A table that the database lacks, or a column that the table lacks, is a runtime::RuntimeError naming it,
// as is a failure of the database while the dialog is open; the search the user had typed by then goes into
// searchAtFailure, when given, so that a retry can open the dialog as it was. A table without key or
// description column (one that the lookup catalogue does not know) has nothing to show: the user is told so,
// and nothing is chosen.
void runLookupDialog(odbc::Connection& connection, QString& table, int32_t mode, QString& keyColumn,
                     const QString& extraColumn, const QString& descriptionColumn,
                     const QVariant& initialSearch, const LookupLogin* login = nullptr,
                     QString* searchAtFailure = nullptr);

// The dialog itself. Keyboard first: what the user types searches, after a short pause; the arrow and page
// keys move through the rows while the search box keeps the focus; Enter picks the current row, at once after
// the search that is still pending; Esc cancels. A double-click picks the row clicked.
class LookupDialog final : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kSearchDelayMs = 250;

  LookupDialog(LookupQuery& query, const QString& initialSearch, QWidget* parent = nullptr);
  ~LookupDialog() override;

  // The key of the picked row, once the dialog was accepted.
  const QString& chosenKey() const { return chosenKey_; }
  // A database failure that closed the dialog.
  const std::optional<runtime::RuntimeError>& error() const { return error_; }

  LookupModel& model() const { return *model_; }
  // What the search box holds.
  QString searchText() const;

 public slots:
  void accept() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void runSearch();
  void pick(const QModelIndex& index);
  void fail(const runtime::RuntimeError& error);
  void showCount();

  LookupModel* model_;
  QLineEdit* search_;
  QTableView* rows_;
  QLabel* count_;
  QTimer searchDelay_;
  QString chosenKey_;
  std::optional<runtime::RuntimeError> error_;
};

}  // namespace suite::lookup
