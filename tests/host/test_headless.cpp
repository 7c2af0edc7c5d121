// The suphost executable run without a display, as a scheduled job runs it: the screen opened
// offscreen, controls set by name, one command, the outcome in the exit status, standard error and
// the files written.
#include "DemoData.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Rows that others refer to come first: branch 0001 before 0002, which names it, and supplier and
// products before PRODFORN. F001 supplies all three products, so a report without a product range
// has three items, and the range 01.01.002.0001 to 01.02.001.0001 has two, leaving out the rice.
const char* const kRows[] = {
    "INSERT INTO FILIAL VALUES ('0001', 'Matriz São Paulo', NULL)",
    "INSERT INTO FILIAL VALUES ('0002', 'Filial Campinas', '0001')",
    "INSERT INTO REGIAO VALUES ('01', 'Sudeste')",
    "INSERT INTO OPERADOR VALUES ('ANA', 'Ana Souza')",
    "INSERT INTO COMPRADOR VALUES ('ANA')",
    "INSERT INTO ARVPROD VALUES ('01', 'Alimentos', 1)",
    "INSERT INTO PRODUTO VALUES ('P1', '01.01.001.0001', 'Arroz tipo 1 5kg', 'PCT', 'ANA')",
    "INSERT INTO PRODUTO VALUES ('P2', '01.01.002.0001', 'Feijão carioca 1kg', 'PCT', 'ANA')",
    "INSERT INTO PRODUTO VALUES ('P3', '01.02.001.0001', 'Suco de uva 1L', 'UN', 'ANA')",
    "INSERT INTO FORNECEDOR VALUES ('F001', 'Zeta Alimentos Ltda', '01', 'J', '11.222.333/0001-44', NULL, "
    "NULL, 'S')",
    "INSERT INTO PRODFORN VALUES ('F001', 'P1')",
    "INSERT INTO PRODFORN VALUES ('F001', 'P2')",
    "INSERT INTO PRODFORN VALUES ('F001', 'P3')",
};

// The external pdftotext writes to standard output, with -layout so that the columns of a printed
// row stay on one line. If it cannot be started, runs over a minute or fails, a marker text comes
// back, which then shows up in the message of the failing check.
QString pdfText(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<pdftotext falhou>");
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The exit code stays -1 when the host did not end by itself, which matches none of the statuses
// the tests expect.
struct Outcome
{
    int exitCode = -1;
    QString err;
};

// Each test gets its own temporary folder with the database, the reports and the configuration.
// The host is a separate process, so the fixture and the host meet only through those files, the
// command line and the outcome.
class Headless : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        DBGeral::ConnectionSettings db;
        db.driver = QStringLiteral("sqlite");
        db.database = dir.filePath(QStringLiteral("sup.sqlite"));
        {
            // The block ends the life of the QSqlDatabase handle before removeDatabase; Qt warns
            // of a connection still in use if a handle is left.
            QSqlDatabase writer = DemoData::openWritable(db, QStringLiteral("headless_writer"));
            DemoData::createSchema(writer, db.driver);
            for (const char* row : kRows)
                DemoData::exec(writer, QString::fromUtf8(row));
            writer.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("headless_writer"));
        ASSERT_TRUE(QDir().mkpath(reports()));
        // The report is copied because tests add files to this folder and save copies into it; the
        // source tree stays as it is.
        ASSERT_TRUE(QFile::copy(QStringLiteral(SUP_SOURCE_DIR "/reports/SUP003.xml"),
                                reports() + QStringLiteral("/SUP003.xml")));

        config = dir.filePath(QStringLiteral("suphost.ini"));
        // QSettings writes its values to the file when it is destroyed at the end of SetUp, before
        // a test starts the host.
        QSettings ini(config, QSettings::IniFormat);
        ini.setValue(QStringLiteral("packages/folder"), QStringLiteral(SUP_PACKAGE_DIR));
        ini.setValue(QStringLiteral("reports/folder"), reports());
        ini.setValue(QStringLiteral("database/driver"), db.driver);
        ini.setValue(QStringLiteral("database/database"), db.database);
        // Branch 0002 belongs to 0001, so the print has to show 0002 as the requesting branch and
        // 0001 as the purchasing centre.
        ini.setValue(QStringLiteral("session/branch"), QStringLiteral("0002"));
        // The mask of the product code fields; the refusals of codes that do not fit quote it.
        ini.setValue(QStringLiteral("session/product_picture"), QStringLiteral("99.99.999.9999"));
        ini.setValue(QStringLiteral("session/locale"), QStringLiteral("pt_BR"));
    }

    QString reports() const { return dir.filePath(QStringLiteral("relatorios")); }
    QString pdf() const { return dir.filePath(QStringLiteral("coleta.pdf")); }

    // Puts the options common to most runs first, then one --set per entry, then the command. A
    // test that needs other leading options calls start() instead.
    Outcome run(const QStringList& sets, const QStringList& command)
    {
        QStringList args{QStringLiteral("--headless"), QStringLiteral("--config"), config,
                         QStringLiteral("--open"), QStringLiteral("SUP00300")};
        for (const QString& s : sets)
            args << QStringLiteral("--set") << s;
        return start(args << command);
    }

    Outcome start(const QStringList& args)
    {
        QProcess host;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name)); // nothing to show on: --headless alone must do
        // The user's settings folder is moved into the temporary one, so the host does not see the
        // variants of whoever runs the tests; personal variants are written below this folder by
        // the variant tests.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        host.setProcessEnvironment(env);
        host.start(QStringLiteral(SUPHOST_EXE), args);
        // Also false when the host could not be started. The default Outcome then reports -1 with
        // an empty error text, and the QProcess destructor kills a host that still runs.
        if (!host.waitForFinished(60000))
            return {};
        // After a crash exitCode() has no meaning, so it is replaced by -1 and cannot pass for a
        // refusal.
        return {host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1,
                QString::fromLocal8Bit(host.readAllStandardError())};
    }

    // Deletes the folder and all that the test and the host wrote there when the fixture is
    // destroyed.
    QTemporaryDir dir;
    QString config;
};

const QStringList kDates = {QStringLiteral("depDataIni=01/03/2024"), QStringLiteral("depDataFin=31/03/2024")};

TEST_F(Headless, PrintWritesThePdfOfTheFilters)
{
    // The range starts after the rice, P1, and ends at the juice, P3: beans and juice remain,
    // hence the total of 2 and no "Arroz" in the text.
    const Outcome out =
        run(kDates + QStringList{QStringLiteral("medCdProdutoIni=01.01.002.0001"),
                                 QStringLiteral("medCdProdutoFin=01.02.001.0001")},
            {QStringLiteral("--command"), QStringLiteral("print"), QStringLiteral("--output"), pdf()});
    // An ASSERT, since without a successful run there is no PDF to read.
    ASSERT_EQ(out.exitCode, 0) << out.err.toStdString();
    ASSERT_TRUE(QFile::exists(pdf()));
    const QString text = pdfText(pdf());
    for (const char* part : {"Central de compras: 0001", "Matriz São Paulo", "Filial solicitante: 0002",
                             "Validade: 01/03/2024", "a 31/03/2024", "Zeta Alimentos Ltda",
                             "Feijão carioca 1kg", "Suco de uva 1L", "Total de itens solicitados: 2"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << " in\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Arroz"))) << text.toStdString();
}

// A scheduled run of the standard report is not stopped by somebody's broken copy beside it: the copy
// is named on standard error, the report printed.
TEST_F(Headless, ABrokenCopyBesideTheReportIsToldAndThePrintGoesOn)
{
    QFile broken(reports() + QStringLiteral("/SUP003-quebrado.xml"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // Cut off inside the title, so neither element is closed and the file is not well-formed XML.
    broken.write("<report version=\"1\" code=\"SUP003\"><title>sem fim");
    // Closed before the run, so that the bytes are on disk when the other process reads the
    // folder.
    broken.close();
    const Outcome out =
        run(kDates, {QStringLiteral("--command"), QStringLiteral("print"), QStringLiteral("--output"), pdf()});
    EXPECT_EQ(out.exitCode, 0) << out.err.toStdString();
    EXPECT_TRUE(QFile::exists(pdf()));
    EXPECT_TRUE(out.err.contains(QStringLiteral("Aviso: "))) << out.err.toStdString();
    EXPECT_TRUE(out.err.contains(QStringLiteral("SUP003-quebrado.xml"))) << out.err.toStdString();
}

// The export reads the rows the print lays out: one line per product the PDF lists, the header first.
TEST_F(Headless, ExportWritesTheRowsThePrintShows)
{
    // The same filters go to both runs; otherwise the two row counts could not be compared.
    const QStringList filters = kDates + QStringList{QStringLiteral("medCdProdutoIni=01.01.002.0001"),
                                                     QStringLiteral("medCdProdutoFin=01.02.001.0001")};
    ASSERT_EQ(run(filters, {QStringLiteral("--command"), QStringLiteral("print"), QStringLiteral("--output"), pdf()})
                  .exitCode,
              0);
    // Counts the lines that begin with a product code, such as "01.01.002.0001 Feijão". Multiline
    // mode lets ^ match at each line start, so codes further along a line do not count; blanks and
    // tabs are named instead of \s, which could run across line ends.
    static const QRegularExpression code(QStringLiteral("^[ \\t]*\\d{2}\\.\\d{2}\\.\\d{3}\\.\\d{4}\\s"),
                                         QRegularExpression::MultilineOption);
    const QString printed = pdfText(pdf());
    const qsizetype products = printed.count(code);
    // Guards the comparisons below: with no product found, an export of a header alone would match
    // the print.
    ASSERT_GE(products, 2) << printed.toStdString();

    const QString csv = dir.filePath(QStringLiteral("coleta.csv"));
    Outcome out = run(filters, {QStringLiteral("--command"), QStringLiteral("export"), QStringLiteral("--format"),
                                QStringLiteral("csv"), QStringLiteral("--output"), csv});
    ASSERT_EQ(out.exitCode, 0) << out.err.toStdString();
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QString text = QString::fromUtf8(bytes);
    // The three bytes are the UTF-8 byte order mark, by which spreadsheet programs recognise the
    // encoding. The heading "Região" is cut before its accented letter; the R right after the last
    // escape is no hexadecimal digit, so the escape ends where it should.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBFRegi")) << text.left(80).toStdString();
    // The last line ends in a line break too, so the breaks number the products plus the header: 3
    // for the two products here.
    EXPECT_EQ(text.count(QStringLiteral("\r\n")), products + 1) << text.toStdString() << printed.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(";Feijão carioca 1kg;"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Arroz"))) << text.toStdString();

    const QString xlsx = dir.filePath(QStringLiteral("coleta.xlsx"));
    out = run(filters, {QStringLiteral("--command"), QStringLiteral("export"), QStringLiteral("--format"),
                        QStringLiteral("xlsx"), QStringLiteral("--output"), xlsx});
    ASSERT_EQ(out.exitCode, 0) << out.err.toStdString();
    QProcess python;
    // openpyxl reads the workbook independently of the code that wrote it. The script prints the
    // last used row, the first heading and the freeze position.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, openpyxl; ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]; "
                                 "print(ws.max_row, ws['A1'].value, ws.freeze_panes)"),
                  xlsx});
    ASSERT_TRUE(python.waitForFinished(60000));
    // For two products the line reads "3 Região A2": a header and two rows, with the panes frozen
    // at A2, which keeps the header row in view.
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
              QStringLiteral("%1 Região A2").arg(products + 1))
        << python.readAllStandardError().toStdString();
}

// The demo database of 300 products, with suppliers and products whose texts a CSV must quote or keep
// from being read as formulas.
const char* const kAwkwardRows[] = {
    "INSERT INTO FORNECEDOR VALUES ('900001', 'Comércio \"Aliança\"; Filial 2', 'SUL', 'F', "
    "'123.456.789-09', NULL, '@contato', 'S')",
    "INSERT INTO FORNECEDOR VALUES ('900002', ' Espaço Inicial', 'N', 'O', '=1+2', '+55 (11) 4000-0000', "
    "'a' || char(13) || char(10) || 'b', 'S')",
    "INSERT INTO PRODUTO VALUES ('9000001', '01.01.001.9001', 'Óleo \"extra\"; 900ml', 'UN', 'nhoffmann')",
    "INSERT INTO PRODUTO VALUES ('9000002', '01.01.001.9002', '-Desconto ', 'CX', 'nhoffmann')",
    "INSERT INTO PRODFORN VALUES ('900001', '9000001')",
    "INSERT INTO PRODFORN VALUES ('900001', '9000002')",
    "INSERT INTO PRODFORN VALUES ('900002', '9000001')",
    "INSERT INTO PRODFORN VALUES ('000001', '9000002')",
};

// An unreadable file gives a text naming its path instead of an empty array, so that a failed
// comparison tells which file it was.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<" + QFile::encodeName(path) + " não lido>");
}

// Points the host's configuration at another SQLite file.
void useDatabase(const QString& config, const QString& file)
{
    // A local object, so the value is on disk when the function returns and the next run finds it.
    QSettings ini(config, QSettings::IniFormat);
    ini.setValue(QStringLiteral("database/database"), file);
}

// The export reads the rows straight into the file: byte for byte what the export through the preview
// wrote for the same data (the committed file), quotes, apostrophes, line breaks and accents included.
TEST_F(Headless, TheCsvIsByteForByteTheOneThePreviewWrote)
{
    DBGeral::ConnectionSettings db;
    db.database = dir.filePath(QStringLiteral("demo300.sqlite"));
    DemoOptions options;
    options.products = 300;
    DemoData::create(db, options);
    {
        // The same scope rule as in SetUp: the handle has to be gone before its connection is
        // removed.
        QSqlDatabase writer = DemoData::openWritable(db, QStringLiteral("headless_awkward"));
        for (const char* row : kAwkwardRows)
            DemoData::exec(writer, QString::fromUtf8(row));
        writer.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("headless_awkward"));
    useDatabase(config, db.database);
    const QString csv = dir.filePath(QStringLiteral("coleta.csv"));
    const Outcome out = run(kDates, {QStringLiteral("--command"), QStringLiteral("export"), QStringLiteral("--format"),
                                     QStringLiteral("csv"), QStringLiteral("--output"), csv});
    ASSERT_EQ(out.exitCode, 0) << out.err.toStdString();
    const QByteArray expected = bytesOf(QStringLiteral(SUP_HOST_FIXTURES "/sup003-demo300.csv"));
    const QByteArray written = bytesOf(csv);
    // Proves that the committed file was read and is of the expected size class: the marker text
    // of bytesOf has no line break and would stop here. There are more lines than products because
    // a product has a row for each of its suppliers.
    ASSERT_GT(expected.count("\r\n"), 400);
    // The sizes are compared first, which gives a short message when rows are lost or added.
    EXPECT_EQ(written.size(), expected.size());
    // Compared as a bool, so that a failure prints the first 2000 bytes instead of both files
    // whole.
    EXPECT_TRUE(written == expected) << written.left(2000).toStdString();
}

// More rows than a sheet holds: refused with the count's total before a row is read, nothing written.
TEST_F(Headless, AnXlsxOfMoreRowsThanASheetHoldsIsRefusedWithTheirCount)
{
    {
        DBGeral::ConnectionSettings db;
        db.database = dir.filePath(QStringLiteral("sup.sqlite"));
        QSqlDatabase writer = DemoData::openWritable(db, QStringLiteral("headless_many"));
        // 1 025 suppliers of 1 024 products each: 1 049 600 rows, 1 025 past a sheet's 1 048 575.
        DemoData::exec(writer, QStringLiteral("DROP TRIGGER PRODUTO_PALAVRA_AI"));
        // The recursion counts from 1 to 1021; with P1 to P3 from the fixture that makes 1 024
        // products. printf pads the number to four digits, so each code keeps the form of the
        // mask, 02.01.001.0001 to 02.01.001.1021.
        DemoData::exec(writer, QStringLiteral(
            "INSERT INTO PRODUTO WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 1021) "
            "SELECT 'Q' || I, printf('02.01.001.%04d', I), 'Produto ' || I, 'UN', 'ANA' FROM N"));
        // 1 024 new suppliers and F001 from the fixture make 1 025.
        DemoData::exec(writer, QStringLiteral(
            "INSERT INTO FORNECEDOR WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 1024) "
            "SELECT printf('G%04d', I), 'Fornecedor ' || I, '01', 'J', NULL, NULL, NULL, 'S' FROM N"));
        // The three links of F001 are removed, because the insert that follows creates them again.
        DemoData::exec(writer, QStringLiteral("DELETE FROM PRODFORN"));
        // No join condition: each supplier is paired with each product, 1 025 times 1 024, which
        // is 1 049 600 rows.
        DemoData::exec(writer, QStringLiteral(
            "INSERT INTO PRODFORN SELECT F.CDFORNEC, P.CDPRODUTO FROM FORNECEDOR F, PRODUTO P"));
        writer.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("headless_many"));
    const QString xlsx = dir.filePath(QStringLiteral("coleta.xlsx"));
    const Outcome out = run(kDates, {QStringLiteral("--command"), QStringLiteral("export"),
                                     QStringLiteral("--format"), QStringLiteral("xlsx"), QStringLiteral("--output"),
                                     xlsx});
    EXPECT_EQ(out.exitCode, 1) << out.err.toStdString();
    // A sheet has 1 048 576 rows and the header takes one, which leaves the 1 048 575 of the
    // message. Qt may write notices of its own before it, so the last line is what counts.
    EXPECT_EQ(out.err.trimmed().split(u'\n').last(),
              QStringLiteral("O relatório tem 1.049.600 linhas, mais do que uma planilha comporta (1.048.575): "
                             "exporte em CSV ou restrinja os filtros."))
        << out.err.toStdString();
    // The trailing star and the hidden files also catch a temporary file left beside the target
    // under a longer name.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.xlsx*")}, QDir::Files | QDir::Hidden), QStringList{});
}

TEST_F(Headless, AnExportARuleRefusesWritesNothing)
{
    const QString csv = dir.filePath(QStringLiteral("coleta.csv"));
    // An initial product without a final one: the request itself is well formed, but a rule of the
    // screen refuses it, which gives status 1 instead of the 2 of a wrong request.
    const Outcome out = run(kDates + QStringList{QStringLiteral("medCdProdutoIni=01.01.002.0001")},
                            {QStringLiteral("--command"), QStringLiteral("export"), QStringLiteral("--format"),
                             QStringLiteral("csv"), QStringLiteral("--output"), csv});
    EXPECT_EQ(out.exitCode, 1) << out.err.toStdString();
    EXPECT_EQ(out.err.trimmed().split(u'\n').last(), QStringLiteral("Produto final deve ser informado."));
    // Neither the CSV nor a partly written file under a name built from it may remain.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.csv*")}, QDir::Files | QDir::Hidden), QStringList{});
}

TEST_F(Headless, ARuleThatRefusesExitsWithItsMessageAndWritesNothing)
{
    const Outcome out =
        run(kDates + QStringList{QStringLiteral("medCdProdutoIni=01.01.002.0001")},
            {QStringLiteral("--command"), QStringLiteral("print"), QStringLiteral("--output"), pdf()});
    EXPECT_EQ(out.exitCode, 1);
    // The window's message, once and last (Qt's own notices of the platform may come before it).
    const QStringList lines = out.err.trimmed().split(u'\n');
    EXPECT_EQ(lines.last(), QStringLiteral("Produto final deve ser informado.")) << out.err.toStdString();
    // The message must not be repeated, for instance once by the rule and again by the command
    // that failed.
    EXPECT_EQ(lines.filter(QStringLiteral("Produto")).size(), 1) << out.err.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.pdf*")}, QDir::Files | QDir::Hidden),
              QStringList{});
}

// A code the product list does not have: the system's message, with the field and the code it was
// given, since a log has no focus to show which field it was.
TEST_F(Headless, AnUnknownProductIsNamedWithItsFieldAndCode)
{
    // The code fits the mask, so setting the field succeeds; the refusal comes from looking it up
    // among the products.
    const Outcome out =
        run(kDates + QStringList{QStringLiteral("medCdProdutoIni=01.01.001.9999")},
            {QStringLiteral("--command"), QStringLiteral("print"), QStringLiteral("--output"), pdf()});
    EXPECT_EQ(out.exitCode, 1) << out.err.toStdString();
    // The caption of the field comes before the code, so a log tells the initial product from the
    // final one.
    EXPECT_EQ(out.err.trimmed().split(u'\n').last(),
              QStringLiteral("Produto inicial: 01.01.001.9999 — Produto não cadastrado."))
        << out.err.toStdString();
    EXPECT_FALSE(QFile::exists(pdf()));
}

// The mask's separators may be left out, as they are when typed: the code is the same.
TEST_F(Headless, ACodeGivenWithoutItsSeparatorsIsTheSameCode)
{
    // 01010020001 stands for 01.01.002.0001. The final code keeps its separators, so both
    // spellings are used in one run.
    const Outcome out =
        run(kDates + QStringList{QStringLiteral("medCdProdutoIni=01010020001"),
                                 QStringLiteral("medCdProdutoFin=01.02.001.0001")},
            {QStringLiteral("--command"), QStringLiteral("print"), QStringLiteral("--output"), pdf()});
    ASSERT_EQ(out.exitCode, 0) << out.err.toStdString();
    // The total of 2 is that of the same range written in full; had the code been read
    // differently, the range would have held other products.
    EXPECT_TRUE(pdfText(pdf()).contains(QStringLiteral("Total de itens solicitados: 2")))
        << out.err.toStdString();
}

TEST_F(Headless, ARefusedPrintLeavesAnEarlierFileAsItWasAndIsNoSuccess)
{
    {
        // The block closes the file, so its content is on disk before the host starts.
        QFile earlier(pdf());
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("de ontem");
    }
    // Refused by the same rule as above, but with a file already in the place of the output.
    const Outcome out =
        run(kDates + QStringList{QStringLiteral("medCdProdutoIni=01.01.002.0001")},
            {QStringLiteral("--command"), QStringLiteral("print"), QStringLiteral("--output"), pdf()});
    // The status is what tells the failure here: the output file exists after the run, just as it
    // did before.
    EXPECT_EQ(out.exitCode, 1) << out.err.toStdString();
    QFile earlier(pdf());
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    // The old content has to survive whole: the target may not be opened for writing before the
    // rules have passed.
    EXPECT_EQ(earlier.readAll(), QByteArray("de ontem"));
}

TEST_F(Headless, SaveAsWritesTheCopyUnderTheTitle)
{
    // The title becomes the file name: lower case, hyphens for the blanks, and the report code in
    // front.
    const Outcome out = run(kDates, {QStringLiteral("--command"), QStringLiteral("saveas"),
                                     QStringLiteral("--title"), QStringLiteral("Coleta de segunda-feira")});
    ASSERT_EQ(out.exitCode, 0) << out.err.toStdString();
    // The whole folder is compared, hidden files included, so a leftover temporary file would fail
    // the test. The copy sorts first because a hyphen comes before a dot.
    EXPECT_EQ(
        QDir(reports()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
        (QStringList{QStringLiteral("SUP003-coleta-de-segunda-feira.xml"), QStringLiteral("SUP003.xml")}));
    QFile copy(reports() + QStringLiteral("/SUP003-coleta-de-segunda-feira.xml"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // The title is stored in the file as it was given, capital and blanks included; the altered
    // form is for the file name alone.
    EXPECT_TRUE(
        QString::fromUtf8(copy.readAll()).contains(QStringLiteral("title=\"Coleta de segunda-feira\"")));
}

TEST_F(Headless, IsoDatesAndAPickOfCodesThePickerOffersPrint)
{
    // The picker button works only with the list option chosen, hence rbtListaRegi=true beside the
    // pick. The initial date is given in ISO form and the final one in the Brazilian form, to show
    // that both may stand in one request.
    const Outcome out =
        run({QStringLiteral("depDataIni=2024-03-01"), QStringLiteral("depDataFin=31/03/2024"),
             QStringLiteral("rbtListaRegi=true")},
            {QStringLiteral("--pick"), QStringLiteral("sbtRegiao=01"), QStringLiteral("--command"),
             QStringLiteral("print"), QStringLiteral("--output"), pdf()});
    ASSERT_EQ(out.exitCode, 0) << out.err.toStdString();
    const QString text = pdfText(pdf());
    // The ISO date is printed in the Brazilian form, which shows that it was read as 1 March and
    // not as 3 January.
    EXPECT_TRUE(text.contains(QStringLiteral("Validade: 01/03/2024"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Zeta Alimentos Ltda"))) << text.toStdString();
}

// A variant file as the window writes it (the format of docs/variants.md).
void writeVariant(const QString& folder, const QString& name, const QByteArray& state)
{
    // A failed ASSERT leaves just this helper, not the test that called it; the failure is still
    // recorded.
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile file(folder + u'/' + name + QStringLiteral(".variant.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The first raw literal ends in a double quote and the next one begins with one, which puts
    // the name between quotes. Neither name nor state is escaped: a name with a quote or backslash
    // would break the JSON, and the state has to be a JSON object already.
    file.write(R"({"version": 1, "name": ")" + name.toUtf8() + R"(", "screen": "SUP00300", "state": )" +
               state + "}");
}

TEST_F(Headless, AVariantGivesTheFiltersAndSetOverridesIt)
{
    {
        QSettings ini(config, QSettings::IniFormat);
        ini.setValue(QStringLiteral("variants/shared_folder"),
                     dir.filePath(QStringLiteral("compartilhadas")));
    }
    // Personal: March 2024, the products from feijão on; a shared one of the same name is hidden by it.
    const QByteArray march = R"({"regions": {"mode": "list", "codes": ["01"]}, "buyers": {"mode": "all"},
        "validity": {"rule": "fixed", "from": "2024-03-01", "to": "2024-03-31"},
        "products": {"from": "01.01.002.0001", "to": "01.02.001.0001"}, "ordering": "code", "level": 0})";
    // The path continues the XDG_CONFIG_HOME that start() sets, so the host takes this file for a
    // personal variant.
    writeVariant(dir.filePath(QStringLiteral("config/SupApp/suphost/variants/SUP00300")),
                 QStringLiteral("Segunda"), march);
    // Its dates lie in 2030, so the printed validity tells which of the two files of this name was
    // used.
    writeVariant(dir.filePath(QStringLiteral("compartilhadas/SUP00300")), QStringLiteral("Segunda"),
                 R"({"validity": {"rule": "fixed", "from": "2030-01-01", "to": "2030-01-02"}})");
    writeVariant(dir.filePath(QStringLiteral("compartilhadas/SUP00300")), QStringLiteral("Empresa"), march);

    const QStringList print{QStringLiteral("--command"), QStringLiteral("print"), QStringLiteral("--output"),
                            pdf()};
    // No --set at all: dates, region and products come from the variant alone.
    Outcome out = run({}, QStringList{QStringLiteral("--variant"), QStringLiteral("Segunda")} + print);
    ASSERT_EQ(out.exitCode, 0) << out.err.toStdString();
    QString text = pdfText(pdf());
    EXPECT_TRUE(text.contains(QStringLiteral("Validade: 01/03/2024"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Total de itens solicitados: 2"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Arroz"))) << text.toStdString();

    // The shared one, with the product range overridden on the command line.
    out = run({QStringLiteral("medCdProdutoIni=01.01.001.0001"), QStringLiteral("depDataFin=15/03/2024")},
              QStringList{QStringLiteral("--variant"), QStringLiteral("Empresa")} + print);
    ASSERT_EQ(out.exitCode, 0) << out.err.toStdString();
    text = pdfText(pdf());
    // The end date comes from the command line, which overrides the 31/03/2024 of the variant.
    EXPECT_TRUE(text.contains(QStringLiteral("a 15/03/2024"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Arroz"))) << text.toStdString();
    // The range now begins at the rice while its end is still the 01.02.001.0001 of the variant,
    // so all three products are in: --set replaces single fields, not the whole state.
    EXPECT_TRUE(text.contains(QStringLiteral("Total de itens solicitados: 3"))) << text.toStdString();

    // A region gone since: named, and the run refused rather than run on another filter.
    writeVariant(dir.filePath(QStringLiteral("compartilhadas/SUP00300")), QStringLiteral("Antiga"),
                 R"({"regions": {"mode": "list", "codes": ["01", "99"]}, "buyers": {"mode": "all"},
                     "validity": {"rule": "today"}, "products": {}, "ordering": "code", "level": 0})");
    out = run({}, QStringList{QStringLiteral("--variant"), QStringLiteral("Antiga")} + print);
    // Region 01 still exists, but the run is refused all the same: dropping 99 without a word
    // would print a report on other filters than those saved.
    EXPECT_EQ(out.exitCode, 1) << out.err.toStdString();
    EXPECT_TRUE(out.err.contains(QStringLiteral("Região: não existe(m) mais 99."))) << out.err.toStdString();

    out = run({}, QStringList{QStringLiteral("--variant"), QStringLiteral("Terça")} + print);
    // An unknown name is a wrong request, status 2, unlike the variant above, which was found but
    // could not be applied.
    EXPECT_EQ(out.exitCode, 2);
    // Personal variants are listed first, then the shared ones by name. Segunda appears once
    // although both folders hold it.
    EXPECT_EQ(out.err.trimmed().split(u'\n').last(),
              QStringLiteral("Variante 'Terça' não encontrada. Variantes conhecidas: Segunda, Antiga, Empresa."))
        << out.err.toStdString();
}

// One damaged file in the shared folder spoils only its own variant: named once, the others run.
TEST_F(Headless, ADamagedSharedVariantSpoilsOnlyItself)
{
    const QString shared = dir.filePath(QStringLiteral("compartilhadas"));
    {
        QSettings ini(config, QSettings::IniFormat);
        ini.setValue(QStringLiteral("variants/shared_folder"), shared);
    }
    // The empty product codes mean no range, so the report has all three products.
    const QByteArray march = R"({"regions": {"mode": "all"}, "buyers": {"mode": "all"},
        "validity": {"rule": "fixed", "from": "2024-03-01", "to": "2024-03-31"},
        "products": {"from": "", "to": ""}, "ordering": "code", "level": 0})";
    writeVariant(dir.filePath(QStringLiteral("config/SupApp/suphost/variants/SUP00300")),
                 QStringLiteral("Minha"), march);
    writeVariant(shared + QStringLiteral("/SUP00300"), QStringLiteral("Empresa"), march);
    {
        QFile damaged(shared + QStringLiteral("/SUP00300/Quebrada.variant.json"));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        // Well-formed JSON, but not what writeVariant produces: the version is 1.0000001 instead
        // of 1, no screen is named and the state is empty.
        damaged.write(R"({"version": 1.0000001, "name": "Quebrada", "state": {}})");
    }
    // One personal and one shared variant, as the damaged file may disturb neither kind.
    for (const QString& name : {QStringLiteral("Minha"), QStringLiteral("Empresa")}) {
        // Removes the PDF of the round before, so that the text read below was printed by this
        // run.
        QFile::remove(pdf());
        const Outcome out = run({}, {QStringLiteral("--variant"), name, QStringLiteral("--command"),
                                     QStringLiteral("print"), QStringLiteral("--output"), pdf()});
        EXPECT_EQ(out.exitCode, 0) << name.toStdString() << ": " << out.err.toStdString();
        EXPECT_TRUE(pdfText(pdf()).contains(QStringLiteral("Total de itens solicitados: 3")))
            << name.toStdString();
        // Named once even though this run did not ask for it.
        EXPECT_EQ(out.err.count(QStringLiteral("Quebrada.variant.json")), 1) << out.err.toStdString();
        EXPECT_TRUE(out.err.contains(QStringLiteral("Aviso: O arquivo de variante")))
            << out.err.toStdString();
    }
    QFile::remove(pdf());
    const Outcome out =
        run({}, {QStringLiteral("--variant"), QStringLiteral("Quebrada"), QStringLiteral("--command"),
                 QStringLiteral("print"), QStringLiteral("--output"), pdf()});
    // Asked for by name, the damaged variant stops the run with status 1: the file is there but
    // cannot be loaded, which differs from a name nobody has.
    EXPECT_EQ(out.exitCode, 1) << out.err.toStdString();
    // The beginning alone is compared; the rest of the line is left open.
    EXPECT_TRUE(out.err.trimmed().split(u'\n').last().startsWith(
        QStringLiteral("A variante 'Quebrada' não foi carregada: O arquivo de variante")))
        << out.err.toStdString();
    EXPECT_FALSE(QFile::exists(pdf()));
}

// A shared variant that someone else may have written is refused, naming the file and why; a
// configured group makes its members' files trusted.
TEST_F(Headless, ASharedVariantOthersMayHaveWrittenIsRefused)
{
    const QString shared = dir.filePath(QStringLiteral("compartilhadas"));
    {
        QSettings ini(config, QSettings::IniFormat);
        ini.setValue(QStringLiteral("variants/shared_folder"), shared);
    }
    writeVariant(shared + QStringLiteral("/SUP00300"), QStringLiteral("Empresa"),
                 R"({"validity": {"rule": "fixed", "from": "2024-03-01", "to": "2024-03-31"}})");
    const QString file = shared + QStringLiteral("/SUP00300/Empresa.variant.json");
    const QStringList print{QStringLiteral("--variant"), QStringLiteral("Empresa"),
                            QStringLiteral("--command"), QStringLiteral("print"),
                            QStringLiteral("--output"),  pdf()};
    // Adds write permission for others to the bits the file has, leaving the rest alone, so this
    // is the one reason for the refusal.
    QFile::setPermissions(file, QFile::permissions(file) | QFile::WriteOther);
    Outcome out = run({}, print);
    EXPECT_EQ(out.exitCode, 1) << out.err.toStdString();
    // The whole line is compared, with the path put in, because an administrator needs to learn
    // from the log which file to look at.
    EXPECT_EQ(
        out.err.trimmed().split(u'\n').last(),
        QStringLiteral("A variante 'Empresa' não foi carregada: O arquivo de variante compartilhada '%1' foi "
                       "ignorado: ele pode ser alterado por qualquer usuário.")
            .arg(file))
        << out.err.toStdString();
    EXPECT_FALSE(QFile::exists(pdf()));

    // Taken back, so that the next refusal can come from the owner alone.
    QFile::setPermissions(file, QFile::permissions(file) & ~QFile::WriteOther);
    // Giving a file away takes privileges an ordinary user lacks, and a user who is nobody would
    // own the file himself; the rest is then skipped, while the checks above have already counted.
    if (::chown(QFile::encodeName(file).constData(), 65534, 65534) != 0 || geteuid() == 65534)
        GTEST_SKIP() << "this user cannot give a file to nobody";
    out = run({}, print);
    EXPECT_EQ(out.exitCode, 1) << out.err.toStdString();
    // The permissions are in order now; the file is refused because of who owns it.
    EXPECT_TRUE(out.err.contains(QStringLiteral("ele pertence a nobody"))) << out.err.toStdString();
    {
        // Between the last two runs this setting alone changes. The chown above gave the file to
        // nobody, who counts as a member of the group named here.
        QSettings ini(config, QSettings::IniFormat);
        ini.setValue(QStringLiteral("variants/shared_group"), QStringLiteral("nogroup"));
    }
    out = run({}, print);
    EXPECT_EQ(out.exitCode, 0) << out.err.toStdString();
    EXPECT_TRUE(QFile::exists(pdf()));
}

// A request that cannot be honoured as given: status 2, its message last on standard error, nothing
// written. %CONFIG% and %PDF% stand for the fixture's files.
struct WrongRequest
{
    // Becomes the name of the test case, so it has to be unique and made of letters, digits and
    // underscores.
    const char* name;
    std::vector<const char*> args; // after --headless --config %CONFIG% --open SUP00300 (unless "!")
    const char* message;           // the last line of standard error, exactly
};

// Each message names the first thing wrong, as with the letters given for both product fields,
// where the initial one is named. A pick names only the codes not offered: of 01,99,SUL just 99
// and SUL. A week of 010 is refused although 10 is in range, since the box holds two characters.
// The row without --headless passes -platform offscreen itself, because start() removes the
// display.
const WrongRequest kWrongRequests[] = {
    {"pick_without_lista",
     {"--set", "depDataIni=01/03/2024", "--set", "depDataFin=31/03/2024", "--pick", "sbtRegiao=01",
      "--command", "print", "--output", "%PDF%"},
     "O botão 'sbtRegiao' só pesquisa com \"Lista\" escolhida: acrescente --set rbtListaRegi=true."},
    {"pick_of_codes_the_picker_does_not_offer",
     {"--set", "depDataIni=01/03/2024", "--set", "depDataFin=31/03/2024", "--set", "rbtListaRegi=true",
      "--pick", "sbtRegiao=01,99,SUL", "--command", "print", "--output", "%PDF%"},
     "A lista Região de --pick sbtRegiao não tem o(s) código(s): 99, SUL."},
    {"pick_of_buyers_the_picker_does_not_offer",
     {"--set", "rbtListaComp=true", "--pick", "sbtComprador=ANA,BETO", "--command", "print", "--output",
      "%PDF%"},
     "A lista Comprador de --pick sbtComprador não tem o(s) código(s): BETO."},
    {"pick_on_a_single_code_lookup",
     {"--pick", "sbtProdIni=01.01.001.0001", "--command", "print", "--output", "%PDF%"},
     "O botão 'sbtProdIni' pesquisa um só código: use --set medCdProdutoIni=CÓDIGO em vez de --pick."},
    {"pick_without_codes",
     {"--pick", "sbtRegiao=,", "--command", "print", "--output", "%PDF%"},
     "Nenhum código em --pick: 'sbtRegiao=,'."},
    {"pick_of_an_unknown_button",
     {"--pick", "sbtNada=01", "--command", "print", "--output", "%PDF%"},
     "Botão de pesquisa 'sbtNada' não encontrado na tela (--pick)."},
    {"saveas_without_title", {"--command", "saveas"}, "Informe o título da cópia com --title."},
    {"saveas_with_a_blank_title",
     {"--command", "saveas", "--title", "  "},
     "Informe o título da cópia com --title."},
    {"print_without_output", {"--command", "print"}, "Informe o arquivo PDF com --output."},
    {"unknown_command",
     {"--command", "mail", "--output", "%PDF%"},
     "Comando 'mail' desconhecido: use print, saveas, export, burst ou send."},
    {"no_command", {"--output", "%PDF%"}, "Informe o comando com --command: print, saveas, export, burst ou send."},
    {"export_without_format",
     {"--command", "export", "--output", "%PDF%"},
     "Informe o formato com --format: csv ou xlsx."},
    {"export_in_an_unknown_format",
     {"--command", "export", "--format", "ods", "--output", "%PDF%"},
     "Informe o formato com --format: csv ou xlsx."},
    {"export_without_output",
     {"--command", "export", "--format", "csv"},
     "Informe o arquivo da planilha com --output."},
    {"format_with_print",
     {"--command", "print", "--format", "csv", "--output", "%PDF%"},
     "--format só vale com --command export."},
    {"iso_date_that_is_no_day",
     {"--set", "depDataIni=2026-02-30", "--command", "print", "--output", "%PDF%"},
     "Data inválida em --set depDataIni: '2026-02-30'. Use dd/mm/aaaa ou aaaa-mm-dd."},
    {"date_with_dots",
     {"--set", "depDataFin=14.12.2026", "--command", "print", "--output", "%PDF%"},
     "Data inválida em --set depDataFin: '14.12.2026'. Use dd/mm/aaaa ou aaaa-mm-dd."},
    {"date_with_a_two_digit_year",
     {"--set", "depDataIni=14/12/26", "--command", "print", "--output", "%PDF%"},
     "Data inválida em --set depDataIni: '14/12/26'. Use dd/mm/aaaa ou aaaa-mm-dd."},
    {"date_with_a_time",
     {"--set", "depDataIni=2026-12-14T10:00", "--command", "print", "--output", "%PDF%"},
     "Data inválida em --set depDataIni: '2026-12-14T10:00'. Use dd/mm/aaaa ou aaaa-mm-dd."},
    // A value the control cannot hold as given: a mask drops what does not fit, a spin edit holds a
    // whole number of its range, a date edit a day.
    {"code_of_letters_under_a_digit_mask",
     {"--set", "medCdProdutoIni=XYZ", "--set", "medCdProdutoFin=XYZ", "--command", "print", "--output",
      "%PDF%"},
     "O valor 'XYZ' de --set medCdProdutoIni não cabe na máscara do campo (99.99.999.9999)."},
    {"code_longer_than_the_mask",
     {"--set", "medCdProdutoFin=01.01.001.0001xyz", "--command", "print", "--output", "%PDF%"},
     "O valor '01.01.001.0001xyz' de --set medCdProdutoFin não cabe na máscara do campo (99.99.999.9999)."},
    {"code_with_other_separators",
     {"--set", "medCdProdutoIni=01-01-001-0001", "--command", "print", "--output", "%PDF%"},
     "O valor '01-01-001-0001' de --set medCdProdutoIni não cabe na máscara do campo (99.99.999.9999)."},
    {"week_of_letters",
     {"--set", "speDataIni=dez", "--command", "print", "--output", "%PDF%"},
     "O valor 'dez' de --set speDataIni não cabe no campo: ele aceita um número inteiro de 1 a 53."},
    {"week_beyond_53",
     {"--set", "speDataFin=54", "--command", "print", "--output", "%PDF%"},
     "O valor '54' de --set speDataFin não cabe no campo: ele aceita um número inteiro de 1 a 53."},
    {"week_below_1",
     {"--set", "speDataIni=-1", "--command", "print", "--output", "%PDF%"},
     "O valor '-1' de --set speDataIni não cabe no campo: ele aceita um número inteiro de 1 a 53."},
    {"week_of_three_digits",
     {"--set", "speDataIni=010", "--command", "print", "--output", "%PDF%"},
     "O valor '010' de --set speDataIni não cabe no campo: ele aceita um número inteiro de 1 a 53."},
    {"level_beyond_the_product_tree",
     {"--set", "rbtAlfaNiv=true", "--set", "speNivel=9", "--command", "print", "--output", "%PDF%"},
     "O valor '9' de --set speNivel não cabe no campo: ele aceita um número inteiro de 0 a 2."},
    {"radio_set_false",
     {"--set", "rbtListaRegi=false", "--command", "print", "--output", "%PDF%"},
     "Use --set rbtListaRegi=true para escolher a opção \"Lista\" (recebido: 'false')."},
    {"unknown_control",
     {"--set", "edtNada=1", "--command", "print", "--output", "%PDF%"},
     "Controle 'edtNada' não encontrado na tela."},
    {"set_without_a_name",
     {"--set", "=01/03/2024", "--command", "print", "--output", "%PDF%"},
     "Use NOME=VALOR em --set: '=01/03/2024'."},
    {"unknown_screen",
     {"!", "--headless", "--config", "%CONFIG%", "--open", "SUP99999", "--command", "print", "--output",
      "%PDF%"},
     "Tela 'SUP99999' não encontrada."},
    {"no_screen",
     {"!", "--headless", "--config", "%CONFIG%", "--command", "print", "--output", "%PDF%"},
     "Informe a tela com --open (por exemplo --open SUP00300)."},
    {"unknown_option",
     {"--depressa", "--command", "print", "--output", "%PDF%"},
     "Opção desconhecida: '--depressa'. Veja --help."},
    {"timeout_that_is_no_number",
     {"--timeout", "10s", "--command", "print", "--output", "%PDF%"},
     "--timeout precisa de um número inteiro de segundos maior que zero: '10s'."},
    {"request_options_without_headless",
     {"!", "-platform", "offscreen", "--config", "%CONFIG%", "--set", "depDataIni=01/03/2024"},
     "A opção --set só vale com --headless."},
    {"missing_config_file",
     {"!", "--headless", "--config", "%CONFIG%.nao", "--open", "SUP00300", "--command", "print", "--output",
      "%PDF%"},
     "O arquivo de configuração '%CONFIG%.nao' não existe."},
};

// Prints the name of the row in a failure instead of the bytes of the struct.
void PrintTo(const WrongRequest& r, std::ostream* os)
{
    *os << r.name;
}

// Inherits the SetUp of Headless, so each row runs against a fresh folder and cannot see what
// another row left.
class HeadlessWrongRequest : public Headless, public ::testing::WithParamInterface<WrongRequest>
{
protected:
    // Used for arguments and messages alike, since a message may quote a path: %CONFIG%.nao
    // becomes the path of the configuration file with .nao added, in the command line and in the
    // expected text.
    QString expand(const char* text) const
    {
        return QString::fromUtf8(text)
            .replace(QStringLiteral("%CONFIG%"), config)
            .replace(QStringLiteral("%PDF%"), pdf());
    }
};

TEST_P(HeadlessWrongRequest, IsRefusedWithStatus2AndItsMessage)
{
    const WrongRequest& row = GetParam();
    QStringList args;
    // A copy, because the parameter is const and the "!" marker has to be taken off before the
    // arguments are passed on.
    std::vector<const char*> given = row.args;
    // Wrapped in a QByteArray to compare the characters; comparing two const char* would compare
    // addresses.
    if (!given.empty() && QByteArray(given.front()) == "!")
        given.erase(given.begin());
    else
        args << QStringLiteral("--headless") << QStringLiteral("--config") << config
             << QStringLiteral("--open") << QStringLiteral("SUP00300");
    for (const char* a : given)
        args << expand(a);
    // Calls start() and not run(), which would put its own leading options in front of the rows
    // that bring theirs.
    const Outcome out = start(args);
    // Status 2 means that the request itself was wrong; a rule of the screen or the data refusing
    // a valid request gives 1.
    EXPECT_EQ(out.exitCode, 2) << out.err.toStdString();
    EXPECT_EQ(out.err.trimmed().split(u'\n').last(), expand(row.message)) << out.err.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.pdf*")}, QDir::Files | QDir::Hidden),
              QStringList{});
    // The reports folder is checked as well, because a wrong saveas would leave its copy there and
    // not beside the PDF.
    EXPECT_EQ(QDir(reports()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("SUP003.xml")});
}

// The row names serve as test names unchanged, so a single request can be run with a filter on its
// name.
INSTANTIATE_TEST_SUITE_P(Table, HeadlessWrongRequest, ::testing::ValuesIn(kWrongRequests),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
