#pragma once

// The page templates of the listings: A4 portrait, 10 mm margins, the company logo and the
// title in the page header, the product's name, the printing time and the page number in the
// page footer. The generation-5 template differs only in its layout and the footer line's name.
#include "platform/report/Report.h"

#include <QObject>

namespace korva {

class TF_Relatorio_Default : public QObject
{
    Q_OBJECT
public:
    explicit TF_Relatorio_Default(QObject *parent = nullptr) : TF_Relatorio_Default(parent, 1) {}

    report::Report QuickRep1;

    // an element of the report by its name (QRLabel1, QRImage1, ...); throws when there is none
    report::Element &element(const QString &name);
    // The listing engine's own preview, maximised and fitted to the window; prints and saves.
    void Preview(QWidget *parent);

    // The listing's positions are in units of 1/96 inch (a screen pixel), like a grid's widths.
    static constexpr double unitMm = 25.4 / 96;
    // the elements of the footer that a landscape page moves to the right
    QStringList footerRightItems() const;
    // the page grown from one printable width to another (mm): what stands at the right edge
    // moves with it, and the title and the lines across the page stretch to it
    void stretchToWidth(double from, double to);

protected:
    TF_Relatorio_Default(QObject *parent, int generation);
    int generation() const { return m_generation; }

private:
    QImage logo();
    int m_generation;
    bool m_logoLoaded = false;
    QImage m_logo;
};

class TF_Relatorio_Default5 : public TF_Relatorio_Default
{
    Q_OBJECT
public:
    explicit TF_Relatorio_Default5(QObject *parent = nullptr) : TF_Relatorio_Default(parent, 5) {}
};

} // namespace korva
