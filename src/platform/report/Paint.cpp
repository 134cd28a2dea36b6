/*
 * Draws a laid-out page's primitives (text lines, lines, boxes, images and check boxes) with a
 * QPainter, turning millimetres into device pixels through the device's horizontal logical
 * resolution. The same paint() serves any device, and render() uses it to produce a white picture
 * of a page at a chosen resolution. The painter's state is saved on entry and restored on exit, so
 * a caller's pen, brush, font and clip are unchanged afterwards.
 */
#include "Paint.h"

#include <QPaintDevice>
#include <QPainter>

namespace korva::report {

namespace {

// Left is the fallback for any alignment other than Center and Right.
Qt::Alignment qtAlign(Align align)
{
    switch (align) {
    case Align::Center:
        return Qt::AlignHCenter;
    case Align::Right:
        return Qt::AlignRight;
    default:
        return Qt::AlignLeft;
    }
}

// An invalid (unset) colour means black, the default that Element's colour promises.
QColor orBlack(const QColor &color)
{
    return color.isValid() ? color : QColor(Qt::black);
}

} // namespace

void paint(const Page &page, QPainter &painter)
{
    // Pixels per millimetre. At 96 dpi this is about 3.78, so a 10 mm wide rect becomes about 37.8
    // px wide.
    const double dpm = painter.device()->logicalDpiX() / 25.4;
    const auto px = [dpm](const QRectF &mm) {
        return QRectF(mm.x() * dpm, mm.y() * dpm, mm.width() * dpm, mm.height() * dpm);
    };
    painter.save();
    // most texts of a page share a few fonts: switch only when it changes
    const QFont *current = nullptr;
    // The font is set only when qfont returns a different object from the last one set.
    const auto setFont = [&](const Font &font) {
        const QFont &f = qfont(font);
        if (&f != current) {
            painter.setFont(f);
            current = &f;
        }
    };
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const Primitive &p : page.items) {
        const QRectF r = px(p.rect);
        switch (p.kind) {
        case Primitive::Kind::Text: {
            setFont(p.font);
            painter.setPen(orBlack(p.color));
            // Each line of the text gets its own band of this height. Line i starts i steps below
            // the rect's top, so the third line (i = 2) sits two steps down.
            const double step = lineHeight(p.font) * dpm;
            if (p.clip) {
                // The clip is set inside its own save/restore, so it holds for this text only and
                // later primitives are not cut by it.
                painter.save();
                painter.setClipRect(r, Qt::IntersectClip);
            }
            for (int i = 0; i < p.lines.size(); ++i) {
                const QRectF line(r.left(), r.top() + i * step, r.width(), step);
                // TextDontClip lets a line run past its band. Only the clip above cuts it.
                painter.drawText(line, qtAlign(p.align) | Qt::AlignTop | Qt::TextDontClip,
                                 p.lines[i]);
            }
            if (p.clip)
                painter.restore();
            break;
        }
        case Primitive::Kind::Line:
            // Thin lines are kept at least one pixel wide. At 3.78 px/mm, the default 0.2 mm gives
            // 0.756 px, which is drawn as 1.
            painter.setPen(QPen(orBlack(p.color), std::max(p.lineWidth * dpm, 1.0)));
            painter.drawLine(r.topLeft(), r.bottomRight());
            break;
        case Primitive::Kind::Box:
            // A box with no valid colour or no line width gets no frame, and one with no valid
            // fill is left unfilled.
            painter.setPen(p.color.isValid() && p.lineWidth > 0
                               ? QPen(p.color, std::max(p.lineWidth * dpm, 1.0))
                               : QPen(Qt::NoPen));
            painter.setBrush(p.fill.isValid() ? QBrush(p.fill) : QBrush(Qt::NoBrush));
            painter.drawRect(r);
            // The brush is reset so that later shapes are not filled with this box's colour.
            painter.setBrush(Qt::NoBrush);
            break;
        case Primitive::Kind::Image:
            painter.drawImage(r, p.image);
            break;
        case Primitive::Kind::CheckBox: {
            // a square as high as the caption's letters, ticked or empty, then the caption
            const double side = std::min(r.height(), lineHeight(p.font) * dpm * 0.8);
            const QRectF box(r.left(), r.top() + (r.height() - side) / 2, side, side);
            painter.setPen(QPen(orBlack(p.color), std::max(0.2 * dpm, 1.0)));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(box);
            if (p.checked) {
                // The tick is a two-stroke polyline whose points are fractions of the side, so it
                // scales with the box.
                const QPointF a(box.left() + side * 0.2, box.top() + side * 0.55);
                const QPointF b(box.left() + side * 0.42, box.bottom() - side * 0.2);
                const QPointF c(box.right() - side * 0.15, box.top() + side * 0.2);
                painter.drawPolyline(QList<QPointF>{a, b, c});
            }
            setFont(p.font);
            // The caption starts half a side to the right of the box. Its width is clamped at zero
            // when the rect is narrower than that.
            const QRectF caption(box.right() + side * 0.5, r.top(),
                                 std::max(r.right() - box.right() - side * 0.5, 0.0), r.height());
            painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                             p.lines.value(0));
            break;
        }
        }
    }
    painter.restore();
}

QImage render(const Page &page, double dotsPerMm)
{
    // Each side is rounded to whole pixels and is at least 1, so an empty page still gives a valid
    // image.
    QImage image(qMax(1, qRound(page.size.width() * dotsPerMm)),
                 qMax(1, qRound(page.size.height() * dotsPerMm)), QImage::Format_RGB32);
    // The resolution is stored on the image so that paint(), which reads the device's dpi, works
    // at about the same scale. For example, 4 dots/mm is 4000 per metre, about 102 dpi, so paint
    // uses about 4 px/mm.
    const int dpm = qRound(dotsPerMm * 1000);
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    image.fill(Qt::white);
    QPainter painter(&image);
    paint(page, painter);
    return image;
}

} // namespace korva::report
