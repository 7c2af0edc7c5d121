// The report's rows exported from the preview, read back by Python's csv module and openpyxl: the same
// rows as the query and the same codes, in the same order, as the PDF; typed cells; "Página N de M".
#include "ReportFixture.h"
#include "data/DBGeral.h"
#include "reports/ReportDefinition.h"
#include "reports/ReportExport.h"
#include "ui/dialogs/Dispatch.h"
#include "ui/reports/ReportActions.h"
#include "ui/reports/ReportDesigner.h"
#include "ui/reports/ReportPreview.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <tuple>

namespace {
using Report::ExportFormat;
using TestDatabases::Backend;

// The Debian python3 (python3-openpyxl is a Debian package): the file's header and rows as JSON, every
// cell as [type, text] so that a date cell and a text that looks like one differ.
const char* const kReadBack = R"PY(
import sys, json, csv, datetime
path, kind = sys.argv[1], sys.argv[2]
def cell(v):
    if v is None: return ['empty', '']
    if isinstance(v, datetime.datetime): return ['date', v.strftime('%d/%m/%Y %H:%M:%S')]
    if isinstance(v, (int, float)): return ['number', repr(float(v))]
    return ['text', str(v)]
out = {}
if kind == 'csv':
    with open(path, newline='', encoding='utf-8-sig') as f:
        rows = list(csv.reader(f, delimiter=';'))
    out['rows'] = [[['text', c] for c in r] for r in rows]
else:
    import openpyxl
    wb = openpyxl.load_workbook(path)
    ws = wb.worksheets[0]
    out['sheets'] = len(wb.worksheets)
    out['freeze'] = ws.freeze_panes
    out['filter'] = ws.auto_filter.ref
    out['rows'] = [[cell(c.value) for c in r] for r in ws.iter_rows()]
print(json.dumps(out))
)PY";

// The script's output held twice: `file` is the whole JSON, where a cell's type and the sheet's
// properties are looked up, and `rows` is just the texts, ready to compare. The header is row 0 in
// both.
struct ReadBack
{
    QJsonObject file;
    QList<QStringList> rows; // the cells' texts
    // Empty only when the script ended with exit code 0. A failure leaves one entry even if
    // nothing was written to stderr, so comparing with an empty list tells the two apart.
    QStringList error;
};

// Runs the script with `-c`, so the path and the kind arrive as `sys.argv[1]` and `sys.argv[2]`.
// The file is judged by a reader that shares no code with the exporter.
ReadBack readBack(const QString& path, ExportFormat format)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QString::fromUtf8(kReadBack), path,
             format == ExportFormat::Csv ? QStringLiteral("csv") : QStringLiteral("xlsx")});
    ReadBack r;
    // Also false when Python can't be started or is still running after 60 seconds, so neither
    // case goes on to parse half an output.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        r.error << QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    // Output that isn't a JSON object becomes an empty one, which gives no rows and no error; the
    // callers' checks on the number of rows are what catch it.
    r.file = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    // Each cell is a pair: `["number", "1234.5"]` adds "1234.5" to the row, and an empty cell adds
    // an empty text.
    for (const QJsonValue& row : r.file.value(QStringLiteral("rows")).toArray()) {
        QStringList cells;
        for (const QJsonValue& c : row.toArray())
            cells << c.toArray().at(1).toString();
        r.rows << cells;
    }
    return r;
}

// The report's rows as the query delivers them, in the export's columns.
class RecordRows final : public Report::RowSink
{
public:
    explicit RecordRows(std::vector<Report::ExportColumn> columns) : m_columns(std::move(columns)) {}
    // Keeps the first record for its field names: `row` is handed values by position and needs
    // them to turn a column's field into an index. `start` must therefore run before the first
    // `row`.
    void start(const QSqlRecord& first, const TParams&) override { m_first = first; }
    void row(const RowValues& record) override
    {
        // One text per export column, in the order of the columns and not of the SELECT. A NULL
        // becomes an empty text, the same as an empty cell read back from the file.
        QStringList cells;
        for (const Report::ExportColumn& c : m_columns)
            cells << record.value(m_first.indexOf(c.field)).toString();
        rows << cells;
    }
    QSqlRecord m_first;
    void finish() override {}
    QList<QStringList> rows;

private:
    std::vector<Report::ExportColumn> m_columns;
};

// The product codes in the order the PDF's text has them, repeated ones included, so the result
// can be compared with the exported column as a list.
QStringList codesInPdf(const QString& text)
{
    QStringList codes;
    // Takes a code such as 02.09.009.0007 only where it begins a line, after blanks at most; with
    // MultilineOption `^` matches at each line and not just at the start of the text. A code in
    // the middle of a line is not counted.
    static const QRegularExpression code(QStringLiteral("^[ \\t]*(\\d{2}\\.\\d{2}\\.\\d{3}\\.\\d{4})\\s"),
                                         QRegularExpression::MultilineOption);
    for (auto it = code.globalMatch(text); it.hasNext();)
        codes << it.next().captured(1);
    return codes;
}

class Sup003Export : public ReportFixture,
                     public ::testing::WithParamInterface<std::tuple<Backend, ExportFormat>>
{
protected:
    // The database comes from the first half of the parameter; the second half, the format, is
    // read by the test itself.
    Backend backend() const override { return std::get<0>(GetParam()); }
};

// Compares three results of one report: the rows read straight from the query, the file exported
// from the preview, and the PDF's text. The file must match the first cell by cell and the last by
// its sequence of codes.
TEST_P(Sup003Export, WritesTheQueryRowsInThePdfOrder)
{
    const ExportFormat format = std::get<1>(GetParam());
    // Set before the PDF, the direct read and the preview, so that all three work from the same
    // state of the window.
    setDates();
    const QString pdf = printToPdf();
    ASSERT_FALSE(pdf.isEmpty());
    const Report::Definition d = Report::load(reportDir() + QStringLiteral("/SUP003.xml"));
    const std::vector<Report::ExportColumn> columns = Report::exportColumns(d);
    RecordRows expected(columns);
    // Reads through the definition and the window's parameters, with the same columns the header
    // is checked against below.
    Report::readRows(d, Report::paramsFrom(window->rpddPadrao), DBGeral::connectionName(), expected);
    // Without a minimum, an empty report would match an empty file and the test would prove
    // nothing.
    ASSERT_GE(expected.rows.size(), 5);

    Dispatch::guard([&] { ReportActions::preview(*window); });
    auto* preview = window->findChild<Report::ReportPreview*>(QStringLiteral("frmVisualizacao"));
    ASSERT_NE(preview, nullptr);
    const QString path = QDir(outDir()).filePath(QStringLiteral("coleta") + Report::exportSuffix(format));
    // The answer has to be queued before the export runs, because the save dialog is answered from
    // this list. `exportData` gets no format here: the path's suffix is all that differs between
    // the CSV and the workbook runs.
    dialogs->saveFileAnswers.push_back(path);
    Dispatch::guard([&] { preview->exportData(); });
    preview->close();
    ASSERT_EQ(dialogs->texts(QStringLiteral("error")), QStringList{});

    const ReadBack back = readBack(path, format);
    ASSERT_EQ(back.error, QStringList{});
    ASSERT_EQ(back.rows.size(), expected.rows.size() + 1);
    QStringList header;
    for (const Report::ExportColumn& c : columns)
        header << c.label;
    EXPECT_EQ(back.rows.front(), header);
    EXPECT_EQ(header.mid(0, 4),
              (QStringList{QStringLiteral("Região"), QStringLiteral("Nome da região"),
                           QStringLiteral("Fornecedor"), QStringLiteral("Nome do fornecedor")}));
    EXPECT_TRUE(header.contains(QStringLiteral("Código")) && header.contains(QStringLiteral("Produto")));
    // Row r of the query is row r + 1 of the file, below the header. Texts are compared, and a
    // number cell of a workbook reads back as a float (5 gives "5.0"), so a numeric column added
    // to this report would need its own comparison.
    for (qsizetype r = 0; r < expected.rows.size(); ++r)
        ASSERT_EQ(back.rows[r + 1], expected.rows[r]) << "linha " << r + 1;
    QStringList codes;
    const qsizetype code = header.indexOf(QStringLiteral("Código"));
    for (qsizetype r = 1; r < back.rows.size(); ++r)
        codes << back.rows[r][code];
    // Lists and not sets: a code lost, repeated or moved makes them differ.
    EXPECT_EQ(codes, codesInPdf(pdf));

    if (format == ExportFormat::Xlsx) {
        EXPECT_EQ(back.file.value(QStringLiteral("sheets")).toInt(), 1);
        // Freezing at A2 holds row 1, the header, in place while the rows scroll.
        EXPECT_EQ(back.file.value(QStringLiteral("freeze")).toString(), QStringLiteral("A2"));
        // The filter covers the header and every row: 9 columns and 6 rows in all give "A1:I6", as
        // 'A' + 9 - 1 is 'I'. A single letter reaches only as far as Z, so this holds up to 26
        // columns.
        EXPECT_EQ(back.file.value(QStringLiteral("filter")).toString(),
                  QStringLiteral("A1:%1%2")
                      .arg(QChar(static_cast<char16_t>(u'A' + columns.size() - 1)))
                      .arg(back.rows.size()));
    } else {
        // The bytes are looked at directly because the script would hide both points: `utf-8-sig`
        // reads a file with or without the mark, and the csv module accepts other line ends.
        QFile raw(path);
        ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
        const QByteArray bytes = raw.readAll();
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
        // One CRLF for each row, header and last row included. The count works only while no cell
        // of this report contains a CRLF itself.
        EXPECT_EQ(bytes.count("\r\n"), back.rows.size());
    }
}

// Three databases by two formats, six runs, each named after both so that a failure tells which
// pair it was.
INSTANTIATE_TEST_SUITE_P(Backends, Sup003Export,
                         ::testing::Combine(::testing::Values(Backend::SQLite, Backend::Firebird,
                                                              Backend::PostgreSQL),
                                            ::testing::Values(ExportFormat::Csv, ExportFormat::Xlsx)),
                         [](const auto& info) {
                             return TestDatabases::name(std::get<0>(info.param)).toStdString() +
                                    (std::get<1>(info.param) == ExportFormat::Csv ? "_csv" : "_xlsx");
                         });

// A definition whose query gives one row of each kind of value.
Report::Definition typedDefinition()
{
    Report::Definition d;
    d.code = QStringLiteral("TIPOS");
    d.title = QStringLiteral("Tipos");
    // The values are the awkward ones: a separator, quotes, a line feed (`char(10)` in SQLite), a
    // text that begins like a formula, a code with a leading zero and a NULL. TypedExport chooses
    // no backend, so the query has to suit the fixture's own.
    d.queries.push_back(
        {QString(), QStringLiteral("SELECT 'A;B' AS TXT, 'diz \"oi\"' AS ASPAS, 1234.5 AS VALOR, -7 AS "
                                   "INTEIRO, '2024-03-05' AS DIA, 'linha 1' || char(10) || 'linha 2' AS "
                                   "LINHAS, '=1+1' AS FORMULA, '0101' AS CODIGO, NULL AS NADA")});
    Report::Band detail;
    detail.type = Report::BandType::Detail;
    detail.height = 5;
    double x = 0;
    for (const char* name :
         {"TXT", "ASPAS", "VALOR", "INTEIRO", "DIA", "LINHAS", "FORMULA", "CODIGO", "NADA"}) {
        Report::Item i;
        i.type = Report::ItemType::Field;
        i.name = QString::fromLatin1(name);
        i.x = x;
        // The nine fields start at 0, 20, 40 and so on up to 160, each 19 wide, so none overlaps
        // the next.
        x += 20;
        i.width = 19;
        i.height = 5;
        // The query returns DIA as plain text, '2024-03-05'. The item's date format is what makes
        // the export treat it as a date; without it the text would go out as it is.
        if (i.name == QLatin1String("DIA"))
            i.format = QStringLiteral("dd/MM/yyyy");
        detail.items.push_back(i);
    }
    d.bands.push_back(detail);
    return d;
}

class TypedExport : public ReportFixture, public ::testing::WithParamInterface<ExportFormat>
{
};

TEST_P(TypedExport, KeepsEachValueItsKind)
{
    const ExportFormat format = GetParam();
    const QString path = QDir(outDir()).filePath(QStringLiteral("tipos") + Report::exportSuffix(format));
    // `exportRows` returns the number of data rows, so the header is not in this 1, while the file
    // read back has 2 rows.
    ASSERT_EQ(Report::exportRows(Report::Request::build(typedDefinition(), {}, DBGeral::connectionName()), DBGeral::connectionName(), format, path), 1);
    const ReadBack back = readBack(path, format);
    ASSERT_EQ(back.error, QStringList{});
    ASSERT_EQ(back.rows.size(), 2);
    // Taken from the JSON because `back.rows` has dropped the types. Index 1 is the data row,
    // below the header.
    const QJsonArray cells = back.file.value(QStringLiteral("rows")).toArray().at(1).toArray();
    QStringList kinds;
    for (const QJsonValue& c : cells)
        kinds << c.toArray().at(0).toString();
    if (format == ExportFormat::Csv) {
        // Python has already undone the quoting, so these are the values a reader gets: the
        // decimal comma, the day first, and an apostrophe before the text that begins with "=".
        // The number -7 gets no apostrophe.
        EXPECT_EQ(back.rows[1], (QStringList{QStringLiteral("A;B"), QStringLiteral("diz \"oi\""),
                                             QStringLiteral("1234,5"), QStringLiteral("-7"),
                                             QStringLiteral("05/03/2024"), QStringLiteral("linha 1\nlinha 2"),
                                             QStringLiteral("'=1+1"), QStringLiteral("0101"), QString()}));
    } else {
        // openpyxl leaves out the trailing empty cell of a row only when the sheet is narrower: 9 columns
        // here.
        EXPECT_EQ(back.rows[1],
                  (QStringList{QStringLiteral("A;B"), QStringLiteral("diz \"oi\""), QStringLiteral("1234.5"),
                               QStringLiteral("-7.0"), QStringLiteral("05/03/2024 00:00:00"),
                               QStringLiteral("linha 1\nlinha 2"), QStringLiteral("=1+1"),
                               QStringLiteral("0101"), QString()}));
        // The texts alone can't tell a real date from a text that looks like one; the types do.
        // "0101" must stay text or its leading zero would be lost, and the NULL must be an empty
        // cell.
        EXPECT_EQ(kinds,
                  (QStringList{QStringLiteral("text"), QStringLiteral("text"), QStringLiteral("number"),
                               QStringLiteral("number"), QStringLiteral("date"), QStringLiteral("text"),
                               QStringLiteral("text"), QStringLiteral("text"), QStringLiteral("empty")}));
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, TypedExport, ::testing::Values(ExportFormat::Csv, ExportFormat::Xlsx),
                         [](const auto& info) { return info.param == ExportFormat::Csv ? "csv" : "xlsx"; });

// A definition over LINHAS (GRUPO, CODIGO), grouped by GRUPO or not.
Report::Definition linesDefinition(bool grouped)
{
    Report::Definition d;
    d.code = QStringLiteral("LINHAS");
    d.title = QStringLiteral("Linhas");
    d.queries.push_back({QString(), QStringLiteral("SELECT GRUPO, CODIGO FROM LINHAS ORDER BY GRUPO, CODIGO")});
    const auto field = [](const char* name, double x) {
        Report::Item i;
        i.type = Report::ItemType::Field;
        i.name = QString::fromLatin1(name);
        i.x = x;
        i.width = 30;
        i.height = 5;
        return i;
    };
    // The group's name ties the two parts together: the header band refers to "grupo", and the
    // group's expression names the column whose value is watched. The query sorts by GRUPO first,
    // so each group's rows come together.
    if (grouped) {
        Report::Group group;
        group.name = QStringLiteral("grupo");
        group.expression = QStringLiteral("GRUPO");
        d.groups.push_back(group);
        Report::Band header;
        header.type = Report::BandType::GroupHeader;
        header.group = QStringLiteral("grupo");
        header.height = 5;
        header.items.push_back(field("GRUPO", 0));
        d.bands.push_back(header);
    }
    Report::Band detail;
    detail.type = Report::BandType::Detail;
    detail.height = 5;
    detail.items.push_back(field("CODIGO", 40));
    d.bands.push_back(detail);
    return d;
}

// The parameter chooses the grouped or the plain definition, since the limit must hold for both.
// It doesn't use ReportFixture: the test makes a database of its own, with just the one table.
class XlsxLimit : public ::testing::TestWithParam<bool>
{
};

// A sheet holds 1 048 576 rows, its header one of them: one more data row is told from the count, before
// the first row is read, and nothing is written.
TEST_P(XlsxLimit, MoreRowsThanASheetHoldsAreRefusedBeforeARowIsRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    DBGeral::ConnectionSettings db;
    db.database = dir.filePath(QStringLiteral("linhas.sqlite"));
    {
        // The query and the connection object live in this block because Qt wants no copy of a
        // connection left when `removeDatabase` is called; outside it, that call would warn that
        // the connection is still in use.
        QSqlDatabase writer = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("linhas_writer"));
        writer.setDatabaseName(db.database);
        ASSERT_TRUE(writer.open());
        QSqlQuery q(writer);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE LINHAS (GRUPO VARCHAR(4) NOT NULL, CODIGO INTEGER NOT NULL "
                                          "PRIMARY KEY)")));
        // One statement generates the numbers 1 to 1048576, one row more than fits under a header.
        // `I % 16` spreads them over 16 groups, G00 to G15, of 65536 rows each: 17 goes to G01.
        ASSERT_TRUE(q.exec(QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < "
                                          "1048576) INSERT INTO LINHAS SELECT printf('G%02d', I % 16), I FROM N")));
        writer.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("linhas_writer"));
    DBGeral::open(db, QStringLiteral("linhas"));
    const QString path = dir.filePath(QStringLiteral("linhas.xlsx"));
    // The highest row count the progress callback reports. It stays 0 only if no progress beyond
    // zero rows was announced before the refusal.
    qint64 read = 0;
    QString message;
    try {
        const QString connection = QStringLiteral("linhas");
        Report::exportRows(Report::Request::build(linesDefinition(GetParam()), {}, connection), connection,
                           ExportFormat::Xlsx, path, [&](qint64 rows, int) { read = std::max(read, rows); });
    } catch (const EUserError& e) {
        message = e.text();
    }
    DBGeral::close(QStringLiteral("linhas"));
    // 1.048.575 is the sheet's 1.048.576 rows less the header. If the export isn't refused, the
    // message stays empty and this fails.
    EXPECT_EQ(message, QStringLiteral("O relatório tem 1.048.576 linhas, mais do que uma planilha comporta "
                                      "(1.048.575): exporte em CSV ou restrinja os filtros."));
    EXPECT_EQ(read, 0);
    // The pattern ends in "*" and hidden files are listed too, so a temporary file named after the
    // target, such as one with a further suffix, would also be found.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.xlsx*")}, QDir::Files | QDir::Hidden), QStringList{});
}

INSTANTIATE_TEST_SUITE_P(Definitions, XlsxLimit, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "grouped" : "plain"; });

// `path` is a function because the folder is known only when the test runs, and because a case may
// have to prepare something in it first. `name` becomes part of the test's name, so it may hold
// only letters, digits and underscores.
struct BadTarget
{
    const char* name;
    std::function<QString(const QString& dir)> path;
    const char* reason;
};

const BadTarget kBadTargets[] = {
    {"existing_folder",
     [](const QString& dir) {
         // A folder with a file's name: the target exists, but can't be opened for writing as a
         // file.
         QDir(dir).mkpath(QStringLiteral("pasta.csv"));
         return dir + QStringLiteral("/pasta.csv");
     },
     "o caminho é um diretório"},
    {"missing_folder", [](const QString& dir) { return dir + QStringLiteral("/nao/existe/coleta.csv"); },
     "arquivo ou diretório inexistente"},
};

class UnwritableExport : public ReportFixture,
                         public ::testing::WithParamInterface<std::tuple<BadTarget, ExportFormat>>
{
};

// Exports to a path that can't be written and expects three things: one error giving the path and
// the reason, the preview still open, and the folder just as it was.
TEST_P(UnwritableExport, SaysWhyAndLeavesNothing)
{
    const auto& [target, format] = GetParam();
    const QString folder = QDir(outDir()).filePath(QStringLiteral("saida"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = target.path(folder);
    // Listed after `target.path`, which may itself create a folder: taken earlier, "pasta.csv"
    // would look like something the export left behind.
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    setDates();
    Dispatch::guard([&] { ReportActions::preview(*window); });
    auto* preview = window->findChild<Report::ReportPreview*>(QStringLiteral("frmVisualizacao"));
    ASSERT_NE(preview, nullptr);
    // Drops whatever was shown while the preview opened, so the comparison below sees the export's
    // dialogs alone.
    dialogs->shown.clear();
    dialogs->saveFileAnswers.push_back(path);
    // The format is passed explicitly because both targets end in ".csv", in the workbook runs as
    // well.
    Dispatch::guard([&] { preview->exportData(format); });
    EXPECT_TRUE(preview->isVisible());
    preview->close();
    // Path and reason go in through a single `arg` call, so a "%2" inside the path wouldn't be
    // taken for the place of the reason.
    EXPECT_EQ(dialogs->texts(QStringLiteral("error")),
              QStringList{QStringLiteral("Não foi possível gravar o arquivo '%1': %2.")
                              .arg(QDir::toNativeSeparators(path), QString::fromUtf8(target.reason))});
    // Folders are listed as well as files, so creating "nao" on the way to the second target would
    // show.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
}

INSTANTIATE_TEST_SUITE_P(Targets, UnwritableExport,
                         ::testing::Combine(::testing::ValuesIn(kBadTargets),
                                            ::testing::Values(ExportFormat::Csv, ExportFormat::Xlsx)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == ExportFormat::Csv ? "_csv" : "_xlsx");
                         });

// `format` is the format of the report item, empty when it has none, and `csv` is the exact field
// expected, with its quotes.
struct FieldCase
{
    const char* name;
    QVariant value;
    const char* format;
    const char* csv;
};

class CsvField : public ::testing::TestWithParam<FieldCase>
{
};

// Checks the field before any reader undoes the quoting, which the tests that go through Python
// can't see. Only the value and the format vary; the column's two names are fixed.
TEST_P(CsvField, IsWhatAPtBrSpreadsheetReads)
{
    const FieldCase& c = GetParam();
    EXPECT_EQ(
        Report::csvField(c.value, {QStringLiteral("F"), QStringLiteral("F"), QString::fromLatin1(c.format)}),
        QString::fromUtf8(c.csv));
}

// The order of the steps shows where they combine: =HYPERLINK("x") first gets its apostrophe, then
// its quotes are doubled and the whole is quoted. "+55 11" gets the apostrophe but needs no
// quotes, and the number -42 gets neither. A number ignores the thousands separator of "#,##0.00",
// and a text in ISO form turns into a date only when the item has a date format.
const FieldCase kFields[] = {
    {"plain_text", QStringLiteral("Arroz 5kg"), "", "Arroz 5kg"},
    {"separator_quoted", QStringLiteral("a;b"), "", "\"a;b\""},
    {"quote_doubled", QStringLiteral("diz \"oi\""), "", "\"diz \"\"oi\"\"\""},
    {"line_break_quoted", QStringLiteral("a\r\nb"), "", "\"a\r\nb\""},
    {"decimal_comma", QVariant(1234.5), "", "1234,5"},
    {"no_thousands_separator", QVariant(1234567.25), "#,##0.00", "1234567,25"},
    {"integer", QVariant(qlonglong(-42)), "", "-42"},
    {"date_value", QVariant(QDate(2024, 3, 5)), "", "05/03/2024"},
    {"date_and_time", QVariant(QDateTime(QDate(2024, 3, 5), QTime(14, 30, 5))), "", "05/03/2024 14:30:05"},
    {"iso_text_of_a_date_column", QStringLiteral("2024-12-31"), "dd/MM/yyyy", "31/12/2024"},
    {"iso_text_elsewhere_stays_text", QStringLiteral("2024-12-31"), "", "2024-12-31"},
    {"null_is_empty", QVariant(), "", ""},
    {"formula_kept_as_text", QStringLiteral("=HYPERLINK(\"x\")"), "", "\"'=HYPERLINK(\"\"x\"\")\""},
    {"plus_kept_as_text", QStringLiteral("+55 11"), "", "'+55 11"},
    {"at_kept_as_text", QStringLiteral("@soma"), "", "'@soma"},
    {"code_with_leading_zero", QStringLiteral("0101"), "", "0101"},
};

INSTANTIATE_TEST_SUITE_P(Values, CsvField, ::testing::ValuesIn(kFields),
                         [](const auto& info) { return std::string(info.param.name); });

// SUP003's footer counts the pages: every page says which it is of how many.
class PageOfPages : public ReportFixture
{
};

TEST_F(PageOfPages, EveryFooterSaysNOfM)
{
    // Enough rows for several pages: Sul's supplier asked for 120 products.
    QStringList rows;
    // Each turn adds a product and its link to supplier F003. For i = 7 the product is T7 with
    // code 02.09.009.0007: the second `arg` pads to four digits, so the codes sort in the order of
    // i.
    for (int i = 0; i < 120; ++i) {
        rows << QStringLiteral(
                    "INSERT INTO PRODUTO VALUES ('T%1', '02.09.009.%2', 'Suco teste %1', 'UN', 'ANA')")
                    .arg(i)
                    .arg(i, 4, 10, QChar(u'0'));
        rows << QStringLiteral("INSERT INTO PRODFORN VALUES ('F003', 'T%1')").arg(i);
    }
    writeRows(rows);
    setDates();
    const QString text = printToPdf();
    ASSERT_EQ(dialogs->texts(QStringLiteral("error")), QStringList{});
    // The PDF's text has a form feed between pages. Empty parts are skipped because one after the
    // last page would count as a page and make the expected total one too high.
    const QStringList pages = text.split(u'\f', Qt::SkipEmptyParts);
    // With a single page, "1 de 1" would be right even if the total were just the current page's
    // number.
    ASSERT_GE(pages.size(), 3);
    // The total expected is the number of pages found in the text: with 4 pages, the second must
    // say "Página 2 de 4".
    for (qsizetype p = 0; p < pages.size(); ++p)
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Página %1 de %2").arg(p + 1).arg(pages.size())))
            << "página " << p + 1 << ":\n"
            << pages[p].toStdString();
}

TEST_F(PageOfPages, TheDesignerOffersItAndItIsSavedAsWritten)
{
    Dispatch::guard([&] { ReportActions::edit(*window); });
    auto* designer = window->findChild<Report::ReportDesigner*>(QStringLiteral("frmReportDesigner"));
    ASSERT_NE(designer, nullptr);
    auto* kinds = designer->findChild<QComboBox*>(QStringLiteral("cbbTipoItem"));
    ASSERT_NE(kinds, nullptr);
    // `findText` gives -1 when the text isn't among the kinds.
    EXPECT_GE(kinds->findText(QStringLiteral("Página N de M")), 0);
    designer->close();

    const Report::Definition d = Report::load(reportDir() + QStringLiteral("/SUP003.xml"));
    // Writes the loaded definition out and reads it again, so the checks below are on what
    // survived the round trip.
    const Report::Definition again = Report::parse(Report::serialize(d), QStringLiteral("copia.xml"));
    const Report::Band* footer = again.band(Report::BandType::PageFooter);
    ASSERT_NE(footer, nullptr);
    // The space at the end of "Página " is part of the check: the number is printed right after
    // this text, and trimming it in the XML would join the two.
    ASSERT_TRUE(std::any_of(footer->items.begin(), footer->items.end(), [](const Report::Item& i) {
        return i.type == Report::ItemType::PageOfPages && i.text == QStringLiteral("Página ");
    }));
    EXPECT_TRUE(Report::countsPages(again));
}

} // namespace
