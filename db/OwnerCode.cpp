// PostgreSQL functions that run as the database's owner (SECURITY DEFINER): the triggers that
// keep what the database derives and writes by itself, and what they call. Whoever fires them
// must not bring anything of their own into them: their search path holds the server's own
// names only, with the caller's temporary schema named last (unnamed, it would be searched first
// for tables and types), and every name of the module in them is written out in full. Nobody
// may run one but the roles installSecurity names, and a trigger function refuses to serve any
// table but its own.
#include "SchemaParts.h"

namespace korva::erpdb {

const QString &ownerSearchPath()
{
    static const QString path = QStringLiteral("pg_catalog, pg_temp");
    return path;
}

QString ownerFunction(const QString &signature, const QString &returns, const QString &body,
                      const QString &declare)
{
    // its statements planned once for any argument: a plan made again for each call's arrays of
    // keys costs more than the write that fired it, and the keys are always looked up by index
    return QStringLiteral("CREATE OR REPLACE FUNCTION %1 RETURNS %2 LANGUAGE plpgsql SECURITY "
                          "DEFINER SET search_path = %3 SET plan_cache_mode = force_generic_plan "
                          "AS $body$\n%4BEGIN\n%5\nEND\n$body$")
        .arg(signature, returns, ownerSearchPath(), declare, body);
}

QString ownerTrigger(const QString &name, const QStringList &tables, const QString &body,
                     const QString &declare)
{
    QStringList quoted;
    for (const QString &table : tables)
        quoted << u'\'' + table + u'\'';
    const QString guard =
        QStringLiteral("  IF TG_TABLE_SCHEMA || '.' || TG_TABLE_NAME NOT IN (%1) THEN\n"
                       "    RAISE EXCEPTION 'KORVA-20092: % serve só a %', '%2', '%3';\n"
                       "  END IF;\n")
            .arg(quoted.join(QStringLiteral(", ")), name, tables.join(QStringLiteral(", ")));
    return ownerFunction(name + QStringLiteral("()"), QStringLiteral("trigger"), guard + body,
                         declare);
}

} // namespace korva::erpdb
