/*
 * Gives report tests a window over a small known database, on SQLite or a database server, with
 * helpers to open the designer, print to PDF and search the text. SetUp prepares the report
 * directory and the global settings, then reopenOn connects and builds the window. The order
 * matters throughout: reopenOn, writeRows and TearDown drop the window before closing DBGeral, and
 * a new window is made only once the connection is open. Printing queues its answer in dialogs
 * first, then runs the report and reads the file back.
 */
#include "ReportFixture.h"
#include "DemoData.h"
#include "data/DBGeral.h"
#include "ui/reports/ReportActions.h"
#include "ui/reports/ReportDesigner.h"
#include "ui/dialogs/Dispatch.h"
#include "core/Lumeris.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QTest>
#include <map>

namespace {
// Rows that others refer to come first, PRODFORN last. Several are edge cases: region code '9,9'
// contains a comma, region 03 has no supplier, F004 alone ends in 'N', and F001 Zeta and F002 Alfa
// sort differently by code and by name.
const char* const kRows[] = {
    "INSERT INTO FILIAL VALUES ('0001', 'Matriz São Paulo', NULL)",
    "INSERT INTO FILIAL VALUES ('0002', 'Filial Campinas', '0001')",
    "INSERT INTO REGIAO VALUES ('01', 'Sudeste')",
    "INSERT INTO REGIAO VALUES ('02', 'Sul')",
    "INSERT INTO REGIAO VALUES ('03', 'Nordeste')",
    "INSERT INTO REGIAO VALUES ('9,9', 'Região Vírgula')",
    "INSERT INTO OPERADOR VALUES ('ANA', 'Ana Souza')",
    "INSERT INTO OPERADOR VALUES ('BETO', 'Roberto Lima')",
    "INSERT INTO COMPRADOR VALUES ('ANA')",
    "INSERT INTO COMPRADOR VALUES ('BETO')",
    "INSERT INTO ARVPROD VALUES ('01', 'Alimentos', 1)",
    "INSERT INTO ARVPROD VALUES ('01.01', 'Grãos', 2)",
    "INSERT INTO ARVPROD VALUES ('01.01.001', 'Arroz', 3)",
    "INSERT INTO ARVPROD VALUES ('01.01.002', 'Feijão', 3)",
    "INSERT INTO ARVPROD VALUES ('01.02', 'Bebidas', 2)",
    "INSERT INTO ARVPROD VALUES ('01.02.001', 'Sucos', 3)",
    "INSERT INTO ARVPROD VALUES ('02', 'Limpeza', 1)",
    "INSERT INTO ARVPROD VALUES ('02.01', 'Detergentes', 2)",
    "INSERT INTO ARVPROD VALUES ('02.01.001', 'Líquidos', 3)",
    "INSERT INTO PRODUTO VALUES ('P1', '01.01.001.0001', 'Arroz tipo 1 5kg', 'PCT', 'ANA')",
    "INSERT INTO PRODUTO VALUES ('P2', '01.01.002.0001', 'Feijão carioca 1kg', 'PCT', 'ANA')",
    "INSERT INTO PRODUTO VALUES ('P3', '01.02.001.0001', 'Suco de uva 1L', 'UN', 'BETO')",
    "INSERT INTO PRODUTO VALUES ('P4', '02.01.001.0001', 'Detergente neutro 500ml', 'UN', 'BETO')",
    "INSERT INTO PRODUTO VALUES ('P5', '01.01.001.0002', 'Arroz integral 1kg', 'PCT', 'ANA')",
    "INSERT INTO FORNECEDOR VALUES ('F001', 'Zeta Alimentos Ltda', '01', 'J', '11.222.333/0001-44', "
    "'(11) 3333-4444', 'vendas@zeta.com.br', 'S')",
    "INSERT INTO FORNECEDOR VALUES ('F002', 'Alfa Distribuidora', '01', 'F', '123.456.789-00', '(19) 9999-0000', "
    "'alfa@exemplo.com.br', 'S')",
    "INSERT INTO FORNECEDOR VALUES ('F003', 'Sul Bebidas SA', '02', 'J', '22.333.444/0001-55', NULL, NULL, 'S')",
    "INSERT INTO FORNECEDOR VALUES ('F004', 'Inativo Comércio', '01', 'J', NULL, NULL, NULL, 'N')",
    "INSERT INTO FORNECEDOR VALUES ('F005', 'Vírgula Limpeza', '9,9', 'O', NULL, NULL, NULL, 'S')",
    "INSERT INTO PRODFORN VALUES ('F001', 'P1')", "INSERT INTO PRODFORN VALUES ('F001', 'P2')",
    "INSERT INTO PRODFORN VALUES ('F001', 'P5')", "INSERT INTO PRODFORN VALUES ('F002', 'P3')",
    "INSERT INTO PRODFORN VALUES ('F002', 'P4')", "INSERT INTO PRODFORN VALUES ('F002', 'P1')",
    "INSERT INTO PRODFORN VALUES ('F003', 'P3')", "INSERT INTO PRODFORN VALUES ('F003', 'P2')",
    "INSERT INTO PRODFORN VALUES ('F004', 'P1')", "INSERT INTO PRODFORN VALUES ('F005', 'P4')",
};
QStringList rows()
{
    QStringList list;
    for (const char* row : kRows)
        list << QString::fromUtf8(row);
    return list;
}

// One database per server and process, made once: the demo rows replaced by the fixture's.
const TestDatabases::Database& serverDatabase(TestDatabases::Backend backend)
{
    // Lives as long as the process. std::map doesn't move its entries when others are added, so
    // the returned references stay valid.
    static std::map<TestDatabases::Backend, TestDatabases::Database> made;
    if (!made.count(backend)) {
        TestDatabases::Database db = TestDatabases::create(backend, QStringLiteral("sup003"), 1);
        QStringList statements;
        // The reverse of the insert order in kRows, so linking rows go before the rows they point
        // to.
        for (const char* table : {"PRODFORN", "FORNECEDOR", "PRODUTO", "ARVPROD", "COMPRADOR", "OPERADOR", "REGIAO", "FILIAL"})
            statements << QStringLiteral("DELETE FROM %1").arg(QLatin1String(table));
        TestDatabases::write(db, statements + rows());
        // Stored only once the rows are in, so an exception on the way leaves no half-filled entry
        // to be reused.
        made[backend] = db;
    }
    return made[backend];
}
} // namespace

void ReportFixture::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    ASSERT_TRUE(QDir().mkpath(reportDir()));
    // Tests work on a copy, so saving from the designer leaves the report in the source tree as it
    // was.
    ASSERT_TRUE(QFile::copy(QStringLiteral(SUP_SOURCE_DIR "/reports/SUP003.xml"), reportDir() + QStringLiteral("/SUP003.xml")));
    ReportActions::setDirectory(reportDir());
    Lumeris::setFilial(QStringLiteral("0002"));
    Lumeris::setPicture(Lumeris::ptProduto, QStringLiteral("99.99.999.9999"));
    // Made before the window, so that dialogs raised while it is being built are recorded too.
    dialogs = std::make_unique<RecordingDialogs>();
    reopenOn(backend());
}

void ReportFixture::reopenOn(TestDatabases::Backend backend)
{
    window.reset();
    DBGeral::close();
    if (backend == TestDatabases::Backend::SQLite) {
        DBGeral::ConnectionSettings settings;
        settings.driver = QStringLiteral("sqlite");
        settings.database = m_dir.filePath(QStringLiteral("sup.db"));
        // An existing file is kept as it is. This is how rows added by writeRows survive when it
        // calls reopenOn again.
        if (!QFile::exists(settings.database)) {
            {
                // The inner block destroys this handle before removeDatabase runs. Qt warns that
                // the connection is still in use if a copy is alive at that point.
                QSqlDatabase db = DemoData::openWritable(settings, QStringLiteral("fixture_writer"));
                DemoData::createSchema(db, settings.driver);
                for (const QString& row : rows())
                    DemoData::exec(db, row);
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("fixture_writer"));
        }
        m_database = {settings, settings};
    } else {
        const QString why = TestDatabases::missing(backend);
        // GTEST_FAIL leaves only this function: the window stays null and m_backend keeps its
        // earlier value.
        if (!why.isEmpty())
            GTEST_FAIL() << why.toStdString();
        m_database = serverDatabase(backend);
    }
    m_backend = backend;
    DBGeral::open(m_database.reader);
    window = std::make_unique<TfrmPedColPrecReg>();
    // The form's events are called by hand, in the order create, show, activate, with the window
    // itself as sender.
    window->FormCreate(window.get());
    window->show();
    window->FormActivate(window.get());
}

// The window is replaced here, so pointers to it or its fields taken before the call are no longer
// valid. On a server the statements go to the database that serverDatabase shares across the
// process.
void ReportFixture::writeRows(const QStringList& statements)
{
    window.reset();
    DBGeral::close(); // SQLite: no reader may hold the file while it is written
    TestDatabases::write(m_database, statements);
    reopenOn(m_backend);
}

void ReportFixture::TearDown()
{
    window.reset();
    dialogs.reset();
    DBGeral::close();
    // The directory is a global setting and the temporary one goes away with the fixture.
    ReportActions::setDirectory(QString());
}

void ReportFixture::setDates()
{
    window->depDataIni->SetDate(DateTime::EncodeDate(2024, 3, 1));
    window->depDataFin->SetDate(DateTime::EncodeDate(2024, 3, 31));
}

// Opens the designer by its key, as a user would, and returns null if a window doesn't appear or
// become active in time. The designer is a child of the window, so the caller must not delete it.
Report::ReportDesigner* ReportFixture::openDesigner()
{
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get()))
        return nullptr;
    // The key goes to the focused widget, and there is none unless the window is active, hence the
    // wait above.
    window->depDataIni->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::ControlModifier);
    auto* designer = window->findChild<Report::ReportDesigner*>(QStringLiteral("frmReportDesigner"));
    if (!designer || !QTest::qWaitForWindowExposed(designer))
        return nullptr;
    designer->activateWindow();
    return QTest::qWaitForWindowActive(designer) ? designer : nullptr;
}

QString ReportFixture::answerPrinterWithPdf(const QString& fileName)
{
    const QString path = QDir(outDir()).filePath(fileName);
    // Runs later, when the print dialog would appear, so path is captured by value. Returning true
    // accepts the dialog.
    dialogs->printerAnswers.push_back([path](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        return true;
    });
    return path;
}

QString ReportFixture::printToPdf(const QString& fileName)
{
    const QString path = answerPrinterWithPdf(fileName);
    Dispatch::guard([&] { ReportActions::print(*window); });
    // An empty string means that no file was written.
    return QFile::exists(path) ? pdfText(path) : QString();
}

QString pdfText(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // A failure comes back as marked text instead of an empty string, so it shows up in the
    // failing test's output.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<pdftotext falhou: %1>").arg(QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

::testing::AssertionResult inOrder(const QString& text, const QStringList& parts)
{
    qsizetype at = 0;
    for (const QString& part : parts) {
        const qsizetype found = text.indexOf(part, at);
        if (found < 0)
            return ::testing::AssertionFailure() << "\"" << part.toStdString() << "\" missing after offset " << at
                                                 << " in:\n" << text.toStdString();
        // The next search starts after this match, so a repeated part needs its own occurrence. In
        // "A B A", the parts A, A match at 0 and 4, while B, B fails after offset 3.
        at = found + part.size();
    }
    return ::testing::AssertionSuccess();
}
