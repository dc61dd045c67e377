#include "LookupQuery.h"

#include <map>
#include <mutex>
#include <stdexcept>

#include "LookupSearch.h"
#include "runtime/RuntimeError.h"
#include "suite/jobs/CancelToken.h"
#include "suite/jobs/Pool.h"
#include "suite/odbc/Catalog.h"
#include "suite/odbc/Connection.h"
#include "suite/odbc/Error.h"
#include "suite/odbc/Statement.h"

namespace suite::lookup {

namespace {

const odbc::ColumnInfo* columnNamed(const std::vector<odbc::ColumnInfo>& columns, const QString& name) {
  for (const auto& column : columns) {
    if (column.name.compare(name, Qt::CaseInsensitive) == 0) return &column;
  }
  return nullptr;
}

// A table as the database names it, with its columns.
struct CatalogEntry {
  odbc::TableName table;
  std::vector<odbc::ColumnInfo> columns;
};

// What the catalog said of each table that a session looked up, by data source, user and table name: asking
// the catalog costs more than reading a page of rows (about 2 ms each time on PostgreSQL), and the tables of
// a session do not change under it. An entry goes when a page read with it fails, so that the next lookup
// asks the catalog again.
class CatalogCache {
 public:
  static CatalogCache& instance() {
    static CatalogCache cache;
    return cache;
  }
  std::optional<CatalogEntry> find(const QString& key) {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
  }
  void store(const QString& key, CatalogEntry entry) {
    std::lock_guard lock(mutex_);
    entries_[key] = std::move(entry);
  }
  void forget(const QString& key) {
    std::lock_guard lock(mutex_);
    entries_.erase(key);
  }
  void clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
  }

 private:
  std::mutex mutex_;
  std::map<QString, CatalogEntry> entries_;
};

// Whether a failed read of a table says that the database has no such table: PostgreSQL's and ODBC's states
// for it, SQLite's words.
bool saysNoSuchTable(const odbc::Error& error) {
  const QString state = error.sqlState();
  return state == QStringLiteral("42P01") || state == QStringLiteral("42S02") ||
         error.description().contains(QStringLiteral("no such table"), Qt::CaseInsensitive);
}

// The catalog found no such table. SQLite's driver also finds none when another connection holds the database
// locked, or when the link is gone: a read of the table itself tells which, so that a lock is never told as a
// missing table. Throws the read's failure when it is not that the table is missing.
void checkReallyMissing(odbc::Connection& connection, const QString& table) {
  QString quoted;
  try {
    quoted = connection.quoteIdentifier(table);
  } catch (const std::invalid_argument&) {
    return;  // a name no table can have
  }
  try {
    odbc::Statement probe(connection);
    probe.execute(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(quoted));
    probe.fetch();  // SQLite's driver meets the lock only when it steps
  } catch (const odbc::Error& error) {
    if (!saysNoSuchTable(error)) throw;
  }
}

}  // namespace

void LookupQuery::clearCatalogCache() {
  CatalogCache::instance().clear();
}

namespace {

QString catalogKeyOf(const LookupLogin& login, const QString& table) {
  return login.dataSource + u'\n' + login.user + u'\n' + table.toLower();
}

}  // namespace

void LookupQuery::prepareCatalog(const LookupLogin& login, const QStringList& tables) {
  jobs::Pool::shared().start(jobs::CancelToken(), [login, tables] {
    try {
      odbc::Connection connection = odbc::Connection::connect(login.dataSource, login.user, login.password);
      if (LookupSearch::dialectOf(connection.dbmsName()) != LookupSearch::Dialect::PostgreSql) return;
      for (const QString& table : tables) {
        const QString key = catalogKeyOf(login, table);
        if (CatalogCache::instance().find(key)) continue;
        if (const auto found = odbc::findTable(connection, table)) {
          CatalogCache::instance().store(key, CatalogEntry{*found, odbc::tableColumns(connection, *found)});
        }
      }
    } catch (const std::exception&) {
      // The lookup asks the catalog itself, and says what fails.
    }
  });
}

bool LookupQuery::catalogKept(const LookupLogin& login, const QString& table) {
  return CatalogCache::instance().find(catalogKeyOf(login, table)).has_value();
}

LookupQuery::LookupQuery(odbc::Connection& connection, const QString& table, const QString& keyColumn,
                         const QString& descriptionColumn, const QString& extraColumn,
                         std::optional<LookupLogin> login)
    : connection_(connection),
      login_(std::move(login)),
      dialect_(LookupSearch::dialectOf(connection.dbmsName())) {
  // Only a session's login says which database a connection reaches, so only with one is the catalog's answer
  // kept; and only on PostgreSQL, which refuses a name it does not know: SQLite reads a double-quoted name
  // that names no column as a text, so a name kept from before the table changed would show that text
  // instead of failing. SQLite's catalog costs little.
  if (login_ && dialect_ == LookupSearch::Dialect::PostgreSql) {
    catalogKey_ = catalogKeyOf(*login_, table);
  }
  std::optional<CatalogEntry> entry;
  if (!catalogKey_.isEmpty()) entry = CatalogCache::instance().find(catalogKey_);
  if (!entry) {
    const auto found = odbc::findTable(connection, table);
    if (!found) {
      checkReallyMissing(connection, table);
      throw runtime::RuntimeError(
          runtime::errors::kProviderError,
          QStringLiteral("La tabla o vista '%1' no existe en la base de datos.").arg(table));
    }
    entry = CatalogEntry{*found, odbc::tableColumns(connection, *found)};
    if (!catalogKey_.isEmpty()) CatalogCache::instance().store(catalogKey_, *entry);
  }
  const odbc::TableName& found = entry->table;
  tableName_ = found.name;
  from_ = connection.quoteIdentifier(found.name);
  if (!found.schema.isEmpty()) from_ = connection.quoteIdentifier(found.schema) + u'.' + from_;

  const auto& columns = entry->columns;
  auto resolve = [&](const QString& name) -> const odbc::ColumnInfo& {
    const odbc::ColumnInfo* column = columnNamed(columns, name);
    if (column == nullptr) {
      // SQLite's driver lists no columns of a table that another connection holds locked: a read of the
      // table tells a lock from a missing column.
      odbc::Statement probe(connection);
      probe.execute(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(from_));
      probe.fetch();
      if (!catalogKey_.isEmpty()) CatalogCache::instance().forget(catalogKey_);
      throw runtime::RuntimeError(
          runtime::errors::kItemNotFound,
          QStringLiteral("La tabla '%1' no tiene la columna '%2'.").arg(tableName_, name));
    }
    return *column;
  };
  // Text columns are matched as they are; others (numbers, dates) as their text, so that every database can
  // match a pattern against them.
  auto searchable = [&](const odbc::ColumnInfo& column, const QString& quoted) {
    return column.kind() == odbc::ValueKind::Text ? quoted
                                                  : QStringLiteral("CAST(%1 AS VARCHAR(254))").arg(quoted);
  };
  auto add = [&](const odbc::ColumnInfo& column) {
    const int existing = names_.indexOf(column.name);
    if (existing >= 0) return existing;
    names_.append(column.name);
    selected_.append(connection.quoteIdentifier(column.name));
    const bool bytes = column.kind() == odbc::ValueKind::Text && connection.cutsTextAtNul();
    read_.append(bytes ? odbc::Connection::textAsBytes(selected_.back()) : selected_.back());
    if (bytes) textAsBytes_.push_back(static_cast<int>(names_.size() - 1));
    return static_cast<int>(names_.size() - 1);
  };

  const odbc::ColumnInfo& key = resolve(keyColumn);
  const odbc::ColumnInfo& description = resolve(descriptionColumn);
  add(key);
  descriptionIndex_ = add(description);
  if (!extraColumn.isEmpty()) add(resolve(extraColumn));

  keySearch_ = searchable(key, selected_.at(0));
  descriptionSearch_ = searchable(description, selected_.at(descriptionIndex_));
  orderBy_ = selected_.at(0);
}

QString LookupQuery::whereClause() const {
  return search_.isEmpty() ? QString() : QStringLiteral(" WHERE ") + matchCondition();
}

QString LookupQuery::matchCondition() const {
  const LookupSearch search(dialect_, search_);
  return search.startsSql(keySearch_) + QStringLiteral(" OR ") + search.containsSql(descriptionSearch_);
}

QVariantList LookupQuery::parameters() const {
  if (search_.isEmpty()) return {};
  const LookupSearch search(dialect_, search_);
  return search.startsParameters() + search.containsParameters();
}

LookupCount LookupQuery::countStatement() const {
  return {QStringLiteral("SELECT COUNT(*) FROM %1%2").arg(from_, whereClause()), parameters()};
}

qint64 LookupQuery::count() {
  const LookupCount counting = countStatement();
  odbc::Statement statement(connection_);
  statement.execute(counting.sql, counting.parameters);
  if (!statement.fetch()) return 0;
  return statement.value(0).toLongLong();
}

std::function<odbc::Connection()> LookupQuery::countConnection() const {
  if (!login_) return connection_.opener();
  return
      [login = *login_] { return odbc::Connection::connect(login.dataSource, login.user, login.password); };
}

odbc::Statement LookupQuery::openMatchCursor() {
  odbc::Statement statement(connection_);
  if (search_.isEmpty()) {
    statement.execute(QStringLiteral("SELECT 1 FROM %1").arg(from_));
  } else {
    statement.execute(
        QStringLiteral("SELECT CASE WHEN %1 THEN 1 ELSE 0 END FROM %2").arg(matchCondition(), from_),
        parameters());
  }
  return statement;
}

std::vector<QStringList> LookupQuery::rows(qint64 offset, int limit) {
  // The page bounds are our own numbers, written into the text; only the search travels as parameters.
  const QString page = QStringLiteral(" LIMIT %1 OFFSET %2").arg(limit).arg(offset);
  odbc::Statement statement(connection_);
  statement.readTextFromBytes(textAsBytes_);
  try {
    statement.execute(QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4%5")
                          .arg(read_.join(QStringLiteral(", ")), from_, whereClause(), orderBy_, page),
                      parameters());
  } catch (const odbc::Error&) {
    if (!catalogKey_.isEmpty()) CatalogCache::instance().forget(catalogKey_);
    throw;
  }
  std::vector<QStringList> result;
  result.reserve(static_cast<size_t>(limit));
  const int width = static_cast<int>(selected_.size());
  while (statement.fetch()) {
    QStringList row;
    row.reserve(width);
    for (int column = 0; column < width; ++column) row.append(statement.value(column).toString());
    result.push_back(std::move(row));
  }
  return result;
}

}  // namespace suite::lookup
