#pragma once

#include <QHash>

// The pending purchase orders reports, synthetic (one line per order) and analytic (one line
// per item), and the queries they print: used by the report window and by the command that
// renders them to PDF without a window.
#include "platform/report/Report.h"

#include <QObject>
#include <array>

namespace korva::db {
class Query;
}

namespace korva::followup {

class PendingOrdersReports : public QObject
{
    Q_OBJECT
public:
    enum Situation { Vencidas = 0, Abertas = 1, Ambas = 2 };

    explicit PendingOrdersReports(QObject *parent = nullptr);

    db::Query *Q_Sintetico;
    db::Query *Q_Analitico;
    report::Report ppRelSintetico;
    report::Report ppRelAnalitico;

    // Closes the chosen report's query, sets its parameters (0: every company or supplier) and
    // opens it; the report then prints the situation chosen.
    report::Report &open(bool analytic, double company, double supplier, int situation);
    void close();

private:
    struct Header
    {
        bool logoLoaded = false;
        QImage logo;
        std::array<bool, 3> ticked{};
    };
    void beforePrint(report::Report &report, Header &header);
    void buildSintetico();
    void buildAnalitico();
    void addPageBands(report::Report &report, Header &header, const QString &title);

    int m_situation = Ambas;
    // per supplier: how many times its orders' promised dates moved in the last 12 months
    QHash<qint64, qint64> m_promiseMoves;
    Header m_sinteticoHeader;
    Header m_analiticoHeader;
};

} // namespace korva::followup
