#include "UnitOfWork.h"

#include "Connection.h"
#include "Query.h"

namespace korva::db {

void saveChanges(Query &query, const std::function<void()> &beforeCommit)
{
    Connection &connection = Connection::byName(query.databaseName());
    const bool wasEditing =
        query.state() == DataSetState::Edit || query.state() == DataSetState::Insert;
    Transaction transaction(connection);
    try {
        query.post();
        query.applyUpdates();
        if (beforeCommit)
            beforeCommit();
        transaction.commit();
    } catch (...) {
        transaction.rollback();
        // the user corrects the row where it was; a failed post never left edit state
        if (wasEditing && query.state() == DataSetState::Browse)
            query.edit();
        throw;
    }
    query.commitUpdates();
}

} // namespace korva::db
