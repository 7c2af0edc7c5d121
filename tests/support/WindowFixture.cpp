/*
 * Surrounds one real window with what it needs for a test, then takes it all down. SetUp puts the
 * dialogs, reports, database and optional host in place before CriaPedColPrecReg creates the
 * window, then waits for activation and clears the log, so a test sees only its own messages.
 * TearDown removes the window first and its surroundings afterwards. Keyboard helpers send to
 * whichever widget holds the focus, so a test must place it first. write() changes data through a
 * second connection once the window's queries are closed.
 */
#include "WindowFixture.h"
#include "core/Errors.h"
#include "core/Lumeris.h"
#include "data/DBGeral.h"
#include "data/TADOIBQuery.h"
#include "ui/controls/TApplication.h"
#include "ui/reports/ReportActions.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace {

// What the report reads besides: one active supplier in the region, offering every product.
const char* const kRows[] = {
    "INSERT INTO FILIAL VALUES ('0001', 'Matriz', NULL)",
    "INSERT INTO FILIAL VALUES ('0002', 'Filial Campinas', '0001')",
    "INSERT INTO REGIAO VALUES ('001', 'Sul')",
    "INSERT INTO OPERADOR VALUES ('ANA', 'Ana Souza')",
    "INSERT INTO COMPRADOR VALUES ('ANA')",
    "INSERT INTO ARVPROD VALUES ('01', 'Mercearia', 1)",
    "INSERT INTO FORNECEDOR VALUES ('F001', 'Atacado Central Ltda', '001', 'J', '11.222.333/0001-44', NULL, "
    "NULL, 'S')",
};

// Doubles inner quotes, so D'Ouro becomes 'D''Ouro'. Only a null QString gives NULL; an empty one
// gives ''.
QString sqlText(const QString& value)
{
    return value.isNull() ? QStringLiteral("NULL")
                          : u'\'' + QString(value).replace(u'\'', QStringLiteral("''")) + u'\'';
}

} // namespace

const std::vector<ProductRow>& demoProducts()
{
    static const std::vector<ProductRow> rows = {
        {QStringLiteral("01.02.003.0004"), QStringLiteral("Açúcar cristal 1kg")},
        {QStringLiteral("01.02.003.000"), QStringLiteral("Açúcar refinado 1kg")},
        {QStringLiteral("01.10.."), QStringLiteral("Feijão carioca 1kg")},
        {QStringLiteral("01.9.."), QStringLiteral("Arroz tipo 1 5kg")},
        {QStringLiteral("02.01.001.0001"), QStringLiteral("Café torrado e moído 500g")},
        {QStringLiteral("02.01.001.0002"), QStringLiteral("CAFÉ SOLÚVEL 200G")},
        {QStringLiteral("03.00.000.0001"), QString()},
    };
    return rows;
}

QStringList windowDatabase(const std::vector<ProductRow>& products)
{
    QStringList statements = TestDatabase::schema();
    // The lookup must also take a list whose names may be NULL (an outer join in a list query),
    // which the product table itself refuses: here the name alone may be NULL.
    const QString notNullName = QStringLiteral("NMPRODUTO   VARCHAR(50) NOT NULL,");
    bool relaxed = false;
    for (QString& s : statements)
        if (s.contains(notNullName)) {
            s.replace(notNullName, QStringLiteral("NMPRODUTO   VARCHAR(50),"));
            relaxed = true;
        }
    // The replacement depends on the exact text of the schema, spaces included. Without this check
    // a reworded column would surface only later, as a refused insert of a NULL name.
    if (!relaxed)
        throw std::runtime_error("the product table of db/sqlite/schema.sql changed");
    for (const char* row : kRows)
        statements << QString::fromUtf8(row);
    int n = 0;
    // The number is padded to five digits, giving P00001, P00002 and so on. Code and name go into
    // a single arg call, so a "%1" inside a value is not taken for a placeholder.
    for (const ProductRow& p : products)
        statements << QStringLiteral("INSERT INTO PRODUTO VALUES ('P%1', %2, %3, 'UN', NULL)")
                          .arg(++n, 5, 10, QLatin1Char('0'))
                          .arg(sqlText(p.code), sqlText(p.name));
    // Comes after the product inserts because it selects from that table.
    statements << QStringLiteral("INSERT INTO PRODFORN SELECT 'F001', CDPRODUTO FROM PRODUTO");
    return statements;
}

void WindowFixture::SetUp()
{
    dialogs = makeDialogs();
    // A copy of the shipped definitions: save as writes beside them.
    reports = std::make_unique<TempReportFolder>();
    db = std::make_unique<TestDatabase>(database());
    Lumeris::setPicture(Lumeris::ptProduto, picture());
    Lumeris::setFilial(branch());
    // The host must exist before the window is created, as its constructor is what registers the
    // MDI area with TApplication.
    if (inHost())
        host = std::make_unique<MdiHost>();
    ASSERT_FALSE(boStCriado) << "a window outlived the test before";
    CriaPedColPrecReg();
    ASSERT_TRUE(boStCriado);
    ASSERT_FALSE(frmPedColPrecReg.isNull());
    w = frmPedColPrecReg;
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    ASSERT_FALSE(w->primAtivacao()) << "the first activation ran";
    ASSERT_EQ(dialogs->texts(), QStringList()); // opening the window shows nothing
    // Each test starts from the same focused control. The log is cleared after the events are
    // processed, so nothing the focus change raises is left in it.
    w->rbtTodosRegi->setFocus();
    QApplication::processEvents();
    dialogs->shown.clear();
}

void WindowFixture::TearDown()
{
    // TearDown also runs after a failed ASSERT in SetUp, so w may still be null. The QPointer
    // becomes null once the window is destroyed, so the delete below frees only a window that
    // outlived its closing.
    const QPointer<TfrmPedColPrecReg> window = w;
    if (window) {
        dialogs->shown.clear();
        window->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete window.data();
    // Reset here so that the check at the start of the next SetUp holds however this window ended.
    boStCriado = false;
    QApplication::processEvents();
    // The dialogs go last, so a message raised while the others are torn down still reaches the
    // recorder.
    host.reset();
    db.reset();
    reports.reset();
    dialogs.reset();
}

void WindowFixture::clickInto(QWidget* control)
{
    QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(4, control->height() / 2));
    QApplication::processEvents();
}

void WindowFixture::tab()
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QApplication::processEvents();
}

void WindowFixture::type(const QString& keys)
{
    QTest::keyClicks(QApplication::focusWidget(), keys);
}

bool WindowFixture::aborts(const std::function<void()>& action)
{
    try {
        // An exception other than EAbort passes through, so a real error is not mistaken for the
        // silent abort.
        action();
    } catch (const EAbort&) {
        return true;
    }
    return false;
}

std::function<bool(TDataSource*)> WindowFixture::pickCode(const QString& code)
{
    return RecordingDialogs::pickRow(QStringLiteral("CDARVPROD"), code);
}

void WindowFixture::setDate(TDateEditPlus* edit, int year, int month, int day)
{
    edit->SetDate(DateTime::EncodeDate(year, month, day));
}

void WindowFixture::write(const QStringList& statements)
{
    // An open SQLite read holds the file's shared lock, which no writer gets past.
    for (TADOIBQuery* q : {w->qryRegiao, w->qryComprador, w->qryCentComp, w->qryProduto})
        q->Close();
    {
        // No transaction is open, so each statement commits by itself. The block ends before
        // removeDatabase, so that writer and q are gone by then.
        QSqlDatabase writer = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("escrita"));
        writer.setDatabaseName(db->path());
        ASSERT_TRUE(writer.open());
        QSqlQuery q(writer);
        for (const QString& s : statements)
            ASSERT_TRUE(q.exec(s)) << s.toStdString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("escrita"));
}
