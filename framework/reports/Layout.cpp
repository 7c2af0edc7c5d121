#include "Layout.h"
#include "core/DateTime.h"
#include "reports/ReportDefinition.h"
#include "reports/TextCache.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <QSqlRecord>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <cmath>

namespace Report {

namespace {

struct ValueFormat
{
    enum class Kind { Plain, Date, Number } kind = Kind::Plain;
    QString pattern;
    int decimals = 0;
    bool grouped = false;

    static ValueFormat of(const QString& format)
    {
        ValueFormat f;
        f.pattern = format;
        if (format.isEmpty())
            return f;
        if (format.contains(QRegularExpression(QStringLiteral("[dMyHhms]")))) {
            f.kind = Kind::Date;
            return f;
        }
        f.kind = Kind::Number;
        const qsizetype dot = format.indexOf(u'.');
        f.decimals = dot < 0 ? 0 : static_cast<int>(format.size() - dot - 1);
        f.grouped = format.contains(u',');
        return f;
    }
};

QDateTime toDateTime(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    const QString s = v.toString().trimmed();
    QDateTime dt = QDateTime::fromString(s.left(19).replace(u' ', u'T'), Qt::ISODate);
    if (!dt.isValid())
        dt = QDateTime(QDate::fromString(s.left(10), Qt::ISODate), QTime(0, 0));
    return dt;
}

QString formatValue(const QVariant& v, const ValueFormat& f, const QLocale& locale)
{
    if (v.isNull())
        return {};
    switch (f.kind) {
    case ValueFormat::Kind::Plain:
        if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate)
            return locale.toString(toDateTime(v).date(), DateTime::shortDateFormat());
        return v.toString();
    case ValueFormat::Kind::Date: {
        const QDateTime dt = toDateTime(v);
        return dt.isValid() ? locale.toString(dt, f.pattern) : v.toString();
    }
    case ValueFormat::Kind::Number: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok)
            return v.toString();
        QLocale l = locale;
        l.setNumberOptions(f.grouped ? QLocale::NumberOptions() : QLocale::OmitGroupSeparator);
        return l.toString(d, 'f', f.decimals);
    }
    }
    return {};
}

// The advances of single characters of one font, kept as they are first asked for: a text whose
// characters add up to clearly less than its box fits without being measured as a whole (shaping it
// for its width costs about as much as drawing it). Kerning and the like move a width by far less
// than the margin left for them; a text near its box's width is measured exactly.
class QuickWidths
{
public:
    explicit QuickWidths(const QFontMetricsF& metrics) : m_metrics(metrics) {}
    // Whether the text surely fits in the width; false when unsure.
    bool surelyFits(const QString& text, double width)
    {
        constexpr double kMargin = 0.9;
        const double room = width * kMargin;
        double sum = 0;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            // Past Latin-1 (combining marks, surrogates, other scripts): measured the exact way.
            if (u >= m_advances.size())
                return false;
            float& a = m_advances[u];
            if (a < 0)
                a = static_cast<float>(m_metrics.horizontalAdvance(c));
            sum += a;
            if (sum > room)
                return false;
        }
        return true;
    }

private:
    const QFontMetricsF& m_metrics;
    std::array<float, 256> m_advances = filled();
    static std::array<float, 256> filled()
    {
        std::array<float, 256> a{};
        a.fill(-1);
        return a;
    }
};

struct PreparedItem
{
    const Item* item = nullptr;
    QRectF rect; // layout units, relative to the band's top-left corner
    QFont font;
    std::shared_ptr<QFontMetricsF> metrics;
    std::shared_ptr<QuickWidths> quick;
    // Widths of the texts lately measured in this font: shaping a text for its width costs about as much as
    // drawing it, and codes, names and headings repeat row after row.
    std::shared_ptr<TextCache<double>> widths;
    ValueFormat format;
    bool wrap = false;
    int column = -1;   // Field
    int sum = -1;      // Sum: index into the sums
    int level = -1;    // Count/Sum: the group level, or the report's
    QString constant;  // Text, Parameter: the text shown
    std::vector<size_t> above; // the band's wrapping fields that end at or above this item's top
};

struct PreparedBand
{
    const Band* band = nullptr;
    double height = 0;
    std::vector<PreparedItem> items;
    std::vector<size_t> wraps; // the wrapping fields, top first
};

// How a band comes out for one row: its height and, when a field wraps, the field's lines and how far
// each item moves down. Empty vectors: the band as drawn in the definition.
struct BandShape
{
    double height = 0;
    std::vector<double> shift;
    std::vector<QStringList> lines;
};

// One band of a run of bands laid out together, with the outer groups a page break there repeats.
struct Step
{
    const PreparedBand* band = nullptr;
    size_t open = 0;
};

struct Totals
{
    qint64 count = 0;
    std::vector<double> sums;
};

} // namespace

class Layout::Pages
{
public:
    // sink null: pages are laid out and counted, never drawn (the first pass of a page count).
    Pages(const Definition& d, const TParams& params, PageSink* sink, const Progress& progress,
          int pageTotal)
       : m_def(d), m_params(params), m_sink(sink), m_progress(progress), m_locale(DateTime::locale()),
          m_pageTotal(pageTotal)
    {
        const QSizeF page = pageSizeInUnits(d);
        m_top = d.margins.top() * kUnitsPerMm;
        m_left = d.margins.left() * kUnitsPerMm;
        m_pageBottom = page.height() - d.margins.bottom() * kUnitsPerMm;
    }

    void start(const QSqlRecord& first)
    {
        for (const Group& g : m_def.groups) {
            std::vector<int> columns;
            for (const QString& f : g.expression.split(u'+'))
                columns.push_back(column(first, f.trimmed(), QStringLiteral("grupo \"%1\"").arg(g.name)));
            m_groupColumns.push_back(columns);
            m_groupNames << g.name;
        }
        const auto prepare = [&](BandType type, const QString& group = QString()) {
            auto pb = std::make_unique<PreparedBand>();
            const Band* b = m_def.band(type, group);
            if (!b)
                return std::unique_ptr<PreparedBand>();
            pb->band = b;
            pb->height = b->height * kUnitsPerMm;
            for (const Item& i : b->items)
                pb->items.push_back(prepareItem(i, first));
            for (size_t k = 0; k < pb->items.size(); ++k)
                if (pb->items[k].item->wrap)
                    pb->wraps.push_back(k);
            std::stable_sort(pb->wraps.begin(), pb->wraps.end(),
                             [&](size_t a, size_t c) { return pb->items[a].rect.top() < pb->items[c].rect.top(); });
            for (PreparedItem& p : pb->items)
                for (size_t w : pb->wraps)
                    if (pb->items[w].rect.bottom() <= p.rect.top() + 0.01)
                        p.above.push_back(w);
            return pb;
        };
        m_title = prepare(BandType::Title);
        m_pageHeader = prepare(BandType::PageHeader);
        m_detail = prepare(BandType::Detail);
        m_summary = prepare(BandType::Summary);
        m_pageFooter = prepare(BandType::PageFooter);
        for (const Group& g : m_def.groups) {
            m_groupHeaders.push_back(prepare(BandType::GroupHeader, g.name));
            m_groupFooters.push_back(prepare(BandType::GroupFooter, g.name));
        }
        m_totals.assign(m_def.groups.size() + 1, Totals{0, std::vector<double>(m_sumColumns.size(), 0.0)});
        m_bottom = m_pageBottom - (m_pageFooter ? m_pageFooter->height : 0);
        // A wrapped field never takes more than half the page: a text of any length still prints.
        m_maxGrowth = (m_bottom - m_top) / 2;
        size_t keyColumns = 0;
        for (const std::vector<int>& columns : m_groupColumns)
            keyColumns += columns.size();
        m_keys.resize(keyColumns);
    }

    void row(const RowValues& record)
    {
        const size_t groups = m_def.groups.size();
        // The outermost group whose key changed, column by column: the values of a group that goes on
        // are compared as they are, without a key made anew for every row.
        size_t changed = groups;
        size_t at = 0;
        for (size_t g = 0; g < groups; ++g)
            for (int c : m_groupColumns[g]) {
                QString value = record.value(c).toString();
                if (changed == groups && value != m_keys[at])
                    changed = g;
                m_keys[at++] = std::move(value);
            }
        if (m_rows == 0) {
            m_current = &record;
            place(m_title.get(), record);
            openGroups(0, record);
        } else {
            if (changed < groups) {
                closeGroups(changed);
                m_current = &record;
                openGroups(changed, record);
            } else {
                closeGroups(groups);
            }
        }
        m_current = &record;
        for (Totals& t : m_totals) {
            ++t.count;
            for (size_t s = 0; s < m_sumColumns.size(); ++s)
                t.sums[s] += record.value(m_sumColumns[s]).toDouble();
        }
        // A row's detail is laid out when the next row (or the end) shows what follows it, so that a
        // footer kept with its previous band can take the row along to the next page.
        m_last = record;
        m_pending = true;
        ++m_rows;
        if (m_progress && (m_rows == 1 || (m_rows & 255) == 0))
            m_progress(m_rows, m_pages);
    }

    RunResult end()
    {
        m_current = &m_last;
        closeGroups(0, m_summary.get());
        if (m_inPage)
            endPage();
        if (m_sink)
            m_sink->finish();
        return {m_rows, m_pages};
    }

private:
    int column(const QSqlRecord& record, const QString& name, const QString& where) const
    {
        const int c = record.indexOf(name);
        if (c < 0)
            throw EDefinitionError(QStringLiteral("O relatório \"%1\" é inválido: o campo \"%2\" (%3) não existe no "
                                                  "resultado da consulta.")
                                       .arg(m_def.title, name, where));
        return c;
    }

    // A group's level; the report's totals sit one past the innermost group.
    int level(const QString& group) const
    {
        for (qsizetype k = 0; k < m_groupNames.size(); ++k)
            if (m_groupNames[k].compare(group, Qt::CaseInsensitive) == 0)
                return static_cast<int>(k);
        return static_cast<int>(m_def.groups.size());
    }

    PreparedItem prepareItem(const Item& i, const QSqlRecord& first)
    {
        PreparedItem p;
        p.item = &i;
        p.rect = QRectF(i.x * kUnitsPerMm, i.y * kUnitsPerMm, i.width * kUnitsPerMm, i.height * kUnitsPerMm);
        p.font = itemFont(m_def, i);
        // Items of one font share its metrics and what was measured in it.
        const auto same = std::find_if(m_fonts.begin(), m_fonts.end(), [&](const PreparedItem& f) { return f.font == p.font; });
        if (same != m_fonts.end()) {
            p.metrics = same->metrics;
            p.quick = same->quick;
            p.widths = same->widths;
        } else {
            p.metrics = std::make_shared<QFontMetricsF>(p.font);
            p.quick = std::make_shared<QuickWidths>(*p.metrics);
            p.widths = std::make_shared<TextCache<double>>(kWidthsKept);
            m_fonts.push_back(p);
        }
        p.format = ValueFormat::of(i.format);
        const QString where = QStringLiteral("item %1").arg(itemTypeName(i.type));
        switch (i.type) {
        case ItemType::Text:
            p.constant = i.text;
            p.wrap = p.rect.height() >= 2 * p.metrics->height();
            break;
        case ItemType::Field:
            p.column = column(first, i.name, where);
            break;
        case ItemType::Parameter: {
            const TParam* param = m_params.FindParam(i.name);
            if (!param)
                throw EDefinitionError(QStringLiteral("O relatório \"%1\" é inválido: o parâmetro \"%2\" não aparece na "
                                                      "consulta.")
                                           .arg(m_def.title, i.name));
            p.constant = i.text + formatValue(param->Value(), p.format, m_locale);
            break;
        }
        case ItemType::Date:
            p.constant = i.text + m_locale.toString(QDateTime::currentDateTime(),
                                                    i.format.isEmpty() ? DateTime::shortDateFormat() : i.format);
            break;
        case ItemType::Sum: {
            const int c = column(first, i.name, where);
            auto it = std::find(m_sumColumns.begin(), m_sumColumns.end(), c);
            if (it == m_sumColumns.end())
                it = m_sumColumns.insert(m_sumColumns.end(), c);
            p.sum = static_cast<int>(it - m_sumColumns.begin());
            p.level = level(i.group);
            break;
        }
        case ItemType::Count:
            p.level = level(i.group);
            break;
        case ItemType::PageNumber:
        case ItemType::PageOfPages:
        case ItemType::Line:
        case ItemType::Box:
            break;
        }
        return p;
    }

    void openGroups(size_t from, const RowValues& record)
    {
        for (size_t g = from; g < m_def.groups.size(); ++g) {
            m_totals[g] = Totals{0, std::vector<double>(m_sumColumns.size(), 0.0)};
            m_open = g; // a header that itself starts a page is not repeated there
            place(m_groupHeaders[g].get(), record);
        }
        m_open = m_def.groups.size();
    }

    // The last row's detail, then the footers of the groups from the innermost down to level `to`
    // (with the last row of each group), then the summary when given.
    void closeGroups(size_t to, const PreparedBand* summary = nullptr)
    {
        m_current = &m_last;
        if (to == m_def.groups.size() && !summary) { // no group ends: only the row waits (most rows)
            m_open = to;
            if (std::exchange(m_pending, false))
                place(m_detail.get(), m_last);
            return;
        }
        std::vector<Step> steps;
        if (m_pending)
            steps.push_back({m_detail.get(), m_def.groups.size()});
        m_pending = false;
        for (size_t g = m_def.groups.size(); g-- > to;)
            steps.push_back({m_groupFooters[g].get(), g + 1});
        steps.push_back({summary, 0});
        std::erase_if(steps, [](const Step& s) { return !s.band; });
        // A band kept with its previous one makes a unit with it: a unit that does not fit where the page
        // is starts the next page, unless it would not fit there either.
        for (size_t k = 0; k < steps.size();) {
            size_t end = k + 1;
            while (end < steps.size() && steps[end].band->band->keepWithPrevious)
                ++end;
            if (end - k > 1 && m_inPage) {
                double height = 0;
                for (size_t i = k; i < end; ++i)
                    height += measure(*steps[i].band, m_last).height;
                m_open = steps[k].open;
                if (m_y + height > m_bottom + 0.01 && height <= freshRoom() + 0.01) {
                    endPage();
                    newPage();
                }
            }
            for (; k < end; ++k) {
                m_open = steps[k].open;
                place(steps[k].band, m_last);
            }
        }
        m_open = to;
    }

    // The room a new page leaves below its page header and repeated headers.
    double freshRoom() const
    {
        double room = m_bottom - m_top;
        if (m_pageHeader)
            room -= measure(*m_pageHeader, *m_current).height;
        for (size_t g = 0; g < m_open; ++g)
            if (m_def.groups[g].repeatHeader && m_groupHeaders[g])
                room -= measure(*m_groupHeaders[g], *m_current).height;
        return room;
    }

    void place(const PreparedBand* band, const RowValues& record)
    {
        if (!band)
            return;
        const BandShape shape = measure(*band, record);
        if (!m_inPage)
            newPage();
        else if (m_y + shape.height > m_bottom + 0.01) {
            endPage();
            newPage();
        }
        draw(*band, record, m_y, shape);
        m_y += shape.height;
    }

    static double textWidth(const PreparedItem& p, const QString& text)
    {
        if (const double* known = p.widths->find(text))
            return *known;
        return p.widths->insert(text, p.metrics->horizontalAdvance(text));
    }

    // The lines of a wrapping field's text, at most maxLines (the last one then cut with "…").
    static QStringList wrapLines(const PreparedItem& p, const QString& text, int maxLines)
    {
        QTextLayout layout(text, p.font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        QStringList lines;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(p.rect.width());
            if (lines.size() + 1 == maxLines) {
                lines << p.metrics->elidedText(text.mid(line.textStart()).trimmed(), Qt::ElideRight, p.rect.width());
                break;
            }
            lines << text.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        return lines;
    }

    BandShape measure(const PreparedBand& band, const RowValues& record) const
    {
        BandShape shape;
        shape.height = band.height;
        if (band.wraps.empty())
            return shape;
        // How far each wrapping field reaches past its own height: its extra lines, plus how far it moved.
        std::vector<double> reach(band.items.size(), 0.0);
        for (size_t w : band.wraps) {
            const PreparedItem& p = band.items[w];
            const QString text = valueOf(p, record);
            if (p.quick->surelyFits(text, p.rect.width()) || textWidth(p, text) <= p.rect.width())
                continue;
            if (shape.lines.empty()) {
                shape.lines.resize(band.items.size());
                shape.shift.assign(band.items.size(), 0.0);
            }
            const double step = p.metrics->lineSpacing();
            const int maxLines = 1 + static_cast<int>(m_maxGrowth / step);
            shape.lines[w] = wrapLines(p, text, maxLines);
            reach[w] = static_cast<double>(shape.lines[w].size() - 1) * step;
        }
        if (shape.lines.empty())
            return shape;
        // The wrapping fields top first (each moved by those above it), then the other items.
        const auto move = [&](size_t k) {
            for (size_t w : band.items[k].above)
                shape.shift[k] = std::max(shape.shift[k], shape.shift[w] + reach[w]);
        };
        for (size_t w : band.wraps)
            move(w);
        double grown = 0;
        for (size_t k = 0; k < band.items.size(); ++k) {
            if (!band.items[k].item->wrap)
                move(k);
            grown = std::max(grown, shape.shift[k] + reach[k]);
        }
        shape.height += grown;
        return shape;
    }

    void newPage()
    {
        m_painter = m_sink ? &m_sink->beginPage() : nullptr;
        // A new page may come with a fresh painter state: font and pen are set again on it.
        m_font = nullptr;
        m_penWidth = kNoPen;
        m_inPage = true;
        ++m_pages;
        m_y = m_top;
        for (size_t g = 0; g <= m_open; ++g) {
            const PreparedBand* band = g == 0 ? m_pageHeader.get()
                                       : m_def.groups[g - 1].repeatHeader ? m_groupHeaders[g - 1].get()
                                                                           : nullptr;
            if (!band)
                continue;
            const BandShape shape = measure(*band, *m_current);
            draw(*band, *m_current, m_y, shape);
            m_y += shape.height;
        }
    }

    void endPage()
    {
        if (m_pageFooter)
            draw(*m_pageFooter, *m_current, m_bottom, BandShape{m_pageFooter->height, {}, {}});
        if (m_sink)
            m_sink->endPage();
        m_painter = nullptr;
        m_inPage = false;
        if (m_progress)
            m_progress(m_rows, m_pages);
    }

    QString valueOf(const PreparedItem& p, const RowValues& record) const
    {
        switch (p.item->type) {
        case ItemType::Field:
            return p.item->text + formatValue(record.value(p.column), p.format, m_locale);
        case ItemType::PageNumber:
            return p.item->text + QString::number(m_pages);
        case ItemType::PageOfPages:
            return pageOfPages(p.item->text, m_pages, std::max(m_pageTotal, m_pages));
        case ItemType::Count:
            return p.item->text + formatValue(m_totals[static_cast<size_t>(p.level)].count, p.format, m_locale);
        case ItemType::Sum:
            return p.item->text + formatValue(m_totals[static_cast<size_t>(p.level)].sums[static_cast<size_t>(p.sum)],
                                              p.format.kind == ValueFormat::Kind::Plain ? ValueFormat::of(QStringLiteral("#,##0.00")) : p.format,
                                              m_locale);
        default:
            return p.constant;
        }
    }

    void draw(const PreparedBand& band, const RowValues& record, double top, const BandShape& shape)
    {
        if (!m_painter)
            return;
        QPainter& painter = *m_painter;
        for (size_t k = 0; k < band.items.size(); ++k) {
            const PreparedItem& p = band.items[k];
            const QRectF r = p.rect.translated(m_left, top + (shape.shift.empty() ? 0.0 : shape.shift[k]));
            const Item& i = *p.item;
            if (i.type == ItemType::Line || i.type == ItemType::Box) {
                // Texts keep whatever black pen is set: switching pens back and forth costs the PDF
                // engine a state change for every line.
                const double lineWidth = i.lineWidth * kUnitsPerMm;
                if (lineWidth != m_penWidth) {
                    painter.setPen(QPen(Qt::black, lineWidth));
                    m_penWidth = lineWidth;
                }
                if (i.type == ItemType::Box)
                    painter.setBrush(Qt::NoBrush);
                if (i.type == ItemType::Line)
                    painter.drawLine(r.topLeft(), r.bottomRight());
                else
                    painter.drawRect(r);
                continue;
            }
            if (i.type == ItemType::PageOfPages && m_pageTotal == 0 && m_sink->defersTotal()) {
                m_sink->deferTotal({r, p.font, static_cast<int>(i.alignment), i.text, m_pages});
                continue;
            }
            const QString text = valueOf(p, record);
            if (text.isEmpty())
                continue;
            if (m_font != &p.font) {
                painter.setFont(p.font);
                m_font = &p.font;
            }
            if (m_penWidth == kNoPen) {
                painter.setPen(Qt::black);
                m_penWidth = kTextPen;
            }
            if (p.wrap) {
                painter.drawText(r, static_cast<int>(i.alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextWordWrap,
                                 text);
                if (m_wantsBoxes)
                    m_sink->text(r, text);
                continue;
            }
            const double baseline = r.top() + (r.height() - p.metrics->height()) / 2 + p.metrics->ascent();
            if (!shape.lines.empty() && !shape.lines[k].isEmpty()) {
                for (qsizetype l = 0; l < shape.lines[k].size(); ++l)
                    drawLine(p, r, shape.lines[k][l], baseline + static_cast<double>(l) * p.metrics->lineSpacing());
                continue;
            }
            drawLine(p, r, text, baseline);
        }
    }

    // One line of text in the item's width (cut with "…" when wider), aligned as the item says.
    void drawLine(const PreparedItem& p, const QRectF& r, const QString& text, double baseline)
    {
        const bool left = !(p.item->alignment & (Qt::AlignRight | Qt::AlignHCenter));
        QString shown = text;
        double width = 0; // only right and centred texts need it to be placed
        const bool measured = !left || !p.quick->surelyFits(shown, r.width());
        if (measured) {
            width = textWidth(p, shown);
            if (width > r.width()) {
                shown = p.metrics->elidedText(shown, Qt::ElideRight, r.width());
                width = textWidth(p, shown);
            }
        }
        double x = r.left();
        if (p.item->alignment & Qt::AlignRight)
            x = r.right() - width;
        else if (p.item->alignment & Qt::AlignHCenter)
            x = r.left() + (r.width() - width) / 2;
        m_sink->drawText(*m_painter, QPointF(x, baseline), shown, p.font);
        if (!m_wantsBoxes)
            return;
        if (!measured) // the sink's text box needs the exact width all the same
            width = textWidth(p, shown);
        m_sink->text(QRectF(x, baseline - p.metrics->ascent(), width, p.metrics->height()), shown);
    }

    const Definition& m_def;
    const TParams& m_params;
    PageSink* m_sink;
    bool m_wantsBoxes = m_sink && m_sink->wantsTextBoxes();
    Progress m_progress;
    QLocale m_locale;
    int m_pageTotal = 0;
    bool m_inPage = false;
    bool m_pending = false; // the last row's detail waits to be laid out
    double m_top = 0, m_left = 0, m_pageBottom = 0, m_bottom = 0, m_y = 0, m_maxGrowth = 0;
    QPainter* m_painter = nullptr;
    const QFont* m_font = nullptr;
    // The pen set on this page: a line's width, or one of these.
    static constexpr double kNoPen = -1, kTextPen = -2;
    double m_penWidth = kNoPen;
    std::unique_ptr<PreparedBand> m_title, m_pageHeader, m_detail, m_summary, m_pageFooter;
    std::vector<std::unique_ptr<PreparedBand>> m_groupHeaders, m_groupFooters;
    std::vector<std::vector<int>> m_groupColumns;
    QStringList m_groupNames;
    std::vector<int> m_sumColumns;
    std::vector<PreparedItem> m_fonts; // one item of each font, holding what its items share
    static constexpr qsizetype kWidthsKept = 4096;
    std::vector<Totals> m_totals;
    std::vector<QString> m_keys; // the last row's values of the groups' columns, outermost first
    RowValues m_last;
    const RowValues* m_current = nullptr;
    qint64 m_rows = 0;
    int m_pages = 0;
    size_t m_open = 0; // the outer groups whose rows are being laid out: the ones a new page repeats
};

Layout::Layout(const Definition& d, const TParams& params, PageSink* sink, const Progress& progress, int pageTotal)
    : m_pages(std::make_unique<Pages>(d, params, sink, progress, pageTotal))
{
}

Layout::~Layout() = default;

void Layout::start(const QSqlRecord& first)
{
    m_pages->start(first);
}

void Layout::row(const RowValues& record)
{
    m_pages->row(record);
}

RunResult Layout::end()
{
    return m_pages->end();
}

QFont itemFont(const Definition& d, const Item& i)
{
    QFont font(i.fontFamily.isEmpty() ? d.fontFamily : i.fontFamily);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround((i.fontSize > 0 ? i.fontSize : d.fontSize) * 10))));
    font.setBold(i.bold);
    font.setItalic(i.italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    // No ligatures: the PDF's text then reads, searches and copies as it was written ("fi", not U+FB01).
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

QString formattedValue(const QVariant& value, const QString& format)
{
    return formatValue(value, ValueFormat::of(format), DateTime::locale());
}

} // namespace Report
