#pragma once

#include <QString>

namespace suite::lookup {

// What a failed read of the lookup means to its user, from the database's own description of it: the link to
// the database lost (the server stopped or restarted, or it cannot be reached again), a lock that another
// user or program holds, a read that ran out of time, or anything else the database refused. In Spanish, with
// what the user can do, and naming the data source; never "the table does not exist" for a lock.
QString lookupFailureText(const QString& dataSource, const QString& description);

// Whether the description says that the link to the database is gone.
bool meansLostConnection(const QString& description);

// Shows the failure over the active window with Reintentar (the default) and Cancelar; true for Reintentar.
// The database's own words go below it, as it wrote them.
bool askLookupRetry(const QString& text, const QString& detail);

}  // namespace suite::lookup
