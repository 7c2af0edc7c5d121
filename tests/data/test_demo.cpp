/*
 * Checks the generator of demo data on SQLite files, each in a temporary folder that goes away
 * with its test. Databases are compared through a hash of their rows, and their content through
 * counting queries whose expected result is mostly zero offending rows. Both helpers open a
 * connection of their own for each call, so nothing stays open between checks. The last tests
 * cover a fill that fails and the splitting of a script into statements.
 */
#include "DemoData.h"
#include "core/Errors.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

DBGeral::ConnectionSettings sqliteAt(const QString& path)
{
    DBGeral::ConnectionSettings s;
    s.driver = QStringLiteral("sqlite");
    s.database = path;
    return s;
}

// Every table's rows, in key order, hashed: equal hashes mean equal databases.
QByteArray fingerprint(const QString& path)
{
    QByteArray hash;
    {
        // The inner block ends the life of the handle and the queries before removeDatabase is
        // called, as Qt requires.
        QSqlDatabase db = DemoData::openWritable(sqliteAt(path), QStringLiteral("fingerprint"));
        QCryptographicHash h(QCryptographicHash::Sha256);
        // Without ORDER BY the engine may return rows in any order, and equal databases could hash
        // differently. PRODFORN is sorted by two columns because its first alone does not settle
        // the order.
        for (const char* sql : {"SELECT * FROM FILIAL ORDER BY 1", "SELECT * FROM REGIAO ORDER BY 1",
                                "SELECT * FROM OPERADOR ORDER BY 1", "SELECT * FROM COMPRADOR ORDER BY 1",
                                "SELECT * FROM ARVPROD ORDER BY 1", "SELECT * FROM PRODUTO ORDER BY 1",
                                "SELECT * FROM FORNECEDOR ORDER BY 1", "SELECT * FROM PRODFORN ORDER BY 1, 2"}) {
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(QLatin1String(sql)));
            // The bar after each value marks where it ends: "ab","c" is hashed as ab|c| and
            // "a","bc" as a|bc|. NULL is read as an empty text, so the hash does not tell the two
            // apart.
            while (q.next())
                for (int i = 0; i < q.record().count(); ++i)
                    h.addData((q.value(i).toString() + u'|').toUtf8());
        }
        hash = h.result();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fingerprint"));
    return hash;
}

// A failed query or one without rows gives a null string, which differs from "0", so a check that
// expects "0" is not met by a query that did not run.
QString scalar(const QString& path, const QString& sql)
{
    QString value;
    {
        QSqlDatabase db = DemoData::openWritable(sqliteAt(path), QStringLiteral("scalar"));
        QSqlQuery q(db);
        if (q.exec(sql) && q.next())
            value = q.value(0).toString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("scalar"));
    return value;
}

TEST(DemoData, TheSameSeedGivesTheSameDatabaseAndAnotherSeedAnother)
{
    QTemporaryDir dir;
    DemoOptions options;
    options.products = 300;
    const QString a = dir.filePath(QStringLiteral("a.db")), b = dir.filePath(QStringLiteral("b.db")),
                  c = dir.filePath(QStringLiteral("c.db"));
    DemoData::create(sqliteAt(a), options);
    DemoData::create(sqliteAt(b), options);
    // Only the seed changes and the number of products stays, so a difference in the hash comes
    // from the generated values.
    options.seed = 2;
    DemoData::create(sqliteAt(c), options);
    EXPECT_EQ(fingerprint(a), fingerprint(b));
    EXPECT_NE(fingerprint(a), fingerprint(c));
}

TEST(DemoData, RowsFollowThePictureAndTheSummary)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("demo.db"));
    DemoOptions options;
    options.products = 500;
    options.picture = QStringLiteral("99-99-999-99999");
    // The summary is checked against the tables themselves, so its counts must be of rows really
    // stored and not of rows planned.
    const DemoSummary s = DemoData::create(sqliteAt(path), options);
    EXPECT_EQ(scalar(path, QStringLiteral("SELECT COUNT(*) FROM PRODUTO")).toInt(), 500);
    EXPECT_EQ(s.products, 500);
    EXPECT_EQ(scalar(path, QStringLiteral("SELECT COUNT(*) FROM PRODFORN")).toInt(), s.offers);
    EXPECT_EQ(scalar(path, QStringLiteral("SELECT COUNT(*) FROM FORNECEDOR")).toInt(), s.suppliers);
    EXPECT_EQ(scalar(path, QStringLiteral("SELECT COUNT(*) FROM ARVPROD")).toInt(), s.treeNodes);
    // Every code has the picture's shape, and every product hangs under named tree nodes.
    EXPECT_EQ(scalar(path, QStringLiteral("SELECT COUNT(*) FROM PRODUTO WHERE CDARVPROD NOT GLOB "
                                          "'[0-9][0-9]-[0-9][0-9]-[0-9][0-9][0-9]-[0-9][0-9][0-9][0-9][0-9]'")),
              QStringLiteral("0"));
    // The picture 99-99-999-99999 ends its third level at 2+1+2+1+3 = 9 characters. The first nine
    // characters of a product's code must therefore be the code of a level 3 node.
    EXPECT_EQ(scalar(path, QStringLiteral("SELECT COUNT(*) FROM PRODUTO P WHERE NOT EXISTS (SELECT 1 FROM ARVPROD A "
                                          "WHERE A.CDARVPROD = SUBSTR(P.CDARVPROD, 1, 9) AND A.NRNIVEL = 3)")),
              QStringLiteral("0"));
    EXPECT_EQ(scalar(path, QStringLiteral("SELECT NMARVPROD FROM ARVPROD WHERE CDARVPROD = '01'")),
              QStringLiteral("Mercearia"));
    // Branches with and without a central purchasing branch; every central branch has its row.
    EXPECT_NE(scalar(path, QStringLiteral("SELECT COUNT(*) FROM FILIAL WHERE CDFILCENTCMP IS NULL")), QStringLiteral("0"));
    // Both kinds of branch have to occur, or the check below would hold simply because no branch
    // names a central one.
    EXPECT_NE(scalar(path, QStringLiteral("SELECT COUNT(*) FROM FILIAL WHERE CDFILCENTCMP IS NOT NULL")),
              QStringLiteral("0"));
    // The table is joined to itself: F is the branch and C the row its central code should lead
    // to. A code that leads nowhere is counted.
    EXPECT_EQ(scalar(path, QStringLiteral("SELECT COUNT(*) FROM FILIAL F WHERE CDFILCENTCMP IS NOT NULL AND NOT "
                                          "EXISTS (SELECT 1 FROM FILIAL C WHERE C.CDFILIAL = F.CDFILCENTCMP)")),
              QStringLiteral("0"));
    // Every region has suppliers; all three person types occur.
    EXPECT_EQ(scalar(path, QStringLiteral("SELECT COUNT(*) FROM REGIAO R WHERE NOT EXISTS "
                                          "(SELECT 1 FROM FORNECEDOR F WHERE F.CDREGIAO = R.CDREGIAO)")),
              QStringLiteral("0"));
    EXPECT_EQ(scalar(path, QStringLiteral("SELECT COUNT(DISTINCT TPPESSOA) FROM FORNECEDOR")), QStringLiteral("3"));
    // Looks for offers whose product does not exist, counted by hand rather than left to a foreign
    // key.
    EXPECT_EQ(scalar(path, QStringLiteral("SELECT COUNT(*) FROM PRODFORN PF WHERE NOT EXISTS "
                                          "(SELECT 1 FROM PRODUTO P WHERE P.CDPRODUTO = PF.CDPRODUTO)")),
              QStringLiteral("0"));
}

TEST(DemoData, AFailedFillLeavesNoDatabaseBehind)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("demo.db"));
    DemoOptions options;
    options.picture = QStringLiteral("99.999"); // too few levels for the product tree
    try {
        DemoData::create(sqliteAt(path), options);
        FAIL() << "no error";
    } catch (const EUserError& e) {
        // The refused picture must be quoted in the message, so the user can see which setting to
        // change.
        EXPECT_TRUE(e.text().contains(QStringLiteral("99.999"))) << e.text().toStdString();
    }
    // The failure must also take the file away; a half-filled database left at this path could be
    // mistaken for a finished one.
    EXPECT_FALSE(QFile::exists(path));
}

TEST(DemoData, ScriptStatementsSplitOutsideLiteralsBodiesAndComments)
{
    // The script puts semicolons where they must not split: in a line comment, a quoted literal, a
    // $$ body, a procedure body and a block comment.
    const QStringList s = DemoData::statements(QStringLiteral(
        "-- a comment; with a semicolon\nCREATE TABLE A (X VARCHAR(3) DEFAULT ';');\n"
        "CREATE FUNCTION F() RETURNS TEXT AS $$ SELECT 'a;b' $$;\n"
        "SET TERM ^ ;\nCREATE PROCEDURE P AS BEGIN X = 1; END^\nSET TERM ; ^\n/* ; */ SELECT 1;"));
    // Four statements remain from six terminated pieces. The two SET TERM lines only tell the
    // splitter which terminator to use and are not returned, and the comments outside statements
    // vanish.
    ASSERT_EQ(s.size(), 4);
    EXPECT_EQ(s[0], QStringLiteral("CREATE TABLE A (X VARCHAR(3) DEFAULT ';')"));
    // The body between the $$ marks comes through unchanged, with its inner quotes and semicolon.
    EXPECT_EQ(s[1], QStringLiteral("CREATE FUNCTION F() RETURNS TEXT AS $$ SELECT 'a;b' $$"));
    // While "^" is the terminator, the semicolon after X = 1 is plain text. The "^" itself is cut
    // off like any other terminator.
    EXPECT_EQ(s[2], QStringLiteral("CREATE PROCEDURE P AS BEGIN X = 1; END"));
    // The semicolon ends statements again after the second SET TERM, and the one inside the block
    // comment does not produce an empty statement.
    EXPECT_EQ(s[3], QStringLiteral("SELECT 1"));
}

} // namespace
