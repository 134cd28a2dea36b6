#pragma once

// The one drawing of a laid-out page, used by the preview, the PDF writer and the printer: the
// page's millimetres become the device's pixels through its resolution.
#include "Layout.h"

class QPainter;

namespace korva::report {

// Draws the page with its top-left corner at the painter's origin.
void paint(const Page &page, QPainter &painter);

// The page as a picture of `dotsPerMm` pixels per millimetre on white paper.
QImage render(const Page &page, double dotsPerMm);

} // namespace korva::report
