/*
 * Turns the rows of the follow-up query into chart data and shows it in a dialog of two charts.
 * owedChartData reads each row once. It sums the four lateness bands over all rows and keeps the
 * suppliers with a positive pending value, largest first, capped at a given count, with the rest
 * merged into one "Outros" bar. The dialog keeps its own copy of that data and draws the suppliers
 * as horizontal bars and the bands as vertical ones. A click on a supplier bar is mapped back to
 * its code, and both charts can be saved as one PNG image.
 */
#include "U_Grafico_Follow_Up.h"

#include "platform/report/ReplacingFile.h"

#include "platform/db/Query.h"
#include "platform/format/Format.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/SaveDialog.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace korva {

namespace followup {

// Returns empty data (no bars, all bands zero) when the query is not open. With largest = 15 and
// 20 owing suppliers, the 15 largest keep their own bars and the other 5 are added into a 16th bar
// with supplier 0.
OwedChartData owedChartData(db::Query &principal, int largest)
{
    OwedChartData data;
    if (!principal.isActive())
        return data;
    // Column indexes are looked up once by name and then used with valueAt for every row.
    const int code = principal.fieldByName(QStringLiteral("CODIGO_FORNECEDOR")).index();
    const int name = principal.fieldByName(QStringLiteral("RAZAO_SOCIAL")).index();
    const int pending = principal.fieldByName(QStringLiteral("VALOR_PENDENTE")).index();
    const std::array<int, 4> bands{
        principal.fieldByName(QStringLiteral("PENDENTE_A_VENCER")).index(),
        principal.fieldByName(QStringLiteral("PENDENTE_ATRASO_1_7")).index(),
        principal.fieldByName(QStringLiteral("PENDENTE_ATRASO_8_30")).index(),
        principal.fieldByName(QStringLiteral("PENDENTE_ATRASO_MAIS_30")).index()};
    QList<OwedChartData::Bar> owing;
    for (int row = 0; row < principal.recordCount(); ++row) {
        // Bands are summed over every row, including suppliers whose pending value is zero or
        // less, so the lateness chart also covers rows that the supplier chart leaves out.
        for (size_t b = 0; b < bands.size(); ++b)
            data.bands[b] += principal.valueAt(row, bands[b]).toDouble();
        const double value = principal.valueAt(row, pending).toDouble();
        if (value > 0)
            owing.append({principal.valueAt(row, name).toString(),
                          principal.valueAt(row, code).toInt(), value});
    }
    // stable_sort keeps the query's order among suppliers with equal values, so ties are always
    // drawn in the same order.
    std::stable_sort(owing.begin(), owing.end(),
                     [](const auto &a, const auto &b) { return a.value > b.value; });
    // mid returns the whole list when it holds no more than largest suppliers, and in that case no
    // "Outros" bar is added.
    data.suppliers = owing.mid(0, largest);
    if (owing.size() > largest) {
        OwedChartData::Bar others{QStringLiteral("Outros"), 0, 0};
        for (qsizetype i = largest; i < owing.size(); ++i)
            others.value += owing[i].value;
        data.suppliers.append(others);
    }
    // sums of many rounded values: to the cent again
    for (double &band : data.bands)
        band = std::round(band * 100) / 100;
    return data;
}

} // namespace followup

namespace {

// Long company names are cut to 31 characters plus an ellipsis, 32 in all, so the category axis
// does not take over the chart's width.
QString shortName(const QString &name)
{
    constexpr int most = 32;
    return name.size() > most ? name.left(most - 1) + QChar(u'…') : name;
}

// Money in the unit that keeps the axis readable.
struct Unit
{
    double size;
    QString title;
};

// Picks the scale from the largest bar: 2,500,000 is at least 1e4 but below 1e7, so it is shown in
// thousands as 2500; 12,000,000 is shown as 12 in millions.
Unit unitFor(double largest)
{
    if (largest >= 1e7)
        return {1e6, QStringLiteral("Valor pendente (R$ milhões)")};
    if (largest >= 1e4)
        return {1e3, QStringLiteral("Valor pendente (R$ mil)")};
    return {1, QStringLiteral("Valor pendente (R$)")};
}

QChartView *chartView(QChart *chart, const QString &name, QWidget *parent)
{
    chart->legend()->hide();
    // numbers as the buyer writes them: 1.234,5
    chart->setLocalizeNumbers(true);
    chart->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    chart->setAnimationOptions(QChart::NoAnimation);
    auto *view = new QChartView(chart, parent);
    view->setObjectName(name);
    view->setRenderHint(QPainter::Antialiasing);
    return view;
}

QValueAxis *moneyAxis(double largest, const Unit &unit)
{
    auto *axis = new QValueAxis;
    // The 15% headroom leaves room for the labels past the longest bar; with no positive value the
    // range falls back to 0..1 so the axis still has a span.
    axis->setRange(0, largest > 0 ? largest / unit.size * 1.15 : 1);
    axis->setLabelFormat(QStringLiteral("%.0f"));
    axis->setTitleText(unit.title);
    return axis;
}

void labelBars(QAbstractBarSeries *series, QAbstractBarSeries::LabelsPosition position)
{
    series->setLabelsVisible(true);
    series->setLabelsPosition(position);
    series->setLabelsPrecision(6);
    series->setLabelsFormat(QStringLiteral("@value"));
}

} // namespace

TF_Grafico_Follow_Up::TF_Grafico_Follow_Up(const followup::OwedChartData &data, QWidget *parent)
    : QDialog(parent), m_data(data)
{
    setObjectName(QStringLiteral("F_Grafico_Follow_Up"));
    setWindowTitle(QStringLiteral("Gráfico - Valor Pendente"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    // suppliers: the largest at the top
    auto *bySupplier = new QChart;
    bySupplier->setTitle(QStringLiteral("Valor pendente por fornecedor"));
    auto *supplierSet = new QBarSet(QStringLiteral("Valor pendente"));
    supplierSet->setObjectName(QStringLiteral("bsFornecedores"));
    QStringList names;
    // the axis fits the suppliers named: "Outros" (often the most, together) runs off its end
    // with its value written on it
    double largest = 0;
    // Only named suppliers size the axis. The single-bar case covers data whose only bar is
    // "Outros" (largest of 0), which would otherwise leave that bar against an axis of 0..1.
    for (const auto &bar : m_data.suppliers)
        if (bar.supplier || m_data.suppliers.size() == 1)
            largest = std::max(largest, bar.value);
    const Unit unit = unitFor(largest);
    // Reverse order feeds the last entry first, and a horizontal bar series draws its first
    // category at the bottom: "Outros" ends at the bottom and the largest supplier at the top.
    for (auto it = m_data.suppliers.crbegin(); it != m_data.suppliers.crend(); ++it) {
        *supplierSet << std::round(it->value / unit.size * 10) / 10;
        names << (it->supplier
                      ? QStringLiteral("%1 - %2").arg(it->supplier).arg(shortName(it->label))
                      : it->label);
    }
    auto *supplierSeries = new QHorizontalBarSeries;
    supplierSeries->append(supplierSet);
    labelBars(supplierSeries, QAbstractBarSeries::LabelsInsideBase);
    bySupplier->addSeries(supplierSeries);
    auto *supplierAxis = new QBarCategoryAxis;
    supplierAxis->append(names);
    bySupplier->addAxis(supplierAxis, Qt::AlignLeft);
    supplierSeries->attachAxis(supplierAxis);
    QValueAxis *supplierValues = moneyAxis(largest, unit);
    bySupplier->addAxis(supplierValues, Qt::AlignBottom);
    supplierSeries->attachAxis(supplierValues);
    chtFornecedores = chartView(bySupplier, QStringLiteral("chtFornecedores"), this);
    chtFornecedores->setToolTip(QStringLiteral("Clique na barra de um fornecedor para escolhê-lo"));

    // how late
    auto *byLateness = new QChart;
    byLateness->setTitle(QStringLiteral("Valor pendente por atraso"));
    auto *bandSet = new QBarSet(QStringLiteral("Valor pendente"));
    bandSet->setObjectName(QStringLiteral("bsAtraso"));
    bandSet->setLabelColor(Qt::black); // written above the bars, on white
    // The bands get their own unit, chosen from the largest of the four sums, independent of the
    // supplier chart's unit.
    const double latest = *std::max_element(m_data.bands.begin(), m_data.bands.end());
    const Unit bandUnit = unitFor(latest);
    for (double value : m_data.bands)
        *bandSet << std::round(value / bandUnit.size * 10) / 10;
    auto *bandSeries = new QBarSeries;
    bandSeries->append(bandSet);
    labelBars(bandSeries, QAbstractBarSeries::LabelsOutsideEnd);
    byLateness->addSeries(bandSeries);
    auto *bandAxis = new QBarCategoryAxis;
    bandAxis->append({QStringLiteral("A vencer"), QStringLiteral("1 a 7"), QStringLiteral("8 a 30"),
                      QStringLiteral("Mais de 30")});
    bandAxis->setTitleText(QStringLiteral("Dias de atraso"));
    byLateness->addAxis(bandAxis, Qt::AlignBottom);
    bandSeries->attachAxis(bandAxis);
    QValueAxis *bandValues = moneyAxis(latest, bandUnit);
    byLateness->addAxis(bandValues, Qt::AlignLeft);
    bandSeries->attachAxis(bandValues);
    chtAtraso = chartView(byLateness, QStringLiteral("chtAtraso"), this);

    B_SalvarPng = new QPushButton(QStringLiteral("&Salvar PNG"), this);
    B_SalvarPng->setObjectName(QStringLiteral("B_SalvarPng"));
    B_Fechar = new QPushButton(QStringLiteral("&Fechar"), this);
    B_Fechar->setObjectName(QStringLiteral("B_Fechar"));
    auto *charts = new QHBoxLayout;
    charts->addWidget(chtFornecedores, 4);
    charts->addWidget(chtAtraso, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(B_SalvarPng);
    buttons->addWidget(B_Fechar);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(charts, 1);
    layout->addLayout(buttons);

    // the categories run bottom to top: the bar's index counts from the last supplier
    connect(supplierSet, &QBarSet::clicked, this, [this](int index) {
        // With 16 bars, a click on index 0 (the bottom bar) gives at = 15, the "Outros" entry,
        // whose supplier 0 emits nothing.
        const qsizetype at = m_data.suppliers.size() - 1 - index;
        if (at >= 0 && at < m_data.suppliers.size() && m_data.suppliers[at].supplier)
            emit supplierChosen(m_data.suppliers[at].supplier);
    });
    connect(B_SalvarPng, &QPushButton::clicked, this, ui::guarded([this] { B_SalvarPngClick(); }));
    connect(B_Fechar, &QPushButton::clicked, this, &QDialog::accept);
    resize(1280, 640);
}

QImage TF_Grafico_Follow_Up::picture()
{
    // Both chart views have the dialog as parent, so grabbing the union of their rectangles takes
    // the two charts without the button row below them.
    QWidget *area = chtFornecedores->parentWidget();
    const QRect both = chtFornecedores->geometry().united(chtAtraso->geometry());
    return area->grab(both).toImage();
}

bool TF_Grafico_Follow_Up::savePng(const QString &path, QString *reason)
{
    report::ReplacingFile file(path);
    // Each step runs only if the one before it succeeded, so commit is reached only after the
    // whole image was written to the device.
    const bool saved = file.open() && picture().save(&file.device(), "PNG") && file.commit();
    if (!saved && reason)
        *reason = file.errorString().isEmpty() ? file.device().errorString() : file.errorString();
    return saved;
}

void TF_Grafico_Follow_Up::B_SalvarPngClick()
{
    const QString path =
        ui::askSavePath(this, QStringLiteral("png"), {QStringLiteral("Imagem PNG (*.png)")});
    // An empty path means the save dialog was cancelled.
    if (path.isEmpty())
        return;
    QString reason;
    if (!savePng(path, &reason))
        ui::messageBox(
            QStringLiteral("Não foi possível gravar o gráfico em %1: %2").arg(path, reason),
            ui::Icon::Error);
}

} // namespace korva
