// Every database of this test program starts with the ERP schema.
#include "ErpDatabase.h"
#include "support/TestDatabase.h"

namespace {
const bool initialized = [] {
    korva::erpdb::ensureRoutinesRegistered();
    korva::test::setDatabaseInitializer([](QSqlDatabase &db) { korva::erpdb::createSchema(db); });
    return true;
}();
} // namespace
