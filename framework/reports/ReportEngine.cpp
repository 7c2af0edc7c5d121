#include "ReportEngine.h"
#include "ReportCount.h"
#include "core/DateTime.h"
#include "data/SqlCatalog.h"
#include "data/SqlText.h"
#include "data/TADOIBQuery.h"
#include "reports/ReportOutput.h"
#include "reports/TReportDesignerDialog.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace Report {

QSizeF pageSizeInUnits(const Definition& d)
{
    QSizeF mm = QPageSize(d.pageSize).size(QPageSize::Millimeter);
    if (d.orientation == QPageLayout::Landscape)
        mm.transpose();
    return mm * kUnitsPerMm;
}

QString pageOfPages(const QString& prefix, int page, int total)
{
    return prefix + QStringLiteral("%1 de %2").arg(page).arg(total);
}

PlacedLine placeLine(const QFont& font, const QRectF& box, int alignment, const QString& text)
{
    const QFontMetricsF metrics(font);
    PlacedLine line{text, {}};
    double width = metrics.horizontalAdvance(line.shown);
    if (width > box.width()) {
        line.shown = metrics.elidedText(line.shown, Qt::ElideRight, box.width());
        width = metrics.horizontalAdvance(line.shown);
    }
    double x = box.left();
    if (alignment & Qt::AlignRight)
        x = box.right() - width;
    else if (alignment & Qt::AlignHCenter)
        x = box.left() + (box.width() - width) / 2;
    line.baseline = QPointF(x, box.top() + (box.height() - metrics.height()) / 2 + metrics.ascent());
    return line;
}

void PageSink::drawText(QPainter& painter, const QPointF& baseline, const QString& text, const QFont&)
{
    painter.drawText(baseline, text);
}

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

class Layout
{
public:
    // sink null: pages are laid out and counted, never drawn (the first pass of a page count).
    Layout(const Definition& d, const TParams& params, PageSink* sink, const Progress& progress,
           int pageTotal = 0)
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
        m_keys.resize(m_def.groups.size());
    }

    void row(const QSqlRecord& record)
    {
        const size_t groups = m_def.groups.size();
        std::vector<QString> keys(groups);
        for (size_t g = 0; g < groups; ++g)
            for (int c : m_groupColumns[g])
                keys[g] += record.value(c).toString() + QChar(0x1f);
        if (m_rows == 0) {
            m_current = &record;
            place(m_title.get(), record);
            openGroups(0, record);
        } else {
            size_t changed = groups;
            for (size_t g = 0; g < groups && changed == groups; ++g)
                if (keys[g] != m_keys[g])
                    changed = g;
            if (changed < groups) {
                closeGroups(changed);
                m_current = &record;
                openGroups(changed, record);
            } else {
                closeGroups(groups);
            }
        }
        m_keys = std::move(keys);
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
        p.font = QFont(i.fontFamily.isEmpty() ? m_def.fontFamily : i.fontFamily);
        p.font.setPixelSize(std::max(1, static_cast<int>(std::lround((i.fontSize > 0 ? i.fontSize : m_def.fontSize) * 10))));
        p.font.setBold(i.bold);
        p.font.setItalic(i.italic);
        p.font.setHintingPreference(QFont::PreferNoHinting);
        // No ligatures: the PDF's text then reads, searches and copies as it was written ("fi", not U+FB01).
        p.font.setStyleStrategy(QFont::PreferNoShaping);
        p.metrics = std::make_shared<QFontMetricsF>(p.font);
        p.quick = std::make_shared<QuickWidths>(*p.metrics);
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

    void openGroups(size_t from, const QSqlRecord& record)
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

    void place(const PreparedBand* band, const QSqlRecord& record)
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

    BandShape measure(const PreparedBand& band, const QSqlRecord& record) const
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
            if (p.quick->surelyFits(text, p.rect.width()) || p.metrics->horizontalAdvance(text) <= p.rect.width())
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

    QString valueOf(const PreparedItem& p, const QSqlRecord& record) const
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

    void draw(const PreparedBand& band, const QSqlRecord& record, double top, const BandShape& shape)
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
            width = p.metrics->horizontalAdvance(shown);
            if (width > r.width()) {
                shown = p.metrics->elidedText(shown, Qt::ElideRight, r.width());
                width = p.metrics->horizontalAdvance(shown);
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
            width = p.metrics->horizontalAdvance(shown);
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
    std::vector<Totals> m_totals;
    std::vector<QString> m_keys;
    QSqlRecord m_last;
    const QSqlRecord* m_current = nullptr;
    qint64 m_rows = 0;
    int m_pages = 0;
    size_t m_open = 0; // the outer groups whose rows are being laid out: the ones a new page repeats
};

QStringList lines(const QString& text)
{
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

// The rows of a run laid out into pages.
class LayoutRows final : public RowSink
{
public:
    LayoutRows(const Definition& d, PageSink* sink, const Progress& progress, int pageTotal)
        : m_def(d), m_sink(sink), m_progress(progress), m_pageTotal(pageTotal)
    {
    }
    void start(const QSqlRecord& first, const TParams& params) override
    {
        m_params = params;
        m_layout = std::make_unique<Layout>(m_def, m_params, m_sink, m_progress, m_pageTotal);
        m_layout->start(first);
    }
    void row(const QSqlRecord& record) override { m_layout->row(record); }
    void finish() override { m_result = m_layout->end(); }

    RunResult result() const { return m_result; }
    const TParams& params() const { return m_params; }

private:
    const Definition& m_def;
    PageSink* m_sink;
    Progress m_progress;
    int m_pageTotal;
    TParams m_params;
    std::unique_ptr<Layout> m_layout;
    RunResult m_result;
};

// What the layout thread of a Handoff has done, for the thread that reads.
struct HandoffCounts
{
    std::atomic<qint64> rows{0};
    std::atomic<int> pages{0};
    std::atomic<bool> stop{false};
};

// Rows read in this thread (the connection's) and laid out in another, so that the database's fetching
// and the layout and drawing run side by side. Rows go over in batches, a few in flight, so memory stays
// flat. The caller's progress is called here after each batch (it may throw EAbort); the layout's own
// progress only counts. A failure of either side ends both and is rethrown here.
class Handoff final : public RowSink
{
public:
    Handoff(RowSink& inner, const Progress& progress, std::shared_ptr<HandoffCounts> counts)
        : m_inner(inner), m_progress(progress), m_counts(std::move(counts))
    {
        m_batch.reserve(kBatch);
    }
    ~Handoff() override { stop(); }

    // The progress the layout is given.
    static Progress counting(const std::shared_ptr<HandoffCounts>& counts)
    {
        return [counts](qint64 rows, int pages) {
            counts->rows = rows;
            counts->pages = pages;
            if (counts->stop)
                throw EAbort();
        };
    }

    void start(const QSqlRecord& first, const TParams& params) override
    {
        m_first = first;
        m_params = params;
        m_thread = std::thread([this] { work(); });
    }
    void row(const QSqlRecord& record) override
    {
        m_batch.push_back(record);
        if (m_batch.size() >= kBatch)
            hand();
    }
    void finish() override
    {
        hand();
        {
            const std::lock_guard lock(m_mutex);
            m_ended = true;
        }
        m_ready.notify_all();
        m_thread.join();
        if (m_error)
            std::rethrow_exception(m_error);
        if (m_progress)
            m_progress(m_counts->rows, m_counts->pages);
    }

private:
    static constexpr size_t kBatch = 256, kInFlight = 4;

    void hand()
    {
        if (!m_batch.empty()) {
            std::unique_lock lock(m_mutex);
            m_room.wait(lock, [&] { return m_queue.size() < kInFlight || m_done; });
            if (!m_done) {
                m_queue.push_back(std::move(m_batch));
                m_batch = {};
                m_batch.reserve(kBatch);
            }
            lock.unlock();
            m_ready.notify_one();
        }
        std::exception_ptr error;
        {
            const std::lock_guard lock(m_mutex);
            error = m_error;
        }
        if (error) {
            m_thread.join();
            std::rethrow_exception(error);
        }
        if (m_progress)
            m_progress(m_counts->rows, m_counts->pages);
    }

    void work()
    {
        try {
            m_inner.start(m_first, m_params);
            m_first = QSqlRecord();
            for (;;) {
                std::vector<QSqlRecord> batch;
                {
                    std::unique_lock lock(m_mutex);
                    m_ready.wait(lock, [&] { return !m_queue.empty() || m_ended || m_counts->stop; });
                    if (m_counts->stop)
                        throw EAbort();
                    if (m_queue.empty())
                        break;
                    batch = std::move(m_queue.front());
                    m_queue.pop_front();
                }
                m_room.notify_one();
                for (const QSqlRecord& r : batch)
                    m_inner.row(r);
            }
            m_inner.finish();
        } catch (...) {
            const std::lock_guard lock(m_mutex);
            m_error = std::current_exception();
        }
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
            m_queue.clear();
        }
        m_room.notify_all();
    }

    // Ends the layout thread (a run that failed or was cancelled while reading).
    void stop()
    {
        if (!m_thread.joinable())
            return;
        {
            const std::lock_guard lock(m_mutex);
            m_counts->stop = true;
        }
        m_ready.notify_all();
        m_thread.join();
    }

    RowSink& m_inner;
    Progress m_progress;
    std::shared_ptr<HandoffCounts> m_counts;
    QSqlRecord m_first;
    TParams m_params;
    std::vector<QSqlRecord> m_batch;
    std::mutex m_mutex;
    std::condition_variable m_ready, m_room;
    std::deque<std::vector<QSqlRecord>> m_queue;
    bool m_ended = false, m_done = false;
    std::exception_ptr m_error;
    std::thread m_thread;
};

bool hasItem(const Definition& d, ItemType type)
{
    for (const Band& b : d.bands)
        for (const Item& i : b.items)
            if (i.type == type)
                return true;
    return false;
}

} // namespace

ParamFill paramsFrom(TReportDesignerDialog* designer)
{
    return [designer](TParams& params) {
        if (designer)
            designer->raiseBeforeGetQueryParams(params);
    };
}

ParamFill paramsKept(const TParams& values)
{
    return [values](TParams& params) {
        for (int k = 0; k < params.Count(); ++k)
            if (const TParam* p = values.FindParam(params[k].Name()))
                params[k] = *p;
    };
}

namespace {
// The report's query on the connection, its texts for every database, named as messages name it; its
// parameters, filled by the window when it gives a fill.
TParams& setUp(TADOIBQuery& query, const Definition& definition, const QString& connectionName,
               const ParamFill& fill = {})
{
    query.setConnectionName(connectionName);
    query.setDescription(
        definition.title.isEmpty() || definition.title == definition.code
            ? QStringLiteral("o relatório %1").arg(definition.code)
            : QStringLiteral("o relatório %1 (\"%2\")").arg(definition.code, definition.title));
    using V = Dialect::Variant;
    query.SQL = lines(definition.queryFor(Dialect::key(V::Default)));
    query.SQL_IB = lines(definition.queryFor(Dialect::key(V::InterBase)));
    query.SQL_ORACLE = lines(definition.queryFor(Dialect::key(V::Oracle)));
    query.SQL_MSSQL = lines(definition.queryFor(Dialect::key(V::MSSQL)));
    TParams& params = query.Params();
    if (fill)
        fill(params);
    return params;
}

SqlText::Dialect dialectOf(const QString& connectionName)
{
    return SqlText::dialectOf(QSqlDatabase::database(connectionName, false).driverName());
}
} // namespace

TParams queryParams(const Definition& definition, const ParamFill& fill, const QString& connectionName)
{
    TADOIBQuery query;
    return setUp(query, definition, connectionName, fill);
}

qint64 readRows(const Definition& definition, const ParamFill& fill, const QString& connectionName,
                RowSink& sink)
{
    TADOIBQuery query;
    TParams& params = setUp(query, definition, connectionName, fill);
    query.setStreamedOrder(true); // the first page comes with the first rows, not after all of them
    query.Open();
    if (query.Eof())
        return 0;
    sink.start(query.currentRecord(), params);
    qint64 rows = 0;
    while (!query.Eof()) {
        sink.row(query.currentRecord());
        ++rows;
        query.Next();
    }
    sink.finish();
    return rows;
}

TParams queryParams(const Definition& definition, const QString& connectionName)
{
    TADOIBQuery report;
    return setUp(report, definition, connectionName);
}

namespace {
// The columns of "COUNT(DISTINCT COL)" expressions, "COUNT(*)" none; false when another expression is
// asked for.
bool distinctColumns(const QStringList& expressions, QStringList& columns)
{
    static const QRegularExpression all(QStringLiteral(R"(^\s*COUNT\s*\(\s*\*\s*\)\s*$)"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression distinct(
        QStringLiteral(R"(^\s*COUNT\s*\(\s*DISTINCT\s+([A-Za-z_][A-Za-z0-9_]*)\s*\)\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString& e : expressions) {
        if (all.match(e).hasMatch())
            continue;
        const QRegularExpressionMatch m = distinct.match(e);
        if (!m.hasMatch())
            return false;
        if (!columns.contains(m.captured(1), Qt::CaseInsensitive))
            columns << m.captured(1);
    }
    return !columns.isEmpty();
}
} // namespace

namespace {
// What one part of a grouped count found: its rows, and the values of each distinct column.
struct Groups
{
    qint64 rows = 0;
    std::vector<QSet<QString>> seen;
    QHash<QStringList, qint64> each; // the rows of each combination of the columns' values, when asked
};

// The count per group of the columns over text (already cut), on the connection; extra: parameters
// of its own (the part's range).
Groups countGroups(const QString& text, const QStringList& columns, const TParams& params,
                   const QString& description, const QString& connectionName, bool each,
                   const std::vector<std::pair<QString, QVariant>>& extra = {})
{
    TADOIBQuery count;
    count.setConnectionName(connectionName);
    count.setDescription(description);
    const QString keys = columns.join(QStringLiteral(", "));
    count.SQL = lines(QStringLiteral("SELECT %1, COUNT(*) FROM (\n%2\n) COUNT_Q GROUP BY %1").arg(keys, text));
    paramsKept(params)(count.Params());
    for (const auto& [name, value] : extra)
        count.ParamByName(name).SetAsVariant(value);
    count.Open();
    Groups g;
    g.seen.resize(static_cast<size_t>(columns.size()));
    while (!count.Eof()) {
        const QSqlRecord record = count.currentRecord();
        QStringList values;
        for (int i = 0; i < columns.size(); ++i) {
            if (!record.isNull(i))
                g.seen[static_cast<size_t>(i)].insert(record.value(i).toString());
            if (each)
                values << record.value(i).toString();
        }
        const qint64 rows = record.value(columns.size()).toLongLong();
        g.rows += rows;
        if (each)
            g.each[values] += rows;
        count.Next();
    }
    count.Close();
    return g;
}

// Where the parts of a count split the key of its first table: parts - 1 keys, in the database's own
// order, or none when the table is too large to read its keys for that.
QVariantList boundaries(const QString& connectionName, const SqlText::Driving& driving, const QString& key, int parts)
{
    constexpr qint64 kMostKeys = 200000;
    TADOIBQuery q;
    q.setConnectionName(connectionName);
    q.setDescription(QStringLiteral("as chaves de %1").arg(driving.table));
    q.SQL = QStringList{QStringLiteral("SELECT COUNT(*) FROM %1").arg(driving.table)};
    q.Open();
    const qint64 n = q.currentRecord().value(0).toLongLong();
    q.Close();
    parts = static_cast<int>(std::min<qint64>(parts, n));
    if (parts < 2 || n > kMostKeys)
        return {};
    q.SQL = QStringList{QStringLiteral("SELECT %1 FROM %2 ORDER BY %1").arg(key, driving.table)};
    q.Open();
    QVariantList keys;
    qint64 i = 0;
    int next = 1;
    while (!q.Eof() && next < parts) {
        if (i == n * next / parts) {
            keys << q.currentRecord().value(0);
            ++next;
        }
        ++i;
        q.Next();
    }
    q.Close();
    return keys;
}

// A parameter name the text does not use.
QString freeName(const TParams& params, const QString& base)
{
    QString name = base;
    for (int i = 2; params.FindParam(name); ++i)
        name = base + QString::number(i);
    return name;
}
} // namespace

std::vector<qint64> countRows(const Definition& definition, const ParamFill& fill,
                              const QString& connectionName, const QStringList& expressions,
                              CountParts* parts, GroupRows* groups)
{
    TADOIBQuery report;
    TParams& params = setUp(report, definition, connectionName, fill);
    const SqlText::Dialect dialect = dialectOf(connectionName);
    std::vector<qint64> values;
    QStringList columns;
    if (!distinctColumns(expressions, columns)) {
        // The report's text as it is, only without the order a count does not need: the rows counted
        // are the rows the report reads.
        TADOIBQuery count;
        count.setConnectionName(connectionName);
        count.setDescription(report.description());
        count.SQL = lines(QStringLiteral("SELECT %1 FROM (\n%2\n) COUNT_Q")
                              .arg(expressions.join(QStringLiteral(", ")),
                                   SqlText::withoutFinalOrderBy(report.chosenText(), dialect)));
        paramsKept(params)(count.Params());
        count.Open();
        const QSqlRecord record = count.currentRecord();
        for (int i = 0; i < expressions.size(); ++i)
            values.push_back(record.value(i).toLongLong());
        count.Close();
        return values;
    }
    // COUNT(*) and COUNT(DISTINCT ...) from the rows per group of the distinct columns: a hash
    // aggregate where COUNT(DISTINCT) sorts every row, and a few thousand groups read here. The text
    // selects only those columns (countingText), so that the joins no column needs are skipped.
    const SqlText::BoundString bound = [&params](const QString& name) -> std::optional<QString> {
        const TParam* p = params.FindParam(name);
        if (!p || p->IsNull() || p->Value().typeId() != QMetaType::QString)
            return std::nullopt;
        return p->Value().toString();
    };
    const QString whole = SqlText::withoutFinalOrderBy(report.chosenText(), dialect);
    QString text = SqlText::countingText(report.chosenText(), columns, dialect, SqlCatalog::of(connectionName), bound);
    const bool cut = text != whole;
    // SQLite skips an unused LEFT JOIN only in a subquery it keeps apart from the aggregate; a
    // LIMIT, even none (-1), keeps it apart. Without one left the aggregate is better flattened: it then
    // groups in the order it reads instead of sorting every row.
    const bool left = SqlText::hasLeftJoin(text, dialect);
    const auto apart = [&](const QString& t) {
        return dialect == SqlText::Dialect::SQLite && cut && left ? t + QStringLiteral("\nLIMIT -1") : t;
    };
    Groups total;
    total.seen.resize(static_cast<size_t>(columns.size()));
    // Split over ranges of the first table's key: each row of the text comes from one row of it.
    const std::optional<SqlText::Driving> driving =
        parts && parts->size() > 1 && cut ? SqlText::drivingTable(text, dialect) : std::nullopt;
    const QString key = driving ? SqlCatalog::singleKey(connectionName, driving->table) : QString();
    // Twice as many ranges as parts at once: a part slowed by a busy processor leaves the ranges still
    // waiting to the others.
    const QVariantList keys =
        key.isEmpty() ? QVariantList() : boundaries(connectionName, *driving, key, parts->size() * 2);
    if (keys.isEmpty()) {
        total = countGroups(apart(text), columns, params, report.description(), connectionName, groups);
    } else {
        const QString low = freeName(params, QStringLiteral("CONTAGEM_DE")),
                      high = freeName(params, QStringLiteral("CONTAGEM_ATE"));
        const QString column = driving->alias + u'.' + key;
        std::vector<Groups> found(static_cast<size_t>(keys.size()) + 1);
        std::vector<std::function<void(const QString&)>> tasks;
        for (qsizetype i = 0; i <= keys.size(); ++i) {
            QStringList range;
            std::vector<std::pair<QString, QVariant>> extra;
            if (i > 0) {
                range << QStringLiteral("%1 >= :%2").arg(column, low);
                extra.emplace_back(low, keys[i - 1]);
            }
            if (i < keys.size()) {
                range << QStringLiteral("%1 < :%2").arg(column, high);
                extra.emplace_back(high, keys[i]);
            }
            const QString part = apart(SqlText::withCondition(text, range.join(QStringLiteral(" AND ")), dialect));
            tasks.push_back([&, part, extra, i](const QString& connection) {
                found[static_cast<size_t>(i)] =
                    countGroups(part, columns, params, report.description(), connection, groups, extra);
            });
        }
        parts->run(tasks);
        for (const Groups& g : found) {
            total.rows += g.rows;
            for (size_t c = 0; c < g.seen.size(); ++c)
                total.seen[c].unite(g.seen[c]);
            for (auto it = g.each.cbegin(); it != g.each.cend(); ++it)
                total.each[it.key()] += it.value();
        }
    }
    if (groups) {
        groups->columns = columns;
        groups->rows.clear();
        for (auto it = total.each.cbegin(); it != total.each.cend(); ++it)
            groups->rows.emplace_back(it.key(), it.value());
    }
    for (const QString& e : expressions) {
        QStringList one;
        qint64 v = total.rows;
        if (distinctColumns({e}, one))
            for (int i = 0; i < columns.size(); ++i)
                if (columns[i].compare(one.front(), Qt::CaseInsensitive) == 0)
                    v = static_cast<qint64>(total.seen[static_cast<size_t>(i)].size());
        values.push_back(v);
    }
    return values;
}

namespace {
// The fields of each group's expression, outermost group first, each once.
QStringList groupFields(const Definition& definition)
{
    QStringList fields;
    for (const Group& g : definition.groups)
        for (const QString& f : g.expression.split(u'+'))
            if (!f.trimmed().isEmpty() && !fields.contains(f.trimmed(), Qt::CaseInsensitive))
                fields << f.trimmed();
    return fields;
}
} // namespace

QStringList groupExpressions(const Definition& definition)
{
    QStringList expressions;
    for (const QString& f : groupFields(definition))
        expressions << QStringLiteral("COUNT(DISTINCT %1)").arg(f);
    return expressions;
}

qint64 estimatePages(const Definition& definition, const ParamFill& fill, const QString& connectionName,
                     const GroupRows& groups, const std::function<bool()>& stopped, qint64 laidOutWhole)
{
    qint64 total = 0;
    for (const auto& g : groups.rows)
        total += g.second;
    if (!groups.columns.isEmpty() && total == 0)
        return 0; // counted: no rows
    // Up to some hundred pages the rows themselves, in the report's order, laid out as a run lays them
    // out: the pages a print makes, for a read of the rows that costs less than the drawing.
    if (!groups.rows.empty() && total <= laidOutWhole) {
        LayoutRows rows(
            definition, nullptr,
            [&](qint64, int) {
                if (stopped && stopped())
                    throw EAbort();
            },
            0);
        if (readRows(definition, fill, connectionName, rows) == 0)
            return 0;
        return rows.result().pages;
    }
    TADOIBQuery report;
    TParams& params = setUp(report, definition, connectionName, fill);
    const SqlText::Dialect dialect = dialectOf(connectionName);
    // Beyond, a sample: the rows' texts, never their order, matter. Taken from ranges spread over the key
    // of the first table (as a split count takes them), so that it holds many groups and not only the
    // first; a few rows from each, in the order the database finds cheapest.
    constexpr int kSample = 400, kSlices = 16;
    const QString text = SqlText::withoutFinalOrderBy(report.chosenText(), dialect);
    const std::optional<SqlText::Driving> driving = SqlText::drivingTable(text, dialect);
    const QString key = driving ? SqlCatalog::singleKey(connectionName, driving->table) : QString();
    const QVariantList keys =
        key.isEmpty() ? QVariantList() : boundaries(connectionName, *driving, key, kSlices);
    const QString low = freeName(params, QStringLiteral("AMOSTRA_DE")),
                  high = freeName(params, QStringLiteral("AMOSTRA_ATE"));
    const int each = kSample / static_cast<int>(keys.size() + 1);
    std::vector<QSqlRecord> read;
    for (qsizetype i = 0; i <= keys.size(); ++i) {
        QStringList range;
        std::vector<std::pair<QString, QVariant>> extra;
        if (i > 0) {
            range << QStringLiteral("%1.%2 >= :%3").arg(driving->alias, key, low);
            extra.emplace_back(low, keys[i - 1]);
        }
        if (i < keys.size()) {
            range << QStringLiteral("%1.%2 < :%3").arg(driving->alias, key, high);
            extra.emplace_back(high, keys[i]);
        }
        const QString part = range.isEmpty()
                                 ? text
                                 : SqlText::withCondition(text, range.join(QStringLiteral(" AND ")), dialect);
        TADOIBQuery sample;
        sample.setConnectionName(connectionName);
        sample.setDescription(report.description());
        sample.SQL = lines(dialect == SqlText::Dialect::Firebird
                               ? QStringLiteral("SELECT FIRST %1 * FROM (\n").arg(each) + part +
                                     QStringLiteral("\n) SAMPLE_Q")
                               : QStringLiteral("SELECT * FROM (\n") + part +
                                     QStringLiteral("\n) SAMPLE_Q LIMIT %1").arg(each));
        paramsKept(params)(sample.Params());
        for (const auto& [name, value] : extra)
            sample.ParamByName(name).SetAsVariant(value);
        sample.Open();
        while (!sample.Eof()) {
            read.push_back(sample.currentRecord());
            sample.Next();
        }
        sample.Close();
        if (stopped && stopped())
            throw EAbort();
    }
    if (read.empty())
        return 0;

    // Where each group field is in a row and among the counted columns; a field not counted keeps the
    // first row's value, so that it never starts a group of its own.
    struct Field
    {
        int inRecord = -1;
        int counted = -1;
    };
    std::vector<Field> fields;
    bool allCounted = true;
    for (const QString& f : groupFields(definition)) {
        Field field{read.front().indexOf(f), -1};
        for (qsizetype c = 0; c < groups.columns.size(); ++c)
            if (groups.columns[c].compare(f, Qt::CaseInsensitive) == 0)
                field.counted = static_cast<int>(c);
        if (field.inRecord < 0)
            continue; // the layout names the missing field when it starts
        allCounted = allCounted && field.counted >= 0;
        fields.push_back(field);
    }
    std::vector<std::pair<QStringList, qint64>> runs = groups.rows;
    if (!allCounted || runs.empty()) {
        qint64 rows = 0;
        for (const auto& r : runs)
            rows += r.second;
        runs = {{QStringList(), std::max<qint64>(rows, static_cast<qint64>(read.size()))}};
        for (Field& f : fields)
            f.counted = -1;
    }
    // The groups in the order of their fields, outermost first, as the query orders them.
    std::sort(runs.begin(), runs.end(), [&](const auto& a, const auto& b) {
        for (const Field& f : fields)
            if (f.counted >= 0)
                if (const int c = a.first[f.counted].compare(b.first[f.counted]); c != 0)
                    return c < 0;
        return false;
    });
    // The rows read of each group: its first rows are made of them.
    QHash<QStringList, std::vector<size_t>> own;
    if (!runs.front().first.isEmpty())
        for (size_t i = 0; i < read.size(); ++i) {
            QStringList key;
            for (qsizetype c = 0; c < groups.columns.size(); ++c) {
                const int at = read[i].indexOf(groups.columns[c]);
                key << (at < 0 ? QString() : read[i].value(at).toString());
            }
            own[key].push_back(i);
        }

    // Past some ten thousand rows, every k-th group stands for the k around it: the pages then grow
    // with the rows.
    constexpr qint64 kMostLaid = 50000;
    const qint64 step = std::max<qint64>(1, (total + kMostLaid - 1) / kMostLaid);
    if (step > 1) {
        std::vector<std::pair<QStringList, qint64>> taken;
        for (size_t i = 0; i < runs.size(); i += static_cast<size_t>(step))
            taken.push_back(runs[i]);
        runs = std::move(taken);
    }
    Layout layout(definition, params, nullptr, {}, 0);
    layout.start(read.front());
    size_t next = 0;
    qint64 laid = 0;
    for (const auto& [values, rows] : runs) {
        const auto mine = own.constFind(values);
        for (qint64 i = 0; i < rows; ++i) {
            const size_t pick = mine != own.cend() && static_cast<size_t>(i) < mine->size()
                                    ? (*mine)[static_cast<size_t>(i)]
                                    : next++ % read.size();
            QSqlRecord row = read[pick];
            for (const Field& f : fields)
                row.setValue(f.inRecord,
                             f.counted >= 0 ? QVariant(values[f.counted]) : read.front().value(f.inRecord));
            layout.row(row);
            if ((++laid & 4095) == 0 && stopped && stopped())
                throw EAbort();
        }
    }
    const qint64 pages = layout.end().pages;
    return step > 1 && laid > 0 ? std::llround(static_cast<double>(pages) * static_cast<double>(total) /
                                               static_cast<double>(laid))
                                : pages;
}

bool countsPages(const Definition& definition)
{
    return hasItem(definition, ItemType::PageOfPages);
}

RunResult run(const Definition& definition, TReportDesignerDialog* designer, const QString& connectionName,
              PageSink& sink, const Progress& progress)
{
    return run(definition, paramsFrom(designer), connectionName, sink, progress);
}

RunResult run(const Definition& definition, const ParamFill& fill, const QString& connectionName,
              PageSink& sink, const Progress& progress)
{
    if ((!countsPages(definition) || sink.defersTotal()) && sink.laysOutInAnyThread()) {
        auto counts = std::make_shared<HandoffCounts>();
        LayoutRows rows(definition, &sink, Handoff::counting(counts), 0);
        Handoff handoff(rows, progress, counts);
        readRows(definition, fill, connectionName, handoff);
        return rows.result();
    }
    if (!countsPages(definition) || sink.defersTotal()) {
        LayoutRows rows(definition, &sink, progress, 0);
        readRows(definition, fill, connectionName, rows);
        return rows.result();
    }
    // The total is known after the last page: the pages wait in the spool, which draws it in as it
    // plays them into the sink.
    PageSpool spool(pageSizeInUnits(definition));
    LayoutRows rows(definition, &spool, progress, 0);
    if (readRows(definition, fill, connectionName, rows) == 0)
        return {};
    if (auto* pdf = dynamic_cast<PdfFileSink*>(&sink))
        pdf->setResolution(PageSpool::resolution());
    spool.replay(sink, [&](int page) {
        if (progress)
            progress(rows.result().rows, page);
    });
    return rows.result();
}

} // namespace Report
