/*
 * Gives the process-wide services record, created on first call, and the product name.
 */
#include "FrameworkServices.h"

namespace korva {

FrameworkServices &frameworkServices()
{
    static FrameworkServices services;
    return services;
}

QString productName()
{
    return QStringLiteral("Korva ERP - Gestão de Compras");
}

} // namespace korva
