#pragma once

// Shorthands for writing report definitions: one call per printable thing.
#include "Report.h"

namespace korva::report {

inline Font font(double pointSize, bool bold = false, bool italic = false)
{
    Font f;
    f.pointSize = pointSize;
    f.bold = bold;
    f.italic = italic;
    return f;
}

inline Element label(const QString &text, const QRectF &rect, const Font &font,
                     Align align = Align::Left, const QString &name = QString())
{
    Element e;
    e.kind = Element::Kind::Label;
    e.name = name;
    e.text = text;
    e.rect = rect;
    e.font = font;
    e.align = align;
    return e;
}

// A field of the current row, cut at its box unless it wraps.
inline Element field(const QString &fieldName, const QRectF &rect, const Font &font,
                     Align align = Align::Left, const QString &format = QString())
{
    Element e;
    e.kind = Element::Kind::Field;
    e.field = fieldName;
    e.rect = rect;
    e.font = font;
    e.align = align;
    e.format = format;
    e.clip = true;
    return e;
}

// A horizontal line `width` long at height y.
inline Element hline(double x, double y, double width, double thickness = 0.2,
                     const QString &name = QString())
{
    Element e;
    e.kind = Element::Kind::Line;
    e.name = name;
    e.rect = QRectF(x, y, width, 0);
    e.lineWidth = thickness;
    return e;
}

inline Element box(const QRectF &rect, const QColor &fill)
{
    Element e;
    e.kind = Element::Kind::Box;
    e.rect = rect;
    e.fill = fill;
    return e;
}

inline Element pageNumber(const QRectF &rect, const Font &font, Align align = Align::Right,
                          const QString &name = QString())
{
    Element e;
    e.kind = Element::Kind::PageNumber;
    e.name = name;
    e.rect = rect;
    e.font = font;
    e.align = align;
    return e;
}

// The printing date and time in a QDateTime format.
inline Element printedAt(const QRectF &rect, const Font &font, const QString &format,
                         const QString &name = QString())
{
    Element e;
    e.kind = Element::Kind::PrintedAt;
    e.name = name;
    e.rect = rect;
    e.font = font;
    e.format = format;
    return e;
}

} // namespace korva::report
