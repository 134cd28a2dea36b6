#include "UnitOfWork.h"

#include "Connection.h"
#include "Error.h"
#include "Query.h"

#include <QScopeGuard>

namespace korva::db {

void saveChanges(Query &query, const std::function<void()> &beforeCommit)
{
    Connection &connection = Connection::byName(query.databaseName());
    const bool wasEditing =
        query.state() == DataSetState::Edit || query.state() == DataSetState::Insert;
    // the user corrects the row where it was; a failed post never left edit state
    const auto backToEditing = [&] {
        if (wasEditing && query.state() == DataSetState::Browse)
            query.edit();
    };
    // the checks before the post run before the transaction: one that asks the user a question
    // never keeps every other writer (SQLite) or the rows it locked (PostgreSQL) waiting for the
    // answer
    query.checkBeforePost();
    const auto forget = qScopeGuard([&] { query.forgetCheckBeforePost(); });
    Transaction transaction(connection);
    try {
        query.post();
        query.applyUpdates();
        if (beforeCommit)
            beforeCommit();
        transaction.commit();
    } catch (const ConnectionLost &lost) {
        transaction.rollback();
        if (!lost.uncertain() || !query.commitIsUncertain()) {
            backToEditing();
            throw;
        }
        // the server may be back already: what became of the commit is then known at once
        try {
            if (connection.lost())
                connection.reconnect();
        } catch (const Error &) {
            // still away: the next save asks
        }
        switch (connection.uncertainCommitOutcome()) {
        case Connection::Outcome::Committed:
            break; // stored: the save is done
        case Connection::Outcome::RolledBack:
            query.commitUncertain(0);
            backToEditing();
            throw ConnectionLost(ConnectionLost::text(), lost.statement(), lost.nativeCode(),
                                 lost.where());
        case Connection::Outcome::Unknown:
            backToEditing();
            throw;
        }
    } catch (...) {
        transaction.rollback();
        backToEditing();
        throw;
    }
    query.commitUpdates();
}

} // namespace korva::db
