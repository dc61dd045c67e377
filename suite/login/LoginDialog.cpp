#include "LoginDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "suite/jobs/Tracker.h"
#include "suite/odbc/Error.h"

using namespace Qt::StringLiterals;

namespace suite::login {

namespace {

// What a failed try is told: the driver's reason as it wrote it (the ODBC layer hands the password over where
// no driver echoes it), and nothing of the password.
QString reasonOf(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const odbc::Error& error) {
    return error.description();
  } catch (const std::exception& error) {
    return QString::fromLocal8Bit(error.what());
  } catch (...) {
    return u"Error interno"_s;
  }
}

}  // namespace

LoginDialog::LoginDialog(const QStringList& dataSources, const Login& remembered, Attempt attempt,
                         QWidget* parent)
    : QDialog(parent), attempt_(std::move(attempt)), tracker_(std::make_unique<jobs::Tracker>(this)) {
  setObjectName(u"LoginDialog"_s);
  // The toolkit adds the program's name: "Iniciar sesión — Dalvemo". A dialog of a fixed size, to close only.
  setWindowTitle(u"Iniciar sesión"_s);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  auto* intro = new QLabel(u"Conéctese a la base de datos del módulo de stock."_s, this);
  dataSource_ = new QComboBox(this);
  dataSource_->setObjectName(u"OrigenDeDatos"_s);
  dataSource_->addItems(dataSources);
  dataSource_->setAccessibleName(u"Origen de datos"_s);
  user_ = new QLineEdit(this);
  user_->setObjectName(u"Usuario"_s);
  user_->setAccessibleName(u"Usuario"_s);
  password_ = new QLineEdit(this);
  password_->setObjectName(u"Contrasena"_s);
  password_->setAccessibleName(u"Contraseña"_s);
  password_->setEchoMode(QLineEdit::Password);
  status_ = new QLabel(this);
  status_->setObjectName(u"Estado"_s);
  status_->setWordWrap(true);
  status_->hide();

  auto* form = new QFormLayout;
  form->addRow(u"&Origen de datos:"_s, dataSource_);
  form->addRow(u"&Usuario:"_s, user_);
  form->addRow(u"&Contraseña:"_s, password_);

  buttons_ = new QDialogButtonBox(this);
  QPushButton* connect = buttons_->addButton(u"Co&nectar"_s, QDialogButtonBox::AcceptRole);
  connect->setObjectName(u"Conectar"_s);
  connect->setDefault(true);
  buttons_->addButton(u"Cancelar"_s, QDialogButtonBox::RejectRole)->setObjectName(u"Cancelar"_s);
  QObject::connect(buttons_, &QDialogButtonBox::accepted, this, &LoginDialog::tryLogin);
  QObject::connect(buttons_, &QDialogButtonBox::rejected, this, &LoginDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(intro);
  layout->addLayout(form);
  layout->addWidget(status_);
  layout->addWidget(buttons_);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  if (dataSources.isEmpty()) {
    status_->setText(
        u"Este equipo no tiene ningún origen de datos ODBC. Defina uno en ~/.odbc.ini (o en el archivo que "
        u"nombra la variable ODBCINI), como explica el manual (man dalvemo), y vuelva a iniciar el "
        u"programa."_s);
    status_->show();
    dataSource_->setEnabled(false);
    connect->setEnabled(false);
  }

  // The data source remembered, else the demo's, else the first; the user remembered, else the demo's with
  // the demo's data source.
  const auto indexOf = [this](const QString& name) {
    return name.isEmpty() ? -1 : dataSource_->findText(name, Qt::MatchFixedString);
  };
  int chosen = indexOf(remembered.dataSource);
  QString user = remembered.user;
  if (chosen < 0) {
    chosen = indexOf(QString::fromLatin1(kDemoDataSource));
    if (chosen >= 0 && user.isEmpty()) user = QString::fromLatin1(kDemoUser);
  }
  dataSource_->setCurrentIndex(std::max(chosen, 0));
  user_->setText(user);
  (user.isEmpty() ? user_ : password_)->setFocus();
}

LoginDialog::~LoginDialog() = default;

Login LoginDialog::login() const {
  return {dataSource_->currentText(), user_->text(), password_->text()};
}

// While a try runs the login cannot change: the fields are read-only rather than disabled, which keeps the
// focus where it was (a disabled field would hand it on, to "Cancelar" as likely as not); "Conectar" does
// nothing meanwhile.
void LoginDialog::setTrying(bool trying) {
  trying_ = trying;
  dataSource_->setEnabled(!trying);
  user_->setReadOnly(trying);
  password_->setReadOnly(trying);
  status_->setText(trying ? u"Conectando con «%1»…"_s.arg(dataSource_->currentText()) : QString());
  status_->setVisible(trying);
}

void LoginDialog::tryLogin() {
  if (trying_ || dataSource_->count() == 0) return;
  const Login typed = login();
  if (const QString reason = UnsendableReason(typed); !reason.isEmpty()) {
    QMessageBox box(QMessageBox::Warning, windowTitle(), reason, QMessageBox::Ok, this);
    box.setObjectName(u"LoginFailure"_s);
    box.exec();
    return;
  }
  setTrying(true);
  // Both answers reach the dialog only while it still wants them: not once it was cancelled or is gone.
  tracker_->start(
      [this, attempt = attempt_, typed](jobs::Job& job) {
        attempt(typed);
        job.post([this] {
          setTrying(false);
          accept();
        });
      },
      [this](std::exception_ptr failure) { failed(reasonOf(failure)); });
}

void LoginDialog::failed(const QString& reason) {
  setTrying(false);
  const Login typed = login();
  QMessageBox box(QMessageBox::Warning, windowTitle(),
                  u"No se pudo conectar con el origen de datos «%1» como usuario «%2»."_s.arg(
                      typed.dataSource, typed.user),
                  QMessageBox::Ok, this);
  box.setObjectName(u"LoginFailure"_s);
  box.setInformativeText(
      u"Revise que el usuario y la contraseña estén bien escritos (la contraseña distingue mayúsculas de "
      u"minúsculas), que el origen de datos sea el de su base de datos y que el servidor esté en marcha y "
      u"se pueda alcanzar desde este equipo."_s);
  // The driver's reason, which may be English and long, on request.
  box.setDetailedText(reason);
  box.setTextFormat(Qt::PlainText);
  box.exec();
  password_->clear();
  password_->setFocus();
}

}  // namespace suite::login
