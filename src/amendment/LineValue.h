#pragma once

// The value of an order's item line, in double precision without decimal rounding: the three
// discounts compound, IPI applies to the discounted price, and (outside grade purchasing) the
// increase applies to the price with IPI.
#include <QString>
#include <QVariant>
#include <cmath>

namespace korva {

struct LineTerms
{
    double quantity = 0;
    double unitPrice = 0;
    double discount = 0;      // DESCONTO_PERCENTUAL
    double promotional = 0;   // DESCONTO_PROMOCIONAL
    double otherDiscount = 0; // DESCONTO_OUTROS
    double ipi = 0;           // PERCENTUAL_IPI
    double increase = 0;      // ACRESCIMO_PERCENTUAL
};

inline double discountedPrice(const LineTerms &t)
{
    double u = t.unitPrice;
    u = u - u * t.discount / 100;
    u = u - u * t.promotional / 100;
    u = u - u * t.otherDiscount / 100;
    return u;
}

// the item window's formula
inline double lineValue(const LineTerms &t)
{
    double u = discountedPrice(t);
    u = u + u * t.ipi / 100;
    return t.quantity * (u + u * t.increase / 100);
}

// grade purchasing: no increase step
inline double gradeLineValue(const LineTerms &t)
{
    const double u = discountedPrice(t);
    return t.quantity * (u + u * t.ipi / 100);
}

// The order total: the stored items' total less six cascading discounts, plus freight.
inline double orderTotal(double itemsTotal, const QList<double> &discounts, double freight)
{
    double s = itemsTotal;
    for (double d : discounts)
        s = s - s * d / 100;
    return s + freight;
}

// Rounding of money to `places` decimals. The value is first taken at 15 significant digits,
// as its decimal text shows it, so a sum that is -0.005 on paper is not -0.004999... here.
inline double decimalValue(double value)
{
    return QString::number(value, 'g', 15).toDouble();
}

inline double roundHalfAway(double value, int places)
{
    const double scale = std::pow(10.0, places);
    return std::round(decimalValue(value * scale)) / scale;
}

// halves go to the even neighbour
inline double roundHalfEven(double value, int places)
{
    const double scale = std::pow(10.0, places);
    return std::nearbyint(decimalValue(value * scale)) / scale;
}

// Quantities, percentages and money compared as the database keeps them: both sides rounded
// once to the column's scale, so 1.1 + 2.2 is 3.3 and 21.999 is not 22.
inline bool sameAtScale(double a, double b, int places)
{
    return roundHalfAway(a, places) == roundHalfAway(b, places);
}

} // namespace korva
