#pragma once

#include "DbExport.h"

#include <functional>

namespace korva::db {

class Query;

// The save cycle of an editing query: start a transaction unless one is open, post the row,
// write the cache through the update object, run beforeCommit, commit. On any failure the
// transaction is rolled back, the row goes back to edit state with the user's values, and the
// error goes on to the caller. On success the cache is cleared.
KORVA_DB_EXPORT void saveChanges(Query &query, const std::function<void()> &beforeCommit = {});

} // namespace korva::db
