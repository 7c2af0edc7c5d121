/*
 * Builds the window over a freshly seeded database for each test and lets a test change that data
 * while the window is open. SetUp sets the branch and the product picture before it creates the
 * window, then waits for activation, so a test body starts with an active window and no dialog
 * recorded. Picks are noted first and answered from the script afterwards.
 */
#include "WindowFixture.h"
#include "ui/controls/TApplication.h"
#include "data/TADOIBQuery.h"
#include "data/TDataSource.h"
#include "ui/reports/ReportActions.h"
#include "core/Lumeris.h"

#include <QSqlDatabase>
#include <QSqlQuery>

bool PickRecorder::pickList(TDataSource* source, const QString& keyField, const QString& caption,
                            QString& list)
{
    incoming << list;
    int n = 0;
    // The count walks the data set to its end, so the base call receives it at Eof, not on the
    // first row.
    for (source->DataSet->First(); !source->DataSet->Eof(); source->DataSet->Next())
        ++n;
    rowsSeen.push_back(n);
    return RecordingDialogs::pickList(source, keyField, caption, list);
}

QStringList WindowFixture::rows()
{
    return TestDatabase::schema() +
           QStringList{
               QStringLiteral("INSERT INTO FILIAL VALUES ('01', 'Matriz', NULL)"),
               QStringLiteral("INSERT INTO REGIAO VALUES ('01', 'Sul')"),
               QStringLiteral("INSERT INTO REGIAO VALUES ('02', 'Sudeste')"),
               QStringLiteral("INSERT INTO OPERADOR VALUES ('OP1', 'João Comprador')"),
               QStringLiteral("INSERT INTO OPERADOR VALUES ('OP2', 'Maria Compradora')"),
               QStringLiteral("INSERT INTO OPERADOR VALUES ('OP3', 'José sem compras')"),
               QStringLiteral("INSERT INTO COMPRADOR VALUES ('OP1')"),
               QStringLiteral("INSERT INTO COMPRADOR VALUES ('OP2')"),
           };
}

void WindowFixture::SetUp()
{
    Lumeris::setFilial(QStringLiteral("01"));
    Lumeris::setPicture(Lumeris::ptProduto, QStringLiteral("99.99.99.99.99.99")); // 6 levels: level max 4
    TApplication::CreateForm(w);
    ASSERT_TRUE(w);
    w->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    ASSERT_FALSE(w->primAtivacao());
    ASSERT_EQ(dialogs.texts(), QStringList()); // opening the window shows nothing
}

void WindowFixture::TearDown()
{
    // Runs even when an assertion in SetUp failed; deleting a null pointer is harmless if no
    // window was created.
    delete w.data();
}

void WindowFixture::write(const QStringList& statements)
{
    // An open SQLite read holds the file's shared lock, which no writer gets past.
    for (TADOIBQuery* q : {w->qryRegiao, w->qryComprador, w->qryCentComp, w->qryProduto})
        q->Close();
    {
        // The inner block destroys the query and the connection object before removeDatabase,
        // which otherwise warns that the connection is still in use.
        QSqlDatabase writer = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("escrita"));
        writer.setDatabaseName(db.path());
        ASSERT_TRUE(writer.open());
        QSqlQuery q(writer);
        for (const QString& s : statements)
            ASSERT_TRUE(q.exec(s)) << s.toStdString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("escrita"));
}
