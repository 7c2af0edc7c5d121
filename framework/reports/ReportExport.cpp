/*
 * Turns the rows of a report's query into a CSV or XLSX file. exportRows checks the path, builds
 * the writer of the format, has it open its output with prepare, and passes it to readRows as the
 * sink of the rows. ExportRows ties each column to its place in the record at start, then open
 * writes the header, write one row at a time and finish the end of the file. Both formats read a
 * value through cellOf, so they agree on what is a number, a date or text. The output is a
 * SafeFile that only finish commits, so a failure on the way leaves the target's name untaken.
 */
#include "ReportExport.h"
#include "core/Errors.h"
#include "core/SafeFile.h"
#include "data/TParams.h"
#include "reports/CountThreads.h"
#include "reports/ReportCount.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlRecord>
#include <QTemporaryFile>
#include <cerrno>
#include <memory>
#include <xlsxwriter.h>

namespace Report {
namespace {

// One value sorted by what it is, between the query and the two writers. The kind says which
// members count: text for Text and Number, number for Number, when for Date and DateTime; the
// others keep their defaults.
struct Cell
{
    enum class Kind { Empty, Text, Number, Date, DateTime } kind = Kind::Empty;
    QString text;
    double number = 0;
    QDateTime when;
};

// The test is case sensitive: "dd/MM/yyyy" is a date pattern, while "#,##0.00" or "hh:mm" has none
// of the three letters and is not.
bool isDatePattern(const QString& format)
{
    // Compiled once: asked for every cell, a regular expression built each time took half an export.
    static const QRegularExpression dateLetters(QStringLiteral("[dMy]"));
    return !format.isEmpty() && format.contains(dateLetters);
}

// The type the driver gave decides first; only a value that is neither a number nor a date by type
// is read as text, and only then does the column's format matter.
Cell cellOf(const QVariant& v, const ExportColumn& column)
{
    Cell c;
    if (v.isNull())
        return c;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        c.kind = Cell::Kind::Number;
        c.number = v.toDouble();
        // The shortest 'f' form keeps 1250.5 as "1250.5", with no exponent, padding or group
        // separators; csvField relies on the point being the decimal one.
        c.text = v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float
                     ? QLocale::c().toString(c.number, 'f', QLocale::FloatingPointShortest)
                     : v.toString();
        return c;
    case QMetaType::QDate:
        c.kind = Cell::Kind::Date;
        c.when = QDateTime(v.toDate(), QTime(0, 0));
        return c;
    case QMetaType::QDateTime:
        c.when = v.toDateTime();
        // Midnight counts as no time, so a date column that the driver returns as date and time is
        // shown without 00:00:00. A real timestamp of exactly midnight is shown as a date too.
        c.kind = c.when.time() == QTime(0, 0) ? Cell::Kind::Date : Cell::Kind::DateTime;
        return c;
    default:
        break;
    }
    c.text = v.toString();
    if (isDatePattern(column.format)) {
        // SQLite keeps dates as ISO text: the item's date format says what the column holds.
        const QString s = c.text.trimmed();
        // 19 characters are "yyyy-MM-ddTHH:mm:ss": "2024-03-05 14:30:00.123" is cut to
        // "2024-03-05T14:30:00", which drops the fraction and whatever follows it.
        QDateTime dt = QDateTime::fromString(s.left(19).replace(u' ', u'T'), Qt::ISODate);
        // A time part that does not parse still leaves the date: the first 10 characters are tried
        // alone, at midnight. When that fails as well the value stays text, untrimmed.
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(s.left(10), Qt::ISODate), QTime(0, 0));
        if (dt.isValid()) {
            c.when = dt;
            c.kind = dt.time() == QTime(0, 0) ? Cell::Kind::Date : Cell::Kind::DateTime;
            return c;
        }
    }
    c.kind = c.text.isEmpty() ? Cell::Kind::Empty : Cell::Kind::Text;
    return c;
}

// Tries, in order, the item's label, its own text without the closing colons, the group header's
// text above it (detail columns only, left edges less than 0.5 apart, first match in band order)
// and at last the field's name.
QString labelOf(const Item& field, const Definition& d, bool detail)
{
    if (!field.label.isEmpty())
        return field.label;
    // "Cliente:" gives "Cliente" and "Total ::" gives "Total": the colons go first, then the space
    // they leave behind.
    QString prefix = field.text.trimmed();
    while (prefix.endsWith(u':'))
        prefix.chop(1);
    if (!prefix.trimmed().isEmpty())
        return prefix.trimmed();
    // A detail column's heading: a text item of a group header that starts where the field does.
    for (const Band& b : d.bands)
        if (detail && b.type == BandType::GroupHeader)
            for (const Item& i : b.items)
                if (i.type == ItemType::Text && std::abs(i.x - field.x) < 0.5 &&
                    !i.text.trimmed().isEmpty() && !i.text.contains(u'\n'))
                    return i.text.trimmed();
    return field.name;
}

QString target(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

[[noreturn]] void cannotWrite(const QString& path, const QString& reason)
{
    // Both values go in one arg call, so a "%2" inside the path is not taken for a placeholder.
    throw EUserError(QStringLiteral("Não foi possível gravar o arquivo '%1': %2.").arg(target(path), reason));
}

// Runs before a writer is built, so an empty path or a folder is refused with nothing created and
// no query run.
void checkTarget(const QString& path)
{
    if (path.trimmed().isEmpty())
        throw EUserError(QStringLiteral("Informe o arquivo de saída."));
    if (QFileInfo(path).isDir())
        cannotWrite(path, systemErrorText(EISDIR));
}

// Shared by both formats: columns resolved on the first row, progress every few rows.
class ExportRows : public RowSink
{
public:
    // The definition is held by reference and must outlive the sink. The columns come from it
    // alone, so they are known before the query runs.
    ExportRows(const Definition& d, const QString& path, const Progress& progress)
        : m_def(d), m_path(path), m_progress(progress), m_columns(exportColumns(d))
    {
    }
    // Looks the names up once, so that write reads values by position. All columns are resolved
    // before open, so a field missing from the result stops the export before the header is
    // written.
    void start(const QSqlRecord& first, const TParams&) override
    {
        for (const ExportColumn& c : m_columns) {
            const int index = first.indexOf(c.field);
            if (index < 0)
                throw EDefinitionError(
                    QStringLiteral("O relatório \"%1\" é inválido: o campo \"%2\" não existe no "
                                   "resultado da consulta.")
                        .arg(m_def.title, c.field));
            m_indexes.push_back(index);
        }
        open();
    }
    // Before the query runs: a file that cannot be written is told before the wait.
    virtual void prepare() = 0;
    void row(const RowValues& record) override
    {
        write(record);
        // Progress is told after rows 1, 1024, 2048 and so on, once the row is written. The test
        // stops at a missing callback, so m_rows advances only when there is one and is no total
        // to rely on.
        if (m_progress && (++m_rows == 1 || (m_rows & 1023) == 0))
            m_progress(m_rows, 0);
    }

protected:
    virtual void open() = 0;
    virtual void write(const RowValues& record) = 0;

    const Definition& m_def;
    QString m_path;
    Progress m_progress;
    std::vector<ExportColumn> m_columns;
    // Runs parallel to m_columns: m_indexes[k] is the record position of column k.
    std::vector<int> m_indexes;
    qint64 m_rows = 0;
};

// The separator is ';', so a comma needs no quotes and "1,5" goes bare. Outer spaces are quoted so
// that a reader that trims bare fields keeps them.
bool needsQuotes(QStringView text)
{
    if (text.startsWith(u' ') || text.endsWith(u' '))
        return true;
    for (const QChar c : text)
        if (c == u';' || c == u'"' || c == u'\r' || c == u'\n')
            return true;
    return false;
}

// Inner quotes are doubled before the outer pair is added: 5" tubo becomes "5"" tubo".
QString quoted(const QString& text)
{
    if (!needsQuotes(text))
        return text;
    QString q = text;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

// A spreadsheet takes a text starting so for a formula: it is kept as text.
bool startsLikeFormula(QStringView text)
{
    static const QString formulaStart = QStringLiteral("=+-@\t\r");
    return !text.isEmpty() && formulaStart.contains(text.front());
}

void appendUtf8(QByteArray& out, QStringView text)
{
    // Most values are plain ASCII: copied as they are, without a converted copy of each.
    for (const QChar c : text)
        if (c.unicode() >= 0x80) {
            // Nothing has been appended yet at this point, so the whole text is converted at once
            // and no part of it comes twice.
            out += text.toUtf8();
            return;
        }
    // One byte for each character holds only because the loop above found none at 0x80 or over.
    const qsizetype at = out.size();
    out.resize(at + text.size());
    char* to = out.data() + at;
    for (const QChar c : text)
        *to++ = static_cast<char>(c.unicode());
}

// One CSV field straight into the line: what csvField gives, without the copies of a text value.
void appendCsv(QByteArray& out, const QVariant& value, const ExportColumn& column, bool dateColumn)
{
    // Only text outside a date column takes the short way. Text in a date column may turn out to
    // be a date, so it goes through csvField like the other types.
    if (value.typeId() != QMetaType::QString || dateColumn) {
        appendUtf8(out, csvField(value, column));
        return;
    }
    // Points at the string inside the variant instead of copying it; the type test above is what
    // makes this cast valid.
    const QString& text = *static_cast<const QString*>(value.constData());
    const bool formula = startsLikeFormula(text);
    if (!formula && !needsQuotes(text)) {
        appendUtf8(out, text);
        return;
    }
    // The apostrophe goes in before the quoting, so that it ends up inside the quotes: =A1;B
    // becomes "'=A1;B".
    appendUtf8(out, quoted(formula ? u'\'' + text : text));
}

// Builds each row as bytes in m_line and hands it to the file in one write, line end included.
class CsvRows final : public ExportRows
{
public:
    using ExportRows::ExportRows;

private:
    void prepare() override
    {
        m_file = std::make_unique<SafeFile>(m_path);
        if (!m_file->create())
            cannotWrite(m_path, m_file->reason());
    }
    void open() override
    {
        // The UTF-8 byte order mark must be the first bytes of the file: spreadsheets use it to
        // tell UTF-8 from the system's code page, and accents depend on it.
        m_file->write("\xEF\xBB\xBF");
        QStringList header;
        for (const ExportColumn& c : m_columns)
            header << quoted(c.label);
        line(header.join(u';'));
    }
    void write(const RowValues& record) override
    {
        // Filled at the first row, so the pattern test runs once a column and not once a cell.
        if (m_dates.empty())
            for (const ExportColumn& c : m_columns)
                m_dates.push_back(isDatePattern(c.format));
        m_line.clear();
        for (size_t k = 0; k < m_columns.size(); ++k) {
            // The separator goes before every field but the first, so an empty middle value gives
            // "a;;c" and no line ends in a spare ';'.
            if (k)
                m_line += ';';
            appendCsv(m_line, record.value(m_indexes[k]), m_columns[k], m_dates[k]);
        }
        m_line += "\r\n";
        if (m_file->write(m_line) < 0)
            cannotWrite(m_path, m_file->reason());
    }
    void finish() override
    {
        // The error is tested before the commit, so an earlier write that failed keeps a cut file
        // from taking the target's name.
        if (m_file->error() || !m_file->commit())
            cannotWrite(m_path, m_file->reason());
    }
    void line(const QString& text)
    {
        if (m_file->write(text.toUtf8()) < 0 || m_file->write("\r\n", 2) < 0)
            cannotWrite(m_path, m_file->reason());
    }

    std::unique_ptr<SafeFile> m_file;
    QByteArray m_line;
    std::vector<bool> m_dates; // the columns whose format is a date pattern
};

// A sheet's rows, its header's included.
constexpr lxw_row_t kSheetRows = 1048576;

// A count above zero is named in the message; zero means the total is not known. The limit shown
// is 1.048.575, one less than kSheetRows, since the header takes a row.
[[noreturn]] void tooManyRows(qint64 rows)
{
    const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    const QString how = rows > 0 ? QStringLiteral("%1 linhas, mais").arg(brazil.toString(rows))
                                 : QStringLiteral("mais linhas");
    throw EUserError(QStringLiteral("O relatório tem %1 do que uma planilha comporta (%2): exporte em CSV ou "
                                    "restrinja os filtros.")
                         .arg(how, brazil.toString(qint64(kSheetRows) - 1)));
}

// libxlsxwriter writes its file by name: it goes to a temporary file, then is copied into a SafeFile
// beside the target, which takes the target's name only when it is whole.
class XlsxRows final : public ExportRows
{
public:
    using ExportRows::ExportRows;
    ~XlsxRows() override
    {
        // finish sets m_book to null once it has closed the workbook, so this runs only when the
        // export stopped between open and that close.
        if (m_book)
            workbook_close(m_book); // a failed run: the temporary file goes with m_temp
    }

private:
    void prepare() override
    {
        m_out = std::make_unique<SafeFile>(m_path);
        if (!m_out->create())
            cannotWrite(m_path, m_out->reason());
        // Opening the file creates it under a unique name; it is closed again so that the library
        // can write to that name. m_temp still owns the file and removes it when destroyed.
        m_temp.setFileTemplate(QDir::temp().filePath(QStringLiteral("sup-export-XXXXXX.xlsx")));
        if (!m_temp.open())
            cannotWrite(m_path, QStringLiteral("arquivo temporário: %1").arg(m_temp.errorString()));
        m_temp.close();
        m_tempName = QFile::encodeName(m_temp.fileName());
    }
    void open() override
    {
        lxw_workbook_options options{};
        // Each row is flushed when the next one starts, which keeps memory flat. In this mode rows
        // must be written from top to bottom: a cell of an earlier row can't be filled later.
        options.constant_memory = LXW_TRUE;
        m_book = workbook_new_opt(m_tempName.constData(), &options);
        if (!m_book)
            cannotWrite(m_path, systemErrorText(errno ? errno : ENOMEM));
        QString name = m_def.code;
        // A sheet's name can't hold these characters nor be longer than 31: "A/B*1" becomes "AB1".
        // When nothing is left, null makes the library pick its default name.
        name.remove(QRegularExpression(QStringLiteral("[\\[\\]:*?/\\\\']")));
        name = name.left(31);
        m_sheet = workbook_add_worksheet(m_book, name.isEmpty() ? nullptr : name.toUtf8().constData());
        m_bold = workbook_add_format(m_book);
        format_set_bold(m_bold);
        m_date = workbook_add_format(m_book);
        format_set_num_format(m_date, "dd/mm/yyyy");
        m_dateTime = workbook_add_format(m_book);
        format_set_num_format(m_dateTime, "dd/mm/yyyy hh:mm:ss");
        worksheet_freeze_panes(m_sheet, 1, 0);
        for (size_t k = 0; k < m_columns.size(); ++k) {
            const auto col = static_cast<lxw_col_t>(k);
            // The width is the label's length plus 4, and at least 10: a label of 18 characters
            // gives 22, one of 3 gives 10.
            worksheet_set_column(m_sheet, col, col,
                                 std::max(10, static_cast<int>(m_columns[k].label.size()) + 4), nullptr);
            check(worksheet_write_string(m_sheet, 0, col, m_columns[k].label.toUtf8().constData(), m_bold));
        }
    }
    void write(const RowValues& record) override
    {
        // Row 0 is the header, so the first record goes to row 1 and the last that fits to row
        // 1048575. m_row stays at the last row written, where finish ends the filter.
        if (++m_row >= kSheetRows)
            tooManyRows(0); // the rows grew since they were counted
        for (size_t k = 0; k < m_columns.size(); ++k) {
            const Cell c = cellOf(record.value(m_indexes[k]), m_columns[k]);
            const auto col = static_cast<lxw_col_t>(k);
            switch (c.kind) {
            case Cell::Kind::Empty:
                // No cell is written at all, so nulls and empty texts are blank in the sheet.
                break;
            case Cell::Kind::Text:
                m_text = c.text.toUtf8();
                check(worksheet_write_string(m_sheet, m_row, col, m_text.constData(), nullptr));
                break;
            case Cell::Kind::Number:
                check(worksheet_write_number(m_sheet, m_row, col, c.number, nullptr));
                break;
            case Cell::Kind::Date:
            case Cell::Kind::DateTime: {
                const QDate d = c.when.date();
                const QTime t = c.when.time();
                // Milliseconds go in as a fraction of the second: 12 s and 500 ms give 12.5.
                lxw_datetime when{d.year(), d.month(),  d.day(),
                                  t.hour(), t.minute(), t.second() + t.msec() / 1000.0};
                check(worksheet_write_datetime(m_sheet, m_row, col, &when,
                                               c.kind == Cell::Kind::Date ? m_date : m_dateTime));
                break;
            }
            }
        }
    }
    void finish() override
    {
        // The filter covers the header down to the last row. Without columns, size() - 1 would
        // wrap round, hence the test.
        if (!m_columns.empty())
            worksheet_autofilter(m_sheet, 0, 0, m_row, static_cast<lxw_col_t>(m_columns.size() - 1));
        errno = 0;
        const lxw_error closed = workbook_close(m_book);
        // The close frees the workbook even when it fails, so the pointer is cleared before
        // anything can throw; otherwise the destructor would close it a second time.
        m_book = nullptr;
        if (closed != LXW_NO_ERROR)
            cannotWrite(m_path, errno ? systemErrorText(errno) : QString::fromUtf8(lxw_strerror(closed)));
        QFile in(m_temp.fileName());
        if (!in.open(QIODevice::ReadOnly))
            cannotWrite(m_path, in.errorString());
        QByteArray chunk;
        // An empty chunk means the end or a read error alike; the test after the loop tells them
        // apart before the commit.
        while (!(chunk = in.read(256 * 1024)).isEmpty())
            if (m_out->write(chunk) < 0)
                cannotWrite(m_path, m_out->reason());
        if (in.error() != QFileDevice::NoError)
            cannotWrite(m_path, in.errorString());
        if (!m_out->commit())
            cannotWrite(m_path, m_out->reason());
    }
    void check(lxw_error error)
    {
        if (error != LXW_NO_ERROR)
            cannotWrite(m_path, errno ? systemErrorText(errno) : QString::fromUtf8(lxw_strerror(error)));
    }

    std::unique_ptr<SafeFile> m_out;
    QTemporaryFile m_temp;
    QByteArray m_tempName;
    lxw_workbook* m_book = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format *m_bold = nullptr, *m_date = nullptr, *m_dateTime = nullptr;
    lxw_row_t m_row = 0;
    QByteArray m_text;
};

} // namespace

std::optional<ExportFormat> exportFormatOf(const QString& name)
{
    if (name.compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0)
        return ExportFormat::Csv;
    if (name.compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0)
        return ExportFormat::Xlsx;
    return std::nullopt;
}

QString exportSuffix(ExportFormat format)
{
    return format == ExportFormat::Csv ? QStringLiteral(".csv") : QStringLiteral(".xlsx");
}

// Only what follows the last dot counts, in either case: "vendas.2024.XLSX" is Xlsx. A name
// without a suffix gives nullopt.
std::optional<ExportFormat> exportFormatOfFile(const QString& path)
{
    return exportFormatOf(QFileInfo(path).suffix());
}

std::vector<ExportColumn> exportColumns(const Definition& d)
{
    std::vector<ExportColumn> columns;
    const auto add = [&columns](const QString& field, const QString& label, const QString& format) {
        // The first column of a field wins, with its place, label and format; later ones that
        // differ only in case are dropped.
        for (const ExportColumn& c : columns)
            if (c.field.compare(field, Qt::CaseInsensitive) == 0)
                return;
        columns.push_back({field, label, format});
    };
    const auto addFields = [&](const Band* band) {
        if (band)
            for (const Item& i : band->items)
                if (i.type == ItemType::Field)
                    add(i.name, labelOf(i, d, band->type == BandType::Detail), i.format);
    };
    for (const Group& g : d.groups) {
        // A group by "REGIAO+CLIENTE" gives two columns, in that order, ahead of the header's
        // other fields.
        for (const QString& f : g.expression.split(u'+')) {
            const QString field = f.trimmed();
            const Band* header = d.band(BandType::GroupHeader, g.name);
            const Item* shown = nullptr;
            if (header)
                for (const Item& i : header->items)
                    if (i.type == ItemType::Field && i.name.compare(field, Qt::CaseInsensitive) == 0)
                        shown = &i;
            // A group field that its header shows takes that item's label and format; one it
            // doesn't show is headed by its bare name and has no format.
            add(field, shown ? labelOf(*shown, d, false) : field, shown ? shown->format : QString());
        }
        addFields(d.band(BandType::GroupHeader, g.name));
    }
    addFields(d.band(BandType::Detail));
    return columns;
}

QString csvField(const QVariant& value, const ExportColumn& column)
{
    const Cell c = cellOf(value, column);
    switch (c.kind) {
    case Cell::Kind::Empty:
        return {};
    case Cell::Kind::Number:
        // The text has no group separators, so its only point is the decimal one: "1250.5" becomes
        // "1250,5".
        return QString(c.text).replace(u'.', u',');
    case Cell::Kind::Date:
        return c.when.date().toString(QStringLiteral("dd/MM/yyyy"));
    case Cell::Kind::DateTime:
        return c.when.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    case Cell::Kind::Text:
        break;
    }
    QString text = c.text;
    // Numbers have returned above, so a negative number stays -5 while the text "-5" becomes '-5.
    if (startsLikeFormula(text))
        text.prepend(u'\'');
    return quoted(text);
}

qint64 exportRows(const Request& request, const QString& connectionName, ExportFormat format, const QString& path,
                  const Progress& progress)
{
    const Definition& definition = request.definition;
    checkTarget(path);
    if (format == ExportFormat::Csv) {
        CsvRows rows(definition, path, progress);
        // prepare is public in ExportRows but private in the writers, hence the call through the
        // base.
        static_cast<ExportRows&>(rows).prepare();
        return readRows(request, connectionName, rows);
    }
    XlsxRows rows(definition, path, progress);
    static_cast<ExportRows&>(rows).prepare();
    // The count knows the total long before the rows are read: more than a sheet holds is told at once.
    // Counted with the group columns as the window's count is: the text cut to them, split over parts.
    CountThreads parts(connectionName);
    const std::vector<qint64> total = countRows(
        request, connectionName, QStringList{QStringLiteral("COUNT(*)")} + groupExpressions(definition),
        &parts);
    // The header needs a row: 1048575 records fit, 1048576 don't. The throw leaves the SafeFile
    // uncommitted.
    if (!total.empty() && total.front() >= qint64(kSheetRows))
        tooManyRows(total.front());
    return readRows(request, connectionName, rows);
}

} // namespace Report
