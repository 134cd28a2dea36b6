#include "U_Grafico_Follow_Up.h"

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
#include <QSaveFile>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace korva {

namespace followup {

OwedChartData owedChartData(db::Query &principal, int largest)
{
    OwedChartData data;
    if (!principal.isActive())
        return data;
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
        for (size_t b = 0; b < bands.size(); ++b)
            data.bands[b] += principal.valueAt(row, bands[b]).toDouble();
        const double value = principal.valueAt(row, pending).toDouble();
        if (value > 0)
            owing.append({principal.valueAt(row, name).toString(),
                          principal.valueAt(row, code).toInt(), value});
    }
    std::stable_sort(owing.begin(), owing.end(),
                     [](const auto &a, const auto &b) { return a.value > b.value; });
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

QString shortName(const QString &name)
{
    constexpr int most = 32;
    return name.size() > most ? name.left(most - 1) + QChar(u'…') : name;
}

QChartView *chartView(QChart *chart, const QString &name, QWidget *parent)
{
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::NoAnimation);
    auto *view = new QChartView(chart, parent);
    view->setObjectName(name);
    view->setRenderHint(QPainter::Antialiasing);
    return view;
}

QValueAxis *moneyAxis(double largest)
{
    auto *axis = new QValueAxis;
    axis->setRange(0, largest > 0 ? largest * 1.05 : 1);
    axis->setLabelFormat(QStringLiteral("%.0f"));
    axis->setTitleText(QStringLiteral("Valor pendente (R$)"));
    return axis;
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
    double largest = 0;
    for (auto it = m_data.suppliers.crbegin(); it != m_data.suppliers.crend(); ++it) {
        *supplierSet << it->value;
        names << (it->supplier
                      ? QStringLiteral("%1 - %2").arg(it->supplier).arg(shortName(it->label))
                      : it->label);
        largest = std::max(largest, it->value);
    }
    auto *supplierSeries = new QHorizontalBarSeries;
    supplierSeries->append(supplierSet);
    supplierSeries->setLabelsVisible(true);
    supplierSeries->setLabelsPosition(QAbstractBarSeries::LabelsInsideEnd);
    supplierSeries->setLabelsFormat(QStringLiteral("@value"));
    bySupplier->addSeries(supplierSeries);
    auto *supplierAxis = new QBarCategoryAxis;
    supplierAxis->append(names);
    bySupplier->addAxis(supplierAxis, Qt::AlignLeft);
    supplierSeries->attachAxis(supplierAxis);
    QValueAxis *supplierValues = moneyAxis(largest);
    bySupplier->addAxis(supplierValues, Qt::AlignBottom);
    supplierSeries->attachAxis(supplierValues);
    chtFornecedores = chartView(bySupplier, QStringLiteral("chtFornecedores"), this);
    chtFornecedores->setToolTip(QStringLiteral("Clique na barra de um fornecedor para escolhê-lo"));

    // how late
    auto *byLateness = new QChart;
    byLateness->setTitle(QStringLiteral("Valor pendente por atraso"));
    auto *bandSet = new QBarSet(QStringLiteral("Valor pendente"));
    bandSet->setObjectName(QStringLiteral("bsAtraso"));
    for (double value : m_data.bands)
        *bandSet << value;
    auto *bandSeries = new QBarSeries;
    bandSeries->append(bandSet);
    bandSeries->setLabelsVisible(true);
    bandSeries->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    byLateness->addSeries(bandSeries);
    auto *bandAxis = new QBarCategoryAxis;
    bandAxis->append({QStringLiteral("A vencer"), QStringLiteral("1 a 7 dias"),
                      QStringLiteral("8 a 30 dias"), QStringLiteral("Mais de 30 dias")});
    byLateness->addAxis(bandAxis, Qt::AlignBottom);
    bandSeries->attachAxis(bandAxis);
    QValueAxis *bandValues = moneyAxis(*std::max_element(m_data.bands.begin(), m_data.bands.end()));
    byLateness->addAxis(bandValues, Qt::AlignLeft);
    bandSeries->attachAxis(bandValues);
    chtAtraso = chartView(byLateness, QStringLiteral("chtAtraso"), this);

    B_SalvarPng = new QPushButton(QStringLiteral("&Salvar PNG"), this);
    B_SalvarPng->setObjectName(QStringLiteral("B_SalvarPng"));
    B_Fechar = new QPushButton(QStringLiteral("&Fechar"), this);
    B_Fechar->setObjectName(QStringLiteral("B_Fechar"));
    auto *charts = new QHBoxLayout;
    charts->addWidget(chtFornecedores, 3);
    charts->addWidget(chtAtraso, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(B_SalvarPng);
    buttons->addWidget(B_Fechar);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(charts, 1);
    layout->addLayout(buttons);

    // the categories run bottom to top: the bar's index counts from the last supplier
    connect(supplierSet, &QBarSet::clicked, this, [this](int index) {
        const qsizetype at = m_data.suppliers.size() - 1 - index;
        if (at >= 0 && at < m_data.suppliers.size() && m_data.suppliers[at].supplier)
            emit supplierChosen(m_data.suppliers[at].supplier);
    });
    connect(B_SalvarPng, &QPushButton::clicked, this, ui::guarded([this] { B_SalvarPngClick(); }));
    connect(B_Fechar, &QPushButton::clicked, this, &QDialog::accept);
    resize(1200, 640);
}

QImage TF_Grafico_Follow_Up::picture()
{
    QWidget *area = chtFornecedores->parentWidget();
    const QRect both = chtFornecedores->geometry().united(chtAtraso->geometry());
    return area->grab(both).toImage();
}

bool TF_Grafico_Follow_Up::savePng(const QString &path, QString *reason)
{
    QSaveFile file(path);
    const bool saved =
        file.open(QIODevice::WriteOnly) && picture().save(&file, "PNG") && file.commit();
    if (!saved && reason)
        *reason = file.errorString();
    return saved;
}

void TF_Grafico_Follow_Up::B_SalvarPngClick()
{
    const QString path =
        ui::askSavePath(this, QStringLiteral("png"), {QStringLiteral("Imagem PNG (*.png)")});
    if (path.isEmpty())
        return;
    QString reason;
    if (!savePng(path, &reason))
        ui::messageBox(
            QStringLiteral("Não foi possível gravar o gráfico em %1: %2").arg(path, reason),
            ui::Icon::Error);
}

} // namespace korva
