#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "components/DataSession.h"

namespace suite::odbc {
class Connection;
}  // namespace suite::odbc

namespace suite::data_session {

class DataSessionConnection;

// The program's database session over an ODBC data source: the database name is the data-source name (DSN),
// the server is defined by the data source itself and kept only to be named in messages.
class DataSession final : public components::DataSession {
 public:
  // How the session tells the user that it could not connect; tests record the message instead.
  using ShowMessage = std::function<void(const QString& title, const QString& text)>;

  // How the lookup asks whether to read again after a failure: the text says what happened, the detail is the
  // database's own words. True to retry. Tests answer it instead of a user.
  using AskRetry = std::function<bool(const QString& text, const QString& detail)>;

  // Without a ShowMessage, failures are shown in a modal message box over the active window.
  explicit DataSession(ShowMessage showMessage = {});
  ~DataSession() override;

  bool IsConnected() const override { return connection_ != nullptr; }

  QString Server() const override { return server_; }
  void SetServer(const QString& server) override { server_ = server; }
  QString DbName() const override { return dbName_; }
  void SetDbName(const QString& dbName) override { dbName_ = dbName; }
  QString Usuario() const override { return user_; }
  void SetUsuario(const QString& user) override { user_ = user; }
  QString Password() const override { return password_; }
  void SetPassword(const QString& password) override { password_ = password; }

  // "DSN=" and the data-source name, and while connected ";DBMS=" and the database product the driver
  // reports (e.g. "DSN=STOCK;DBMS=SQLite"), so that the suite's query tools can choose their SQL dialect.
  QString CatalogSetting() const override;

  // promptMode: whether a driver may show its own login dialog. This session never lets it (0, "never",
  // is what the program passes; every value is treated so). loginTimeoutSeconds: how long the driver may try
  // to reach the database; 0 or less leaves the driver's default. Closes an open session first. A failure
  // leaves the session closed and is shown to the user, naming the data source, the user and the driver's
  // reason, never the password. A connect that takes long says that it waits for the database, and its
  // Cancelar leaves the session closed without a word.
  void Connect(int16_t promptMode, int32_t loginTimeoutSeconds) override;

  // Throws RuntimeError kObjectNotSet while the session is closed.
  components::DbConnection& Connection() override;

  // A read whose connection turns out lost opens it again first, with the data source, user and password the
  // session was connected with, so that the retry the error prompt offers succeeds once the database is back.
  // Cursor type 0 (forward-only) or -1 (unspecified), lock type 1 (read-only) or -1, options -1
  // (unspecified), 1 (text) or 8 (unknown); other values fail with RuntimeError 3001. A record set that is
  // already open fails with 3705, a closed session with 3709, a driver failure with kProviderError and the
  // driver's diagnostics.
  void OpenRecordset(const QString& select, runtime::Recordset& recordset,
                     components::DbConnection* connection, int16_t cursorType, int16_t lockType,
                     int32_t options) override;
  void CloseRecordset(runtime::Recordset& recordset) override;

  // A read of the lookup that fails on a lost connection opens it again with the session's login and reads
  // once more; one that still fails (the server gone, a lock, a time-out) asks through AskRetry: retry opens
  // the lookup again with the search typed so far, cancel closes it with nothing chosen (table empty).
  void LookupDialog(QString& table, int32_t mode, QString& keyColumn, const QString& extraColumn,
                    const QString& descriptionColumn, const QVariant& initialSearch = {}) override;
  // Without one (or with an empty one), a message box with Reintentar and Cancelar.
  void setAskRetry(AskRetry askRetry);

  // The open ODBC connection, for our components that read through the session (the lookup dialog, the
  // report runner). Throws RuntimeError kObjectNotSet while the session is closed.
  odbc::Connection& odbcConnection();

  // A login made ahead, in a job of the program's pool, from the program's start on (while it connects to
  // the display and loads its fonts), for the Connect that start-up is known to make next: the Connect with
  // this very data source, user, password and login time-out takes its connection, or its failure, as its
  // own, waiting for it when it is still being made. A Connect with other values connects as always, and so
  // does one that comes before the job has begun (the job then does nothing). dropLoginAhead() closes a
  // connection made ahead that no Connect took.
  static void loginAhead(const QString& dataSource, const QString& user, const QString& password,
                         int loginTimeoutSeconds);
  static void dropLoginAhead();
  // How many Connects took a login made ahead (its connection or its failure) so far, and whether one is
  // being made or made and not yet taken (for tests, which wait for it).
  static int loginsTakenAhead();
  static bool loginAheadBegun();

  // Asks the catalog about the tables that the window's lookups will show, beside the window, so that the
  // first lookup of each needs only its rows (see LookupQuery::prepareCatalog). Nothing while closed.
  void prepareLookups(const QStringList& tables);

  // Reads known to come one after the other (start-up's settings), each a SELECT as the program sends it.
  // The first of them asked for on the session's own connection of a PostgreSQL database runs them all as
  // one batch: one round trip to the server where each read on its own takes two (a database on this
  // machine, as SQLite's, reads each as it comes). Each of the others is then answered from that batch the
  // first time it is asked, once; a read asked again, or after forgetExpectedReads(), reads the database
  // anew. A batch that fails leaves each read to run on its own, as before, with its own failure; one that
  // the user cancels fails the read that started it, as a cancelled read does.
  void expectReads(const QStringList& selects);
  // Drops the reads still expected and the answers of the batch that no read has asked for.
  void forgetExpectedReads();
  // Reads that come together whenever one of them comes (a report request's settings and report file): the
  // first of them asked for, while no reads are expected, expects them all (as expectReads), and the answers
  // that no read has asked for by the time the window's event loop runs again are dropped, so that no
  // answer outlives the handler that made it. Kept for the session's life.
  void expectReadsTogether(const QStringList& selects);
  // How many reads have been answered from a batch so far.
  int readsAnsweredFromBatch() const { return answeredFromBatch_; }

 private:
  DataSessionConnection& openConnection();
  QString failureText(const QString& reason) const;
  QString waitText() const;
  struct Batch;
  // The record set of the read from the batch of expected reads (run first when it has not run), none when
  // the read is not among them or the batch failed.
  std::unique_ptr<runtime::RecordsetCursor> answerFromBatch(const QString& select,
                                                            DataSessionConnection& target);

  QString server_;
  QString dbName_;
  QString user_;
  QString password_;
  std::unique_ptr<DataSessionConnection> connection_;
  ShowMessage showMessage_;
  AskRetry askRetry_;
  std::unique_ptr<Batch> batch_;
  int answeredFromBatch_ = 0;
  std::vector<QStringList> together_;
  // Told false when the session goes, for a drop of a group's answers still waiting in the event loop.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace suite::data_session
