#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "LookupSearch.h"

namespace suite::odbc {
class Connection;
class Statement;
}  // namespace suite::odbc

namespace suite::lookup {

// The session's login, so that the lookup can count on a connection of its own while the window's connection
// serves the pages. Held in memory only: it is never shown, logged or written anywhere.
struct LookupLogin {
  QString dataSource;
  QString user;
  QString password;
};

// The count of a search as SQL and its parameters, self-contained so that another thread can run it.
struct LookupCount {
  QString sql;
  QVariantList parameters;
};

// The SQL behind the lookup dialog, over one table or view: the number of rows that match the user's search,
// and one page of them at a time, ordered by the key (LIMIT and OFFSET, as SQLite and PostgreSQL write them).
//
// Names never reach the SQL as the caller gives them: the table and each column are looked up in what the
// database reports, and the database's own spelling goes into the SQL, quoted with the driver's quote
// character (embedded quotes doubled). The user's search text only ever travels as a bound parameter.
//
// The search matches keys that begin with the text and descriptions that contain it, both without regard to
// case or accents (LookupSearch): a user types the first characters of a code they know, or any word of a
// description, as it comes to the keyboard. The text is matched literally; "%", "_" and "*" are no wildcards.
class LookupQuery {
 public:
  // Throws runtime::RuntimeError naming the table or column when the database has no such table or view,
  // or the table no such column. extraColumn may be empty; a column named twice is shown once. With a login
  // the rows are counted on a connection of their own, made with it; without, on `connection`. With a login
  // on PostgreSQL, what the catalog says of the table is kept for the next lookup of it in the session, until
  // a page read from it fails.
  LookupQuery(odbc::Connection& connection, const QString& table, const QString& keyColumn,
              const QString& descriptionColumn, const QString& extraColumn,
              std::optional<LookupLogin> login = std::nullopt);

  // The columns shown, as the database spells them: the key first, then the description and the extra column
  // when they are other columns.
  const QStringList& columnNames() const { return names_; }
  // The place of the description among columnNames().
  int descriptionColumn() const { return descriptionIndex_; }
  const QString& tableName() const { return tableName_; }

  // Forgets what the catalog said of every table, so that the next lookup of each asks it again.
  static void clearCatalogCache();
  // Asks the catalog about the tables in a job of the program's pool, on a connection of its own made with
  // the login, and keeps its answers as a lookup of each would (PostgreSQL only: elsewhere nothing is kept),
  // so that the session's first lookup of each reads its rows without the catalog's questions, with the
  // driver's time-out changes around them, on the window's connection: five round trips to a server across a
  // network. A table the catalog does not know is left for its lookup to tell. Nothing waits for the job.
  static void prepareCatalog(const LookupLogin& login, const QStringList& tables);
  // Whether what the catalog says of the table is kept for the login (for tests, which wait for it).
  static bool catalogKept(const LookupLogin& login, const QString& table);

  // The longest search: its patterns stay within what SQLite takes (50,000 bytes), and no column of a lookup
  // holds as much. A longer text is searched by its first kLongestSearch characters.
  static constexpr int kLongestSearch = 1000;

  void setSearch(const QString& text) { search_ = text.left(kLongestSearch); }
  const QString& search() const { return search_; }

  const std::optional<LookupLogin>& login() const { return login_; }
  // Makes the connection of its own that a count runs on, in whatever thread calls it: with the login when
  // there is one, else like the connection the pages are read on.
  std::function<odbc::Connection()> countConnection() const;

  // The number of rows that match the current search.
  qint64 count();
  // The same count as count(), to be run elsewhere.
  LookupCount countStatement() const;
  // A cursor over every row of the table, each 1 when it matches the current search and 0 when not: summed a
  // few rows at a time it counts the matches in steps of bounded cost, which one COUNT(*) cannot be.
  odbc::Statement openMatchCursor();
  // Up to `limit` matching rows from `offset` on, each the values of columnNames() as text (NULL as empty).
  std::vector<QStringList> rows(qint64 offset, int limit);

 private:
  QString whereClause() const;
  QString matchCondition() const;
  QVariantList parameters() const;

  odbc::Connection& connection_;
  std::optional<LookupLogin> login_;
  LookupSearch::Dialect dialect_;
  QString catalogKey_;  // empty when what the catalog says is not kept
  QString tableName_;
  QString from_;
  QStringList names_;
  QStringList selected_;  // the quoted column expressions, in the order of names_
  // What the page reads select: the columns, or a text as its bytes where the driver would cut it at a NUL
  // (the places of those in textAsBytes_); the search and the order use the columns.
  QStringList read_;
  std::vector<int> textAsBytes_;
  QString keySearch_;  // the key and description as text, for the search
  QString descriptionSearch_;
  QString orderBy_;
  int descriptionIndex_ = 0;
  QString search_;
};

}  // namespace suite::lookup
