#pragma once

// The statements of the follow-up windows, in one place. Each carries its window's program tag.
#include <QStringList>

namespace korva::followup {

// companies the user may work with, plus the row for all of them (text "<Todos>" or "<Todas>")
QStringList empresasSql(const QString &tag, const QString &allText);
// one row per supplier owing deliveries (query window)
QStringList principalSql();
// the supplier's orders in three categories with their totals (detail window)
QStringList fornecedorSql();
// the focused order's items
QStringList materiaisSql();
// the pending deliveries report sent to the supplier: the ticked orders (value list 5 of the
// session) and the items of one of them
QStringList qrFornecedorSql();
QStringList qrMateriaisSql();
// the planned deliveries of the focused order's items
QStringList entregaFuturaSql();
// the detail window's write of an order's promised date and follow-up note (by the old key)
QStringList fornecedorModifySql();
// an order still open written off (parameters data_baixa, justificativa, usuario, ordem_compra,
// ano), and the write-off read cancelled (ano, nro_compra; dia, dia_seguinte, usuario and
// justificativa as read)
QStringList baixaSql();
QStringList cancelaBaixaSql();

// the pending purchase orders report: one row per order (synthetic) or per order and item
// description (analytic), parameters CODIGO_EMPRESA, FORNECEDOR, SITUACAO
QStringList sinteticoSql();
QStringList analiticoSql();

} // namespace korva::followup
