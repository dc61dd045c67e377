#include "DataSession.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "DataSessionConnection.h"
#include "DatabaseWait.h"
#include "OdbcRecordset.h"
#include "runtime/RuntimeError.h"
#include "suite/jobs/Pool.h"
#include "suite/lookup/LookupDialog.h"
#include "suite/lookup/LookupQuery.h"
#include "suite/lookup/LookupRecovery.h"
#include "suite/odbc/Error.h"
#include "suite/odbc/Statement.h"

using namespace Qt::StringLiterals;
using runtime::RuntimeError;

namespace suite::data_session {

using lookup::askLookupRetry;
using lookup::lookupFailureText;
using lookup::LookupLogin;
using lookup::meansLostConnection;
using lookup::runLookupDialog;

namespace {

// ADO's numbers for the record-set failures that the error table of the components does not list.
constexpr int kArgumentsWrongType = 3001;
constexpr int kObjectOpen = 3705;
constexpr int kConnectionClosed = 3709;

// The published ADO values this session accepts.
constexpr int16_t kCursorUnspecified = -1;
constexpr int16_t kLockUnspecified = -1;
constexpr int32_t kCmdText = 1;
constexpr int32_t kCmdUnknown = 8;

void showInMessageBox(const QString& title, const QString& text) {
  QMessageBox::warning(QApplication::activeWindow(), title, text);
}

// Each value is judged on its own and one bad value refuses the call: 0, 1, 1 passes, while cursor
// type 3 with lock type 1 and options 1 throws, so a caller never gets a lesser cursor than it
// asked for without being told.
void checkArguments(int16_t cursorType, int16_t lockType, int32_t options) {
  const bool cursorOk = cursorType == components::ado::kOpenForwardOnly || cursorType == kCursorUnspecified;
  const bool lockOk = lockType == components::ado::kLockReadOnly || lockType == kLockUnspecified;
  const bool optionsOk =
      options == components::ado::kCmdUnspecified || options == kCmdText || options == kCmdUnknown;
  if (!cursorOk || !lockOk || !optionsOk) {
    throw RuntimeError(
        kArgumentsWrongType,
        u"Arguments are of the wrong type, are out of acceptable range, or are in conflict with one "
        u"another. This data session opens read-only, forward-only record sets over SQL text "
        u"(cursor type %1, lock type %2, options %3)."_s.arg(cursorType)
            .arg(lockType)
            .arg(options));
  }
}

}  // namespace

struct DataSession::Batch {
  QStringList expected;  // not yet run
  struct Answer {
    std::vector<odbc::ColumnInfo> columns;
    std::vector<std::vector<QVariant>> rows;
  };
  std::map<QString, Answer> answers;  // run, and not yet asked for
};

namespace {

std::atomic_int takenAhead = 0;

// The login made ahead: made in a job, taken by Connect in another.
struct LoginAhead {
  enum class State { Queued, Running, Done, Abandoned };
  explicit LoginAhead(DataSessionConnection::Login l) : login(std::move(l)) {}
  const DataSessionConnection::Login login;
  std::mutex mutex;
  std::condition_variable finished;
  State state = State::Queued;
  std::unique_ptr<DataSessionConnection> connection;
  std::exception_ptr failure;

  void make() {
    {
      const std::lock_guard lock(mutex);
      if (state == State::Abandoned) return;
      state = State::Running;
    }
    std::unique_ptr<DataSessionConnection> made;
    std::exception_ptr failed;
    try {
      made = std::make_unique<DataSessionConnection>(login);
    } catch (...) {
      failed = std::current_exception();
    }
    const std::lock_guard lock(mutex);
    connection = std::move(made);
    failure = failed;
    state = State::Done;
    finished.notify_all();
  }
  // The connection made for this login, or its failure thrown; none when it was not begun, or is for
  // another login (it is then given up).
  std::unique_ptr<DataSessionConnection> take(const DataSessionConnection::Login& wanted) {
    std::unique_lock lock(mutex);
    if (state == State::Queued || !(wanted == login)) {
      state = State::Abandoned;
      return nullptr;
    }
    finished.wait(lock, [this] { return state == State::Done; });
    ++takenAhead;
    if (failure) std::rethrow_exception(failure);
    return std::move(connection);
  }
};

// Set and taken in the window's thread only.
std::shared_ptr<LoginAhead>& loginAheadSlot() {
  static std::shared_ptr<LoginAhead> slot;
  return slot;
}

}  // namespace

void DataSession::loginAhead(const QString& dataSource, const QString& user, const QString& password,
                             int loginTimeoutSeconds) {
  auto ahead = std::make_shared<LoginAhead>(
      DataSessionConnection::Login{dataSource, user, password, std::max(0, loginTimeoutSeconds)});
  if (jobs::Pool::shared().start(jobs::CancelToken(), [ahead] { ahead->make(); })) {
    loginAheadSlot() = std::move(ahead);
  }
}

int DataSession::loginsTakenAhead() {
  return takenAhead;
}

bool DataSession::loginAheadBegun() {
  const std::shared_ptr<LoginAhead>& ahead = loginAheadSlot();
  if (!ahead) return false;
  const std::lock_guard lock(ahead->mutex);
  return ahead->state == LoginAhead::State::Running || ahead->state == LoginAhead::State::Done;
}

void DataSession::dropLoginAhead() {
  if (const std::shared_ptr<LoginAhead> ahead = std::exchange(loginAheadSlot(), nullptr)) {
    // A connection still being made goes with the job, once made.
    const std::lock_guard lock(ahead->mutex);
    if (ahead->state == LoginAhead::State::Queued) ahead->state = LoginAhead::State::Abandoned;
    ahead->connection.reset();
  }
}

DataSession::DataSession(ShowMessage showMessage)
    : showMessage_(showMessage ? std::move(showMessage) : ShowMessage(showInMessageBox)),
      askRetry_(askLookupRetry) {}

DataSession::~DataSession() {
  *alive_ = false;
}

QString DataSession::CatalogSetting() const {
  QString setting = u"DSN="_s + dbName_;
  if (connection_) {
    setting += u";DBMS="_s + connection_->current().dbmsName();
  }
  return setting;
}

void DataSession::Connect(int16_t /*promptMode*/, int32_t loginTimeoutSeconds) {
  connection_.reset();
  std::unique_ptr<DataSessionConnection> opened;
  const DataSessionConnection::Login login{dbName_, user_, password_, std::max(0, loginTimeoutSeconds)};
  const std::shared_ptr<LoginAhead> ahead = std::exchange(loginAheadSlot(), nullptr);
  try {
    const bool cancelled = DatabaseWait(waitText()).run([&](const jobs::CancelToken&) {
      if (ahead) opened = ahead->take(login);
      if (!opened) opened = std::make_unique<DataSessionConnection>(login);
    });
    // The user gave the wait up: no session, and nothing to tell of it.
    if (!cancelled) connection_ = std::move(opened);
  } catch (const odbc::Error& e) {
    showMessage_(u"Conexión a la base de datos"_s, failureText(e.description()));
  }
}

QString DataSession::waitText() const {
  return u"Esperando la base de datos \"%1\"…"_s.arg(dbName_);
}

// The driver's reason is shown as the driver wrote it: the ODBC layer hands the password over where no
// driver echoes it, and nothing here names it.
QString DataSession::failureText(const QString& reason) const {
  // The two-argument arg() fills both places in one pass, so a "%2" inside the data-source name is
  // not replaced by the user.
  QString text =
      u"No se pudo conectar con el origen de datos \"%1\" como usuario \"%2\"."_s.arg(dbName_, user_);
  if (!server_.trimmed().isEmpty()) {
    text += u"\nServidor: %1"_s.arg(server_);
  }
  text += u"\n\nMotivo:\n"_s + reason;
  return text;
}

DataSessionConnection& DataSession::openConnection() {
  if (!connection_) {
    throw RuntimeError(runtime::errors::kObjectNotSet,
                       u"No hay sesión con la base de datos: no se abrió al iniciar el programa."_s);
  }
  return *connection_;
}

components::DbConnection& DataSession::Connection() {
  return openConnection();
}

odbc::Connection& DataSession::odbcConnection() {
  DataSessionConnection& open = openConnection();
  try {
    return open.odbc();
  } catch (const odbc::Error& e) {
    throw providerError(e);
  }
}

void DataSession::OpenRecordset(const QString& select, runtime::Recordset& recordset,
                                components::DbConnection* connection, int16_t cursorType, int16_t lockType,
                                int32_t options) {
  checkArguments(cursorType, lockType, options);
  if (recordset.IsOpen()) {
    throw RuntimeError(kObjectOpen, u"Operation is not allowed when the object is open."_s);
  }
  DataSessionConnection* target = connection_.get();
  if (connection) {
    target = dynamic_cast<DataSessionConnection*>(connection);
    if (!target) {
      throw RuntimeError(
          kArgumentsWrongType,
          u"Arguments are of the wrong type: the connection is not one of this data session's."_s);
    }
  }
  if (!target) {
    throw RuntimeError(
        kConnectionClosed,
        u"The connection cannot be used to perform this operation. It is either closed or invalid in "
        u"this context."_s);
  }
  if (target == connection_.get()) {
    if (std::unique_ptr<runtime::RecordsetCursor> answer = answerFromBatch(select, *target)) {
      recordset.Open(std::move(answer));
      return;
    }
  }
  try {
    // Run off the window's thread, so that a read that waits (a lock, a server that does not answer) is told
    // and can be cancelled; a cancelled read fails as the driver says, and prompts as any failed read.
    std::optional<odbc::Statement> statement;
    DatabaseWait(waitText()).run([&](const jobs::CancelToken& token) {
      statement.emplace(target->odbc());
      const auto stop = token.onCancel([&statement] { statement->cancel(); });
      statement->execute(select);
    });
    if (statement->columns().empty()) {
      return;  // a statement without rows leaves the record set closed, as ADO does
    }
    recordset.Open(std::make_unique<OdbcRecordset>(std::move(*statement)));
  } catch (const odbc::Error& e) {
    target->noteFailure(e);
    throw providerError(e);
  }
}

void DataSession::prepareLookups(const QStringList& tables) {
  if (!connection_) return;
  const DataSessionConnection::Login& opened = connection_->login();
  lookup::LookupQuery::prepareCatalog({opened.dataSource, opened.user, opened.password}, tables);
}

void DataSession::expectReads(const QStringList& selects) {
  batch_ = std::make_unique<Batch>();
  for (const QString& select : selects) {
    // Each text must stand alone in the batch, as one statement.
    if (!select.contains(u';') && !batch_->expected.contains(select)) batch_->expected << select;
  }
}

void DataSession::forgetExpectedReads() {
  batch_.reset();
}

void DataSession::expectReadsTogether(const QStringList& selects) {
  together_.push_back(selects);
}

std::unique_ptr<runtime::RecordsetCursor> DataSession::answerFromBatch(const QString& select,
                                                                       DataSessionConnection& target) {
  // A batch whose every answer was given is done with.
  if (batch_ && batch_->expected.isEmpty() && batch_->answers.empty()) batch_.reset();
  if (!batch_ && QCoreApplication::instance()) {
    for (const QStringList& group : together_) {
      if (!group.contains(select)) continue;
      expectReads(group);
      Batch* const expected = batch_.get();
      QTimer::singleShot(0, QCoreApplication::instance(), [this, alive = alive_, expected] {
        if (*alive && batch_.get() == expected) batch_.reset();
      });
      break;
    }
  }
  if (!batch_) return nullptr;
  if (const auto found = batch_->answers.find(select); found != batch_->answers.end()) {
    Batch::Answer answer = std::move(found->second);
    batch_->answers.erase(found);
    ++answeredFromBatch_;
    return std::make_unique<ReadRecordset>(std::move(answer.columns), std::move(answer.rows));
  }
  if (!batch_->expected.contains(select)) return nullptr;
  // Run once, whatever comes of it.
  const QStringList texts = std::exchange(batch_->expected, {});
  if (texts.size() < 2 || target.current().dbmsName() != u"PostgreSQL"_s) return nullptr;
  std::map<QString, Batch::Answer> answers;
  bool cancelled = false;
  try {
    std::optional<odbc::Statement> statement;
    DatabaseWait(waitText()).run([&](const jobs::CancelToken& token) {
      statement.emplace(target.odbc());
      const auto stop = token.onCancel([&statement] { statement->cancel(); });
      try {
        statement->execute(texts.join(u";\n"_s));
        for (qsizetype i = 0; i < texts.size(); ++i) {
          if (i > 0 && !statement->nextResult()) return;  // fewer results than reads: none is kept
          Batch::Answer answer{statement->columns(), {}};
          while (statement->fetch()) {
            std::vector<QVariant> row;
            row.reserve(answer.columns.size());
            for (int column = 0; column < int(answer.columns.size()); ++column)
              row.push_back(statement->value(column));
            answer.rows.push_back(std::move(row));
          }
          answers[texts[i]] = std::move(answer);
        }
      } catch (const odbc::Error&) {
        cancelled = token.isCancelled();
        throw;
      }
    });
  } catch (const odbc::Error& e) {
    target.noteFailure(e);
    if (cancelled) throw providerError(e);
    return nullptr;
  }
  if (answers.size() != size_t(texts.size())) return nullptr;
  batch_->answers = std::move(answers);
  return answerFromBatch(select, target);
}

void DataSession::CloseRecordset(runtime::Recordset& recordset) {
  recordset.Close();
}

// The lookup recovers as the session's reads do. The connection is opened again first when it is known lost,
// and once more when a read of the lookup finds it lost (a server restarted since the last read: the driver
// learns it only from that read). A read that still fails asks the user: Reintentar opens the lookup again
// with the search typed so far, Cancelar closes it choosing nothing, so the window and its criteria stay as
// they were. A failure that no retry can mend (no session, a table the database lacks) is an error as before.
void DataSession::LookupDialog(QString& table, int32_t mode, QString& keyColumn, const QString& extraColumn,
                               const QString& descriptionColumn, const QVariant& initialSearch) {
  DataSessionConnection& open = openConnection();
  const DataSessionConnection::Login& opened = open.login();
  const LookupLogin login{opened.dataSource, opened.user, opened.password};
  QVariant search = initialSearch;
  bool reconnected = false;
  for (;;) {
    QString description;
    try {
      odbc::Connection& connection = open.odbc();
      QString typed = search.toString();
      try {
        QString tableArgument = table;
        QString key = keyColumn;
        runLookupDialog(connection, tableArgument, mode, key, extraColumn, descriptionColumn, search, &login,
                        &typed);
        table = tableArgument;
        keyColumn = key;
        return;
      } catch (const RuntimeError& error) {
        // The database's own failures only; a table it lacks is told as before.
        if (error.number() != runtime::errors::kProviderError ||
            error.description().startsWith(u"La tabla o vista '"_s)) {
          throw;
        }
        if (search.isValid() || !typed.isEmpty()) search = typed;
        description = error.description();
        if (connection.isDead() || meansLostConnection(description)) {
          open.noteLost();
          if (!reconnected) {
            reconnected = true;
            continue;  // once at once: the server may be back, and the new connection reads
          }
        }
      }
    } catch (const odbc::Error& error) {
      // The connection could not be opened again: the database cannot be reached.
      description = error.description();
    }
    reconnected = true;
    if (!askRetry_(lookupFailureText(opened.dataSource, description), description)) {
      table.clear();
      return;
    }
  }
}

void DataSession::setAskRetry(AskRetry askRetry) {
  askRetry_ = askRetry ? std::move(askRetry) : AskRetry(askLookupRetry);
}

}  // namespace suite::data_session
