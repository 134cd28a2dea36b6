#pragma once

// "Relação de Entregas Pendentes": the pending items of a supplier's chosen orders, as the
// detail window sends them and as the scheduled reminders send them.
#include <memory>

namespace korva {
namespace db {
class Query;
}
namespace report {
struct Report;
}

namespace followup {

// The report over the orders (the statement of qrFornecedorSql, open) and their items (that of
// qrMateriaisSql, fed per order while printing). Both queries must outlive the report.
std::unique_ptr<report::Report> pendingDeliveriesReport(db::Query &QRFornecedor,
                                                        db::Query &QRMateriais);

} // namespace followup
} // namespace korva
