#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>

#include "Login.h"

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;

namespace suite::jobs {
class Tracker;
}

namespace suite::login {

// The login dialog: the data source (one of the machine's ODBC data sources), the user and the password.
// "Conectar" tries the login on the program's pool, the dialog waiting meanwhile; a login that connects
// accepts the dialog, one that fails is told in a message box (what failed, what to check, the driver's
// reason) and the dialog stays for another try. "Cancelar" (or Esc) rejects it, also while a try runs.
class LoginDialog final : public QDialog {
  Q_OBJECT

 public:
  // Tries a login; throws odbc::Error (or another std::exception) when it cannot connect. Runs in a thread of
  // the pool.
  using Attempt = std::function<void(const Login&)>;

  // The demo database's data source, chosen when nothing is remembered and the machine has it, with its user.
  static constexpr const char* kDemoDataSource = "STOCK";
  static constexpr const char* kDemoUser = "demo";

  LoginDialog(const QStringList& dataSources, const Login& remembered, Attempt attempt,
              QWidget* parent = nullptr);
  ~LoginDialog() override;

  // The login as typed; the password only until the dialog is gone.
  Login login() const;

 private:
  void tryLogin();
  void failed(const QString& reason);
  void setTrying(bool trying);

  Attempt attempt_;
  QComboBox* dataSource_ = nullptr;
  QLineEdit* user_ = nullptr;
  QLineEdit* password_ = nullptr;
  QLabel* status_ = nullptr;
  QDialogButtonBox* buttons_ = nullptr;
  std::unique_ptr<jobs::Tracker> tracker_;
  bool trying_ = false;
};

}  // namespace suite::login
