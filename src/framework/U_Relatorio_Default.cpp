/*
 * Builds the default listing template in code: a page header with the logo, the title and a rule,
 * and a page footer with a rule, the product name, the printing time and the page number. The
 * generation passed by the constructor only changes sizes, positions and the rules' names. The
 * logo comes from a callback that the report calls while printing, and is loaded from
 * frameworkServices once. stretchToWidth widens the finished template for a wider page, moving the
 * right-hand footer items and stretching the title and the full-width rules.
 */
#include "U_Relatorio_Default.h"

#include "FrameworkServices.h"

#include "platform/report/Build.h"
#include "platform/report/PreviewDialog.h"

#include <stdexcept>

namespace korva {

TF_Relatorio_Default::TF_Relatorio_Default(QObject *parent, int generation)
    : QObject(parent), m_generation(generation)
{
    setObjectName(generation == 5 ? QStringLiteral("F_Relatorio_Default5")
                                  : QStringLiteral("F_Relatorio_Default"));
    using namespace report;
    QuickRep1.name = QStringLiteral("QuickRep1");
    QuickRep1.orientation = QPageLayout::Portrait;
    QuickRep1.margins = QMarginsF(10, 10, 10, 10);
    // A4 is 210 mm wide; minus the two 10 mm margins that leaves the 190 mm the positions below
    // are measured against.
    const double width = QuickRep1.printableWidth(); // 190 mm
    const bool five = generation == 5;

    report::Band &header = QuickRep1.pageHeader;
    header.name = QStringLiteral("PageHeaderBand1");
    header.height = five ? 18 : 17;
    report::Element image;
    image.kind = report::Element::Kind::Image;
    image.name = QStringLiteral("QRImage1");
    image.rect = five ? QRectF(0, 0, 36, 15) : QRectF(0, 0, 32, 14);
    // The image is asked for only when the report draws it, so a template built but never printed
    // never loads the logo.
    image.image = [this] { return logo(); };
    header.elements << image;
    report::Element title =
        label(QStringLiteral("Título do Relatório"), QRectF(40, five ? 6 : 4, width - 40, 8),
              font(14, five), report::Align::Right, QStringLiteral("QRLabel1"));
    // The rule sits 1.5 mm above the header's bottom: at 16.5 mm for generation 5 (height 18) and
    // at 15.5 mm otherwise (height 17).
    header.elements << title
                    << hline(0, header.height - 1.5, width, 0.3,
                             five ? QStringLiteral("ShapeCabecalho") : QStringLiteral("QRShape1"));

    report::Band &footer = QuickRep1.pageFooter;
    footer.name = QStringLiteral("PageFooterBand1");
    footer.height = 7;
    // the product at the left; "Emissão:" and the time, then "Página:" and the number at the
    // right edge
    footer.elements << hline(0, 0.5, width, 0.3,
                             five ? QStringLiteral("ShapeRodape") : QStringLiteral("QRShape2"))
                    << label(productName(), QRectF(0, 1.5, 90, 5), font(10), report::Align::Left,
                             QStringLiteral("QRLabel2"))
                    << label(QStringLiteral("Emissão:"),
                             QRectF(width - (five ? 96 : 92), 1.5, 17, 5), font(9),
                             report::Align::Left, QStringLiteral("QRLabel3"))
                    << printedAt(QRectF(width - (five ? 79 : 75), 1.5, 34, 5), font(9),
                                 QStringLiteral("dd/MM/yyyy HH:mm:ss"),
                                 QStringLiteral("QRSysData1"))
                    << label(QStringLiteral("Página:"), QRectF(width - 36, 1.5, 15, 5), font(9),
                             report::Align::Left, QStringLiteral("QRLabel4"))
                    << pageNumber(QRectF(width - 20, 1.5, 20, 5), font(9), report::Align::Right,
                                  QStringLiteral("QRSysData2"));
}

QStringList TF_Relatorio_Default::footerRightItems() const
{
    // These names must match those given in the constructor, since element throws for a name it
    // cannot find.
    return {QStringLiteral("QRLabel3"), QStringLiteral("QRSysData1"), QStringLiteral("QRLabel4"),
            QStringLiteral("QRSysData2")};
}

void TF_Relatorio_Default::stretchToWidth(double from, double to)
{
    // Going from 190 mm to a landscape A4's 277 mm gives a gain of 87: the page number moves from
    // 170–190 to 257–277, and the title and any rule ending within 0.5 mm of 190 are stretched to
    // end at 277.
    const double gain = to - from;
    for (const QString &name : footerRightItems())
        element(name).rect.translate(gain, 0);
    for (report::Band *band : {&QuickRep1.pageHeader, &QuickRep1.pageFooter})
        for (report::Element &e : band->elements)
            if (e.name == QStringLiteral("QRLabel1") ||
                (e.kind == report::Element::Kind::Line && qAbs(e.rect.right() - from) < 0.5))
                e.rect.setRight(e.rect.right() + gain);
}

report::Element &TF_Relatorio_Default::element(const QString &name)
{
    report::Element *e = QuickRep1.element(name);
    // A missing name is a programming error and throws std::logic_error; logo depends on this too,
    // so renaming QRImage1 breaks the header's image.
    if (!e)
        throw std::logic_error("no report element " + name.toStdString());
    return *e;
}

QImage TF_Relatorio_Default::logo()
{
    // loaded once per report, when it first prints; a failure leaves the header without it
    if (!m_logoLoaded && element(QStringLiteral("QRImage1")).visible) {
        m_logoLoaded = true;
        // Without a companyLogo service m_logo stays empty and the header prints without a logo.
        if (frameworkServices().companyLogo)
            m_logo = frameworkServices().companyLogo();
    }
    return m_logo;
}

void TF_Relatorio_Default::Preview(QWidget *parent)
{
    // The dialog lives on the stack and exec blocks until it closes, so QuickRep1 stays in use
    // only for that time.
    report::PreviewDialog preview(QuickRep1, parent);
    preview.exec();
}

} // namespace korva
