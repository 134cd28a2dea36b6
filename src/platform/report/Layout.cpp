/*
 * Turns a Report definition into pages of positioned Primitives, one page per call of nextPage.
 * Bands waiting to print are Instances in the pending queue of State: refill adds the bands of the
 * main report's next row (group footers, headers, detail) and at the end its closing footers and
 * summary, while feedSubReports puts a sub-report's whole band sequence in front of the queue
 * after the band that holds it. place turns an Instance, or its part between two heights, into
 * Primitives, with text measured at 1200 dpi through one cached FontEntry per font. Sums, counts,
 * page number and pending bands live in State, which can be saved and restored to lay out a page
 * again.
 */
#include "Layout.h"

#include "platform/db/Query.h"
#include "platform/format/Format.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPageSize>

#include <array>
#include <deque>

namespace korva::report {

namespace {

constexpr double measureDpi = 1200.0; // the PDF writer's and a good printer's resolution
constexpr double epsilon = 0.01;      // mm

const QImage &measureDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        // 1200 dpi in dots per metre: 1200 / 0.0254 is about 47244.09, rounded to 47244; metrics
        // taken against this image come in 1200-dpi pixels.
        const int dpm = int(measureDpi / 0.0254 + 0.5);
        image.setDotsPerMeterX(dpm);
        image.setDotsPerMeterY(dpm);
        return image;
    }();
    return device;
}

double toMm(double px);

// Fonts and their metrics are asked for by every text of every band: each font is made once.
struct FontEntry
{
    Font font;
    QFont qfont;
    QFontMetricsF metrics;
    double lineHeight; // mm
    // the advances of the Latin-1 letters (device pixels; negative until asked for)
    mutable std::array<double, 256> advances;
};

bool sameFont(const Font &a, const Font &b)
{
    return a.pointSize == b.pointSize && a.bold == b.bold && a.italic == b.italic &&
           a.family == b.family;
}

const FontEntry &entryOf(const Font &font)
{
    static std::deque<FontEntry> entries; // addresses stay put as it grows
    static const FontEntry *last = nullptr;
    // Consecutive texts mostly share a font, so the entry found last is tried before the search;
    // the entries are static and shared by every Layout.
    if (last && sameFont(last->font, font))
        return *last;
    for (const FontEntry &e : entries)
        if (sameFont(e.font, font))
            return *(last = &e);
    QFont f(font.family);
    f.setPointSizeF(font.pointSize);
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setHintingPreference(QFont::PreferNoHinting); // the same widths on every device
    const QFontMetricsF metrics(f, &measureDevice());
    // lineHeight is the font's line spacing converted from 1200-dpi pixels to millimetres.
    entries.push_back({font, f, metrics, toMm(metrics.lineSpacing()), {}});
    entries.back().advances.fill(-1);
    return *(last = &entries.back());
}

const QFontMetricsF &metricsOf(const Font &font)
{
    return entryOf(font).metrics;
}

double toMm(double px)
{
    // For example 1200 px is 25.4 mm.
    return px * 25.4 / measureDpi;
}

bool isText(Element::Kind kind)
{
    switch (kind) {
    case Element::Kind::Label:
    case Element::Kind::Field:
    case Element::Kind::Expression:
    case Element::Kind::Sum:
    case Element::Kind::Count:
    case Element::Kind::PageNumber:
    case Element::Kind::PrintedAt:
        return true;
    default:
        return false;
    }
}

} // namespace

const QFont &qfont(const Font &font)
{
    return entryOf(font).qfont;
}

QList<Band *> Report::bands()
{
    // The order decides which band or element a name lookup finds first: the fixed bands, then
    // each group's header and footer; sub-reports are not searched.
    QList<Band *> out{&title, &pageHeader, &columnHeader, &detail, &summary, &pageFooter};
    for (Group &g : groups)
        out << &g.header << &g.footer;
    return out;
}

Element *Report::element(const QString &name)
{
    for (Band *band : bands())
        for (Element &e : band->elements)
            if (e.name == name)
                return &e;
    return nullptr;
}

Band *Report::band(const QString &name)
{
    for (Band *band : bands())
        if (band->name == name)
            return band;
    return nullptr;
}

QSizeF Report::pageSize() const
{
    const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
    // A4 in millimetres, width and height swapped for landscape.
    return orientation == QPageLayout::Portrait ? a4 : a4.transposed();
}

double Report::printableWidth() const
{
    return pageSize().width() - margins.left() - margins.right();
}

double Report::printableHeight() const
{
    return pageSize().height() - margins.top() - margins.bottom();
}

QStringList Page::texts() const
{
    QStringList out;
    // A check box gives its caption; a wrapped text gives its lines joined with newlines.
    for (const Primitive &p : items)
        if (p.kind == Primitive::Kind::Text || p.kind == Primitive::Kind::CheckBox)
            out << p.lines.join(u'\n');
    return out;
}

double lineHeight(const Font &font)
{
    return entryOf(font).lineHeight;
}

double textWidth(const QString &text, const Font &font)
{
    return toMm(metricsOf(font).horizontalAdvance(text));
}

namespace {

// Whether a line of text fits a width: short texts are settled by the widest letter of the
// font, without shaping them.
bool fits(const QString &text, const Font &font, double width)
{
    // the letters' own advances added up settle most texts without shaping them; a text near
    // the limit (where kerning could tip it) or with other letters is measured
    const FontEntry &entry = entryOf(font);
    // The width in the same 1200-dpi pixels as the advances: 20 mm gives about 944.9 px.
    const double limit = width * measureDpi / 25.4;
    double sum = 0;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u > 255) {
            // A letter beyond Latin-1 has no cached advance: setting sum to limit fails the quick
            // test and sends the text to full measurement.
            sum = limit;
            break;
        }
        double &advance = entry.advances[u];
        if (advance < 0)
            advance = entry.metrics.horizontalAdvance(c);
        sum += advance;
    }
    // A sum up to 95% of the limit is taken as fitting, above that the shaped width decides; with
    // 20 mm, a sum of 900 px is over 897.6 and so the text is measured whole.
    return sum <= limit * 0.95 || entry.metrics.horizontalAdvance(text) <= limit;
}

// A number as the report prints it (digits, separators, sign, per cent, currency): never cut,
// since a cut number reads as another number.
bool numberText(const QString &text)
{
    bool digit = false;
    for (const QChar c : text) {
        // At least one digit and only the listed characters, space included: "R$ 1.234,56" counts,
        // "12 kg" does not.
        if (c.isDigit())
            digit = true;
        else if (!QStringLiteral(".,-+()% R$").contains(c))
            return false;
    }
    return digit;
}

// A single-line text keeps to its line: line breaks of its value read as blanks.
QString oneLine(QString text)
{
    // CRLF is replaced first so that the pair gives one blank, not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    return text;
}

} // namespace

QStringList wrapText(const QString &text, const Font &font, double width)
{
    const QFontMetricsF &metrics = metricsOf(font);
    const double limit = width * measureDpi / 25.4;
    if (!text.contains(u'\n') && metrics.horizontalAdvance(text) <= limit)
        return QStringList{text}; // most texts fit their box: measured once
    QStringList lines;
    // Each newline starts a paragraph, so an empty paragraph gives an empty line; a word that does
    // not fit after the line starts a new one, and an empty line takes any word.
    for (const QString &paragraph : text.split(u'\n')) {
        QString line;
        for (const QString &word : paragraph.split(u' ')) {
            const QString candidate = line.isEmpty() ? word : line + u' ' + word;
            if (metrics.horizontalAdvance(candidate) <= limit || line.isEmpty()) {
                line = candidate;
            } else {
                lines << line;
                line = word;
            }
            // a word wider than the whole width is cut where it fills the line: the letters'
            // advances added up find the place in one pass, the piece is measured once
            while (line.size() > 1 && metrics.horizontalAdvance(line) > limit) {
                qsizetype fit = 0;
                // fit stops at the first letter that overflows, which is the count of letters that
                // fit; at least one is kept so the loop always moves on.
                for (double sum = 0; fit < line.size(); ++fit) {
                    sum += metrics.horizontalAdvance(line.at(fit));
                    if (sum > limit)
                        break;
                }
                fit = std::max<qsizetype>(fit, 1);
                while (fit > 1 && metrics.horizontalAdvance(line.left(fit)) > limit)
                    --fit; // kerning may add a little: rarely more than a letter
                lines << line.left(fit);
                // The rest of the word stays as the current line, so the next word can join it.
                line = line.mid(fit);
            }
        }
        lines << line;
    }
    return lines;
}

// ---- Layout ----------------------------------------------------------------------------------

Layout::Layout(Report &report, const QDateTime &printedAt)
    : m_report(report), m_printedAt(printedAt)
{
    // beforePrint runs once per Layout, before the accumulators are collected.
    if (report.beforePrint)
        report.beforePrint();
    collectAccumulators(report);
    // One sum and one count per accumulator, at the same index as in m_accumulators.
    m_state.sums.fill(0, m_accumulators.size());
    m_state.counts.fill(0, m_accumulators.size());
}

Layout::State Layout::state() const
{
    return m_state;
}

void Layout::restore(const State &state)
{
    m_state = state;
    // a sub-report in the middle of its rows reads them again
    QSet<const Element *> fed;
    // Each feeder is called once, with the parent row of the first pending instance it fed.
    for (const Instance &i : std::as_const(m_state.pending))
        if (i.feeder && i.feeder->feedSubReport && !fed.contains(i.feeder)) {
            fed.insert(i.feeder);
            i.feeder->feedSubReport(i.feederRow);
        }
}

void Layout::collectAccumulators(Report &report)
{
    QList<const Band *> bands{&report.title,  &report.pageHeader, &report.columnHeader,
                              &report.detail, &report.summary,    &report.pageFooter};
    for (const Group &g : std::as_const(report.groups))
        bands << &g.header << &g.footer;
    for (const Band *band : bands) {
        for (const Element &e : band->elements) {
            if (e.kind == Element::Kind::Sum || e.kind == Element::Kind::Count) {
                const db::Field *f =
                    report.data && !e.field.isEmpty() ? report.data->findField(e.field) : nullptr;
                // Elements are kept by address, so the reports' element lists must not change
                // while the Layout lives; with no data, no field or an unknown one the index is -1
                // and only counts grow.
                m_accumulators.append({&e, &report, f ? f->index() : -1, e.scope});
            }
            if (e.kind == Element::Kind::SubReport && e.subReport)
                collectAccumulators(*e.subReport);
        }
    }
}

bool Layout::sameValue(Report &report, const QString &field, int a, int b) const
{
    const db::Field *f = report.data ? report.data->findField(field) : nullptr;
    // Without data or the field the rows never differ, so a group on such a field never breaks.
    if (!f)
        return true;
    return report.data->valueAt(a, f->index()) == report.data->valueAt(b, f->index());
}

int Layout::breakLevel(Report &report, int row) const
{
    // The outermost group whose field changed: with groups on state then city and only the city
    // changed this gives 1; no change gives groups.size().
    for (int g = 0; g < report.groups.size(); ++g)
        if (!sameValue(report, report.groups[g].field, row, row - 1))
            return g;
    return int(report.groups.size());
}

void Layout::pushRow(Report &report, int row, double x, std::deque<Instance> &into,
                     const Element *feeder, int feederRow)
{
    const int groups = int(report.groups.size());
    // The first row opens every group.
    const int level = row <= 0 ? 0 : breakLevel(report, row);
    // Footers of the closed groups go innermost first and read the previous row; headers of the
    // opened groups go outermost first and carry their group index, which place uses to reset that
    // group's totals.
    if (row > 0)
        for (int g = groups - 1; g >= level; --g)
            into.push_back(
                {&report.groups[g].footer, row - 1, -1, false, x, &report, feeder, feederRow});
    if (row >= 0)
        for (int g = level; g < groups; ++g)
            into.push_back(
                {&report.groups[g].header, row, g, false, x, &report, feeder, feederRow});
    // With no data (row -1) only the detail is pushed.
    into.push_back({&report.detail, row, -1, true, x, &report, feeder, feederRow});
}

bool Layout::refill()
{
    if (m_state.rowsDone)
        return false;
    Report &r = m_report;
    // A report without data prints its detail once, with row -1.
    const int rows = r.data ? r.data->recordCount() : 1;
    if (m_state.nextRow < rows) {
        pushRow(r, r.data ? m_state.nextRow : -1, 0, m_state.pending);
        ++m_state.nextRow;
        return true;
    }
    // After the last row come the footers of every group, innermost first, then the summary, and
    // the next call returns false: 3 rows take three calls with rows and a fourth with the end
    // bands.
    if (r.data && rows > 0)
        for (int g = int(r.groups.size()) - 1; g >= 0; --g)
            m_state.pending.push_back({&r.groups[g].footer, rows - 1, -1, false, 0, &r});
    m_state.pending.push_back({&r.summary, rows > 0 ? rows - 1 : -1, -1, false, 0, &r});
    m_state.rowsDone = true;
    return true;
}

QString Layout::elementText(const Element &e, Report &report, int row, bool &blank) const
{
    blank = false;
    switch (e.kind) {
    case Element::Kind::Label:
        return e.text;
    case Element::Kind::Field: {
        const db::Field *f = report.data ? report.data->findField(e.field) : nullptr;
        if (!f || row < 0)
            return QString();
        const QVariant value = report.data->valueAt(row, f->index());
        // A repeated value is blanked only when the last detail placed was this report's previous
        // row and no group changed at this row; it depends on what place has done, so heights with
        // such fields are not cached.
        if (e.suppressRepeated && row > 0 && m_state.lastDetailReport == &report &&
            m_state.lastDetailRow == row - 1 && breakLevel(report, row) == report.groups.size() &&
            value == report.data->valueAt(row - 1, f->index())) {
            blank = true;
            return QString();
        }
        // The element's format wins over the field's display format.
        return format::displayText(value, e.format.isEmpty() ? f->displayFormat() : e.format);
    }
    case Element::Kind::Expression:
        return e.compute ? e.compute(row) : QString();
    case Element::Kind::Sum:
    case Element::Kind::Count:
        // The total is found by the element's address among the accumulators.
        for (int i = 0; i < m_accumulators.size(); ++i)
            if (m_accumulators[i].element == &e)
                return e.kind == Element::Kind::Sum
                           ? format::formatFloat(e.format, m_state.sums[i])
                           : format::formatFloat(e.format, double(m_state.counts[i]));
        return QString();
    case Element::Kind::PageNumber:
        return QString::number(m_state.pageNumber);
    case Element::Kind::PrintedAt:
        return m_printedAt.toString(e.format.isEmpty() ? QStringLiteral("dd/MM/yyyy HH:mm")
                                                       : e.format);
    default:
        return QString();
    }
}

double Layout::bandHeight(const Band &band, Report &report, int row) const
{
    // A hidden band, or one whose printIf refuses the row, takes no room.
    if (!band.visible || (band.printIf && !band.printIf(row)))
        return 0;
    // a band's height depends on its row alone when only fields, labels and expressions wrap:
    // such heights are kept for the page (keeping groups together asks for them again)
    bool wraps = false;
    bool byRow = true;
    for (const Element &e : band.elements) {
        if (!e.visible || !e.wordWrap || !isText(e.kind))
            continue;
        wraps = true;
        // Sums, counts, page numbers and printing times depend on the state, so a band wrapping
        // one of them is measured every time.
        byRow = byRow && !e.suppressRepeated &&
                (e.kind == Element::Kind::Field || e.kind == Element::Kind::Label ||
                 e.kind == Element::Kind::Expression);
    }
    if (!wraps)
        return band.height;
    const auto key = qMakePair(&band, row);
    if (byRow)
        if (auto it = m_heights.constFind(key); it != m_heights.cend())
            return it.value();
    double height = band.height;
    for (const Element &e : band.elements) {
        if (!e.visible || !e.wordWrap || !isText(e.kind))
            continue;
        bool blank = false;
        const QString text = elementText(e, report, row, blank);
        const double needed =
            e.rect.top() + wrapText(text, e.font, e.rect.width()).size() * lineHeight(e.font);
        height = std::max(height, needed);
    }
    if (byRow)
        m_heights.insert(key, height);
    return height;
}

double Layout::groupHeight(Report &report, int group, int startRow, double limit) const
{
    const int groups = int(report.groups.size());
    // No data means no rows here, so only the header and the closing footers are counted.
    const int rows = report.data ? report.data->recordCount() : 0;
    double h = bandHeight(report.groups[group].header, report, startRow);
    int r = startRow;
    for (; r < rows; ++r) {
        if (r > startRow) {
            const int level = breakLevel(report, r);
            // A break at this group or an outer one ends it; breaks inside it add the inner
            // footers and headers as pushRow would push them.
            if (level <= group)
                break; // the group has ended
            for (int g = groups - 1; g >= level; --g)
                h += bandHeight(report.groups[g].footer, report, r - 1);
            for (int g = level; g < groups; ++g)
                h += bandHeight(report.groups[g].header, report, r);
        } else {
            for (int g = group + 1; g < groups; ++g)
                h += bandHeight(report.groups[g].header, report, r);
        }
        h += bandHeight(report.detail, report, r);
        // The sum can stop once it passes limit, since the caller only compares it with a page.
        if (h > limit)
            return h; // it does not fit a page anyway
    }
    for (int g = groups - 1; g >= group; --g)
        h += bandHeight(report.groups[g].footer, report, std::max(r - 1, startRow));
    return h;
}

QImage Layout::imageOf(const Element &element)
{
    auto it = m_images.find(&element);
    if (it == m_images.end())
        it = m_images.insert(&element, element.image ? element.image() : QImage());
    return it.value();
}

void Layout::accumulate(Report &report, int row)
{
    for (int i = 0; i < m_accumulators.size(); ++i) {
        const Accumulator &a = m_accumulators[i];
        if (a.report != &report)
            continue;
        // Every detail placed counts once; the sum reads the row's value as a double, and without
        // a field or row it adds nothing.
        ++m_state.counts[i];
        if (a.field >= 0 && row >= 0)
            m_state.sums[i] += report.data->valueAt(row, a.field).toDouble();
    }
}

void Layout::resetScope(Report &report, int group)
{
    // Only this report's accumulators scoped to this group restart, when the group's header is
    // placed.
    for (int i = 0; i < m_accumulators.size(); ++i)
        if (m_accumulators[i].report == &report && m_accumulators[i].scope == group) {
            m_state.sums[i] = 0;
            m_state.counts[i] = 0;
        }
}

void Layout::resetReport(Report &report)
{
    // All totals of a sub-report restart each time it is fed for another parent row.
    for (int i = 0; i < m_accumulators.size(); ++i)
        if (m_accumulators[i].report == &report) {
            m_state.sums[i] = 0;
            m_state.counts[i] = 0;
        }
}

double Layout::cutOf(const Instance &instance, double to) const
{
    // a text line that would straddle the cut goes whole to the next page: the cut moves up to
    // its top, which may put another text's line across it, so until nothing straddles
    Report &report = *instance.report;
    double cut = to;
    for (bool moved = true; moved;) {
        moved = false;
        for (const Element &e : instance.band->elements) {
            if (!e.visible || !isText(e.kind))
                continue;
            bool blank = false;
            const QString text = elementText(e, report, instance.row, blank);
            if (blank || text.isEmpty())
                continue;
            const int lines = e.wordWrap ? int(wrapText(text, e.font, e.rect.width()).size()) : 1;
            const double step = lineHeight(e.font);
            for (int i = 0; i < lines; ++i) {
                const double top = e.rect.top() + i * step;
                if (top < cut - epsilon && top + step > cut + epsilon && top > instance.from) {
                    cut = top;
                    moved = true;
                }
            }
        }
    }
    return cut;
}

void Layout::place(const Instance &instance, Page &page, double y, double to)
{
    Report &report = *instance.report;
    const Band &band = *instance.band;
    // Totals change on the first part of a band only, never again on a continuation.
    if (!instance.continued) {
        if (instance.groupStart >= 0)
            resetScope(report, instance.groupStart);
        if (instance.detail)
            accumulate(report, instance.row);
    }
    const double from = instance.from;
    // The height of the part placed: from the band's from, capped at to.
    const double height = std::min(bandHeight(band, report, instance.row), to) - from;
    const auto remember = [&] {
        if (instance.detail) {
            m_state.lastDetailRow = instance.row;
            m_state.lastDetailReport = &report;
        }
    };
    // A band with no height here still records itself as the last detail printed.
    if (height <= 0) {
        remember();
        return;
    }
    const double left = m_report.margins.left() + instance.x;
    if (band.background.isValid()) {
        Primitive box;
        box.kind = Primitive::Kind::Box;
        box.rect = QRectF(left, y, m_report.printableWidth() - instance.x, height);
        box.fill = band.background;
        box.lineWidth = 0;
        page.items << box;
    }
    if (band.frameTop && !instance.continued) {
        Primitive line;
        line.kind = Primitive::Kind::Line;
        line.rect = QRectF(left, y, m_report.printableWidth() - instance.x, 0);
        page.items << line;
    }
    // what stands between `from` and `to` of the band, shifted up by `from`
    const auto within = [&](double top) { return top >= from - epsilon && top < to - epsilon; };
    for (const Element &e : band.elements) {
        if (!e.visible)
            continue;
        Primitive p;
        p.rect = e.rect.translated(left, y - from);
        p.color = e.color;
        p.fill = e.fill;
        p.lineWidth = e.lineWidth;
        p.font = e.font;
        p.align = e.align;
        if (isText(e.kind)) {
            bool blank = false;
            const QString text = elementText(e, report, instance.row, blank);
            if (blank || text.isEmpty())
                continue;
            p.kind = Primitive::Kind::Text;
            const double step = lineHeight(e.font);
            if (e.wordWrap) {
                // the lines of this part of the band
                const QStringList all = wrapText(text, e.font, e.rect.width());
                int first = 0;
                // first is the first line whose top is at or below from; last stops at the first
                // line whose bottom passes to, so only whole lines are placed.
                while (first < all.size() && e.rect.top() + first * step < from - epsilon)
                    ++first;
                int last = first;
                while (last < all.size() && e.rect.top() + (last + 1) * step <= to + epsilon)
                    ++last;
                if (last <= first)
                    continue;
                p.lines = all.mid(first, last - first);
                p.rect.moveTop(y + e.rect.top() + first * step - from);
            } else {
                if (!within(e.rect.top()))
                    continue;
                const QString line = oneLine(text);
                p.lines = QStringList{line};
                if (e.clip && !fits(line, e.font, e.rect.width())) {
                    // a number is never cut: it is printed smaller, whole, in its column
                    if (numberText(line)) {
                        const double scale = e.rect.width() / textWidth(line, e.font);
                        // The font shrinks by the ratio of the widths, rounded down to a quarter
                        // point, then by quarter points until it fits or reaches 1 point: 10 pt
                        // text 25 mm wide in a 20 mm box starts at 8 pt.
                        p.font.pointSize = std::floor(e.font.pointSize * scale * 4) / 4;
                        while (p.font.pointSize > 1 && !fits(line, p.font, e.rect.width()))
                            p.font.pointSize -= 0.25;
                    } else {
                        p.clip = true; // cut only what does not fit
                    }
                }
            }
            // A wrapped text is as tall as its lines; a single line keeps at least the element's
            // height.
            p.rect.setHeight(std::max(e.wordWrap ? 0.0 : e.rect.height(), p.lines.size() * step));
        } else if (!within(e.rect.top())) {
            continue;
        } else if (e.kind == Element::Kind::Line) {
            p.kind = Primitive::Kind::Line;
        } else if (e.kind == Element::Kind::Box) {
            p.kind = Primitive::Kind::Box;
        } else if (e.kind == Element::Kind::Image) {
            p.kind = Primitive::Kind::Image;
            p.image = imageOf(e);
            if (p.image.isNull())
                continue;
        } else if (e.kind == Element::Kind::CheckBox) {
            p.kind = Primitive::Kind::CheckBox;
            p.lines = QStringList{e.text};
            // Without a checked callback the box shows unchecked.
            p.checked = e.checked && e.checked();
        } else {
            continue; // a sub-report prints as the bands that follow its own
        }
        page.items << p;
    }
    remember();
}

void Layout::feedSubReports(const Instance &instance, std::deque<Instance> &into)
{
    for (const Element &e : instance.band->elements) {
        if (e.kind != Element::Kind::SubReport || !e.subReport)
            continue;
        if (e.feedSubReport)
            e.feedSubReport(instance.row);
        Report &sub = *e.subReport;
        resetReport(sub);
        // The sub-report's bands are indented by the element's left edge, added to the parent's
        // offset.
        const double x = instance.x + e.rect.left();
        into.push_back({&sub.title, -1, -1, false, x, &sub, &e, instance.row});
        const int rows = sub.data ? sub.data->recordCount() : 0;
        // All rows of the sub-report are queued at once, each tagged with the feeder and parent
        // row so that restore can feed it again.
        for (int r = 0; r < rows; ++r)
            pushRow(sub, r, x, into, &e, instance.row);
        if (rows > 0)
            for (int g = int(sub.groups.size()) - 1; g >= 0; --g)
                into.push_back(
                    {&sub.groups[g].footer, rows - 1, -1, false, x, &sub, &e, instance.row});
        into.push_back(
            {&sub.summary, rows > 0 ? rows - 1 : -1, -1, false, x, &sub, &e, instance.row});
    }
}

bool Layout::breaksBefore(int group, int row, double full) const
{
    // A group that does not fit the rest of this page but fits a page of its own starts the next
    // page; so does an outer group whose first inner group is in that case, so that its header
    // is not left alone at the foot of the page.
    double headers = 0;
    for (int g = group; g < m_report.groups.size(); ++g) {
        if (m_report.groups[g].keepTogether) {
            const double whole = headers + groupHeight(m_report, g, row, full);
            // Outer headers placed with the group count in; break when the whole exceeds the space
            // left but fits an empty body: 50 mm with 30 mm left and a 250 mm body breaks, while a
            // 300 mm group never does and is split instead.
            if (whole > m_bottom - m_y + epsilon && whole <= full + epsilon)
                return true;
        }
        headers += bandHeight(m_report.groups[g].header, m_report, row);
    }
    return false;
}

int Layout::currentRow() const
{
    // The first pending band of the main report with a row, else the next row to be pushed, else
    // the last row, -1 when there are none.
    for (const Instance &i : m_state.pending)
        if (i.report == &m_report && i.row >= 0)
            return i.row;
    const int rows = m_report.data ? m_report.data->recordCount() : 0;
    if (m_state.nextRow < rows)
        return m_state.nextRow;
    return rows - 1;
}

void Layout::startPage(Page &page)
{
    // The height cache lives for one page.
    m_heights.clear();
    page = Page();
    // The page number is part of State, so restoring a state numbers its page again the same way.
    page.number = ++m_state.pageNumber;
    page.size = m_report.pageSize();
    m_y = m_report.margins.top();
    // the page's own bands read the row at the top of the page
    const int row = currentRow();
    m_bottom = page.size.height() - m_report.margins.bottom() -
               bandHeight(m_report.pageFooter, m_report, row);
    const auto placeFixed = [&](const Band &band) {
        place({&band, row, -1, false, 0, &m_report}, page, m_y);
        m_y += bandHeight(band, m_report, row);
    };
    placeFixed(m_report.pageHeader);
    if (!m_state.titleDone) {
        // The title prints once, on the first page, below the page header.
        placeFixed(m_report.title);
        m_state.titleDone = true;
    }
    placeFixed(m_report.columnHeader);
}

void Layout::finishPage(Page &page)
{
    // the footer reads the last row printed on the page
    const int row = m_state.lastDetailReport == &m_report ? m_state.lastDetailRow : currentRow();
    place({&m_report.pageFooter, row, -1, false, 0, &m_report}, page,
          page.size.height() - m_report.margins.bottom() -
              bandHeight(m_report.pageFooter, m_report, row));
}

bool Layout::nextPage(Page &page)
{
    if (m_state.finished)
        return false;
    startPage(page);
    const double bodyTop = m_y;
    bool placed = false;  // something of the rows stands on the page
    bool content = false; // something other than group headers (alone, they would be orphaned)
    for (;;) {
        if (m_state.pending.empty() && !refill()) {
            finishPage(page);
            // Running out of bands closes the page in hand and marks the end, so a new Layout
            // always gives at least one page.
            m_state.finished = true;
            return true;
        }
        const Instance next = m_state.pending.front();
        const double full = bandHeight(*next.band, *next.report, next.row);
        const double height = full - next.from;
        // Checked only on the first part of a main-report group header, and only once a band other
        // than a group header stands on the page.
        if (content && !next.continued && next.groupStart >= 0 && next.report == &m_report &&
            breaksBefore(next.groupStart, next.row, m_bottom - bodyTop)) {
            finishPage(page);
            return true;
        }
        if (height > 0 && m_y + height > m_bottom + epsilon) {
            // a band that fits a page of its own starts the next page; a taller one (or one
            // already at the top of a page) is split: what fits here, the rest on the next
            const bool fitsAPage = height <= m_bottom - bodyTop + epsilon;
            // A band that fits an empty page, after something else, moves whole to the next page,
            // a cut at from; otherwise cutOf moves the end of the space left up until no text line
            // straddles it.
            const double cut =
                placed && fitsAPage ? next.from : cutOf(next, next.from + (m_bottom - m_y));
            // Nothing fits here but something is placed: the band stays first in the queue for the
            // next page.
            if (cut <= next.from + epsilon) {
                if (placed) {
                    finishPage(page);
                    return true;
                }
                // not even one text line fits an empty page: the band is drawn cut there
            }
            // With no line boundary above the space left on an empty page, the band is drawn cut
            // there: from 0 and 20 mm left, it is drawn to 20 mm and the rest, continued from 20,
            // heads the next page.
            const double at = cut > next.from + epsilon ? cut : next.from + (m_bottom - m_y);
            m_state.pending.pop_front();
            place(next, page, m_y, at);
            Instance rest = next;
            rest.from = at;
            rest.continued = true;
            m_state.pending.push_front(rest);
            finishPage(page);
            return true;
        }
        m_state.pending.pop_front();
        place(next, page, m_y);
        m_y += height;
        placed = placed || height > 0;
        // Headers alone do not count as content, so a lone header can still move with its group.
        content = content || (height > 0 && next.groupStart < 0);
        std::deque<Instance> sub;
        feedSubReports(next, sub);
        // A sub-report's bands go in front of the queue, so they print right after the band
        // holding them.
        m_state.pending.insert(m_state.pending.begin(), sub.begin(), sub.end());
    }
}

void forEachPage(Report &report, const std::function<bool(const Page &)> &page)
{
    Layout layout(report);
    Page p;
    // Pages are laid out one at a time; returning false from the callback stops early.
    while (layout.nextPage(p))
        if (!page(p))
            return;
}

} // namespace korva::report
