/*
 * Exercises the data layer from the choice of SQL text to the values in a window's fields. The
 * first tests check which text a driver's dialect selects and what texts and field settings
 * TfrmPedColPrecReg holds; the next cover passwords, settings and their error messages. The
 * OnBackend suite then runs queries on the backends listed by TestDatabases::all(), with many
 * expected values fetched by plain SQL through scalar. Last come server logins and the refusal of
 * Firebird users that may write. Connections are registered under names, so a test closes what it
 * opened before the name is used again.
 */
#include "TestDatabases.h"
#include "TestServers.h"
#include "TfrmPedColPrecReg.h"
#include "data/DBGeral.h"
#include "data/SqlDialect.h"
#include "data/SqlText.h"
#include "data/TADOIBQuery.h"
#include "core/Errors.h"

#include <QFile>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

using TestDatabases::Backend;

namespace {

QString text(std::initializer_list<const char*> lines)
{
    // Builds the expected text in the same shape as SQL.join(u'\n'): a newline between lines and
    // none after the last, so {"SELECT", "FROM"} becomes "SELECT\nFROM".
    QStringList list;
    for (const char* l : lines)
        list << QString::fromUtf8(l);
    return list.join(u'\n');
}

// ---- The text each database type runs ------------------------------------------------------

struct ChoiceCase
{
    // Qt's driver name. It also becomes part of the connection name and the suffix of the test
    // name, which GoogleTest limits to letters, digits and underscores.
    const char* driver;
    SqlDialect dialect;
    TADOIBQuery::DatabaseType variant;
};

class TextChoice : public ::testing::TestWithParam<ChoiceCase>
{
};

// The driver decides the dialect when the connection is made; the query asks the connection for it and
// runs its variant's text. A driver that is not installed is read as standard SQL.
TEST_P(TextChoice, TheConnectionsDialectPicksTheText)
{
    const ChoiceCase& c = GetParam();
    const QString name = QStringLiteral("choice_%1").arg(QLatin1String(c.driver));
    {
        // The connection is registered but not opened here. The block around it matters: db and
        // the form must be gone before removeDatabase runs, because Qt warns about a connection
        // that is still in use and leaves its remaining queries unusable.
        QSqlDatabase db = QSqlDatabase::addDatabase(QString::fromLatin1(c.driver), name);
        EXPECT_EQ(SqlDialects::of(db), c.dialect);
        EXPECT_EQ(SqlDialects::ofConnection(name), c.dialect);
        EXPECT_EQ(QueryVariants::of(c.dialect), c.variant);

        TfrmPedColPrecReg form;
        // Ties the query to this test's connection, which supplies the dialect, before any text is
        // asked for.
        form.qryCentComp->setConnectionName(name);
        TADOIBQuery& q = *form.qryCentComp;
        // The window's InterBase text differs from its default text just by trailing spaces after
        // "FROM" and the second "FILIAL", so the exact comparison below is what tells the two
        // apart.
        const QStringList& lines = c.variant == TADOIBQuery::DatabaseType::InterBase ? q.SQL_IB : q.SQL;
        EXPECT_EQ(q.chosenText(), lines.join(u'\n'));
        // The statement must carry both the chosen text and the dialect, since later steps work
        // from it and not from the string lists.
        EXPECT_EQ(q.statement().text(), lines.join(u'\n'));
        EXPECT_EQ(q.statement().dialect(), c.dialect);
        // The parameter comes from the chosen text whatever the dialect.
        EXPECT_EQ(q.Params().Count(), 1);
        EXPECT_NE(q.Params().FindParam(QStringLiteral("P_CDFILIAL")), nullptr);
    }
    QSqlDatabase::removeDatabase(name);
}

// QIBASE is the one driver here that leads to the InterBase text. QOCI and QODBC are read as
// Standard and get the default text, so the Oracle and SQL Server variants are covered by
// VariantChoice, which starts from the dialect instead of a driver.
INSTANTIATE_TEST_SUITE_P(Drivers, TextChoice,
                         ::testing::Values(ChoiceCase{"QSQLITE", SqlDialect::SQLite, QueryVariant::Default},
                                           ChoiceCase{"QPSQL", SqlDialect::PostgreSQL, QueryVariant::Default},
                                           ChoiceCase{"QIBASE", SqlDialect::Firebird, QueryVariant::InterBase},
                                           ChoiceCase{"QOCI", SqlDialect::Standard, QueryVariant::Default},
                                           ChoiceCase{"QODBC", SqlDialect::Standard, QueryVariant::Default}),
                         [](const auto& info) { return std::string(info.param.driver); });

struct VariantCase
{
    // Suffix of the test name, so it has to be unique within the table; hence
    // "OracleWithoutItsText" beside "Oracle".
    const char* name;
    SqlDialect dialect;
    QueryVariant variant;
    bool ownText; // the variant's text is filled
};

class VariantChoice : public ::testing::TestWithParam<VariantCase>
{
};

// Each dialect runs its family's text, and the default one when its family's is empty.
TEST_P(VariantChoice, ADialectRunsItsFamilysTextOrTheDefault)
{
    const VariantCase& c = GetParam();
    EXPECT_EQ(QueryVariants::of(c.dialect), c.variant);
    TADOIBQuery q;
    // Two lines, so that the expected default text also shows the newline put between them.
    q.SQL = QStringList{QStringLiteral("SELECT 1"), QStringLiteral("FROM PADRAO")};
    // All three special texts are filled together, so picking the wrong family would show up as a
    // different string, and a dialect of the default family is seen to ignore them.
    if (c.ownText) {
        q.SQL_ORACLE = QStringList{QStringLiteral("SELECT 1 FROM ORACLE")};
        q.SQL_MSSQL = QStringList{QStringLiteral("SELECT 1 FROM MSSQL")};
        q.SQL_IB = QStringList{QStringLiteral("SELECT 1 FROM IB")};
    }
    // Stays empty for the Default variant. Firebird with its text filled expects "SELECT 1 FROM
    // IB"; Firebird without it, and SQLite even with the others filled, expect the two default
    // lines.
    const QString own = c.variant == QueryVariant::Oracle      ? QStringLiteral("SELECT 1 FROM ORACLE")
                        : c.variant == QueryVariant::MSSQL     ? QStringLiteral("SELECT 1 FROM MSSQL")
                        : c.variant == QueryVariant::InterBase ? QStringLiteral("SELECT 1 FROM IB")
                                                               : QString();
    EXPECT_EQ(q.textFor(c.variant), c.ownText && !own.isEmpty() ? own : QStringLiteral("SELECT 1\nFROM PADRAO"));
}

INSTANTIATE_TEST_SUITE_P(
    Dialects, VariantChoice,
    ::testing::Values(VariantCase{"Oracle", SqlDialect::Oracle, QueryVariant::Oracle, true},
                      VariantCase{"OracleWithoutItsText", SqlDialect::Oracle, QueryVariant::Oracle, false},
                      VariantCase{"SqlServer", SqlDialect::MSSQL, QueryVariant::MSSQL, true},
                      VariantCase{"SqlServerWithoutItsText", SqlDialect::MSSQL, QueryVariant::MSSQL, false},
                      VariantCase{"Firebird", SqlDialect::Firebird, QueryVariant::InterBase, true},
                      VariantCase{"FirebirdWithoutItsText", SqlDialect::Firebird, QueryVariant::InterBase, false},
                      VariantCase{"SQLite", SqlDialect::SQLite, QueryVariant::Default, true},
                      VariantCase{"PostgreSQL", SqlDialect::PostgreSQL, QueryVariant::Default, true},
                      VariantCase{"Standard", SqlDialect::Standard, QueryVariant::Default, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The window's four texts, line by line as the window holds them.
TEST(WindowQueries, TextsAreTheOnesOfTheWindow)
{
    TfrmPedColPrecReg form;
    // The spaces after "FROM" and after the second "FILIAL" belong to the text. Trimming them here
    // or in the window breaks the comparison, and they are also what separates this text from
    // SQL_IB.
    EXPECT_EQ(form.qryCentComp->SQL.join(u'\n'),
              text({"SELECT", "  CAST(NVLSTR(FILIAL.CDFILCENTCMP, FILIAL.CDFILIAL) AS VARCHAR(4)) AS CDFILCENTCMP,",
                    "  FILCENT.NMFILIAL AS NMFILIAL_CENTRAL", "FROM ", "  FILIAL FILCENT,", "  FILIAL ", "WHERE",
                    "  FILIAL.CDFILIAL = :P_CDFILIAL AND",
                    "  NVLSTR(FILIAL.CDFILCENTCMP, FILIAL.CDFILIAL) = FILCENT.CDFILIAL"}));
    EXPECT_EQ(form.qryCentComp->SQL_IB.join(u'\n'),
              text({"SELECT", "  CAST(NVLSTR(FILIAL.CDFILCENTCMP, FILIAL.CDFILIAL) AS VARCHAR(4)) AS CDFILCENTCMP,",
                    "  FILCENT.NMFILIAL AS NMFILIAL_CENTRAL", "FROM", "  FILIAL FILCENT,", "  FILIAL", "WHERE",
                    "  FILIAL.CDFILIAL = :P_CDFILIAL AND",
                    "  NVLSTR(FILIAL.CDFILCENTCMP, FILIAL.CDFILIAL) = FILCENT.CDFILIAL"}));
    // The Oracle and SQL Server texts call the server's own NVL or ISNULL where the two texts
    // above call NVLSTR, and they drop the cast to VARCHAR(4).
    EXPECT_EQ(form.qryCentComp->SQL_ORACLE.join(u'\n'),
              text({"SELECT", "  NVL(FILIAL.CDFILCENTCMP, FILIAL.CDFILIAL)  AS CDFILCENTCMP,",
                    "  FILCENT.NMFILIAL AS NMFILIAL_CENTRAL", "FROM", "  FILIAL FILCENT,", "  FILIAL", "WHERE",
                    "  FILIAL.CDFILIAL = :P_CDFILIAL AND",
                    "  NVL(FILIAL.CDFILCENTCMP, FILIAL.CDFILIAL) = FILCENT.CDFILIAL"}));
    EXPECT_EQ(form.qryCentComp->SQL_MSSQL.join(u'\n'),
              text({"SELECT", "  ISNULL(FILIAL.CDFILCENTCMP, FILIAL.CDFILIAL) AS CDFILCENTCMP,",
                    "  FILCENT.NMFILIAL AS NMFILIAL_CENTRAL", "FROM", "  FILIAL FILCENT,", "  FILIAL", "WHERE",
                    "  FILIAL.CDFILIAL = :P_CDFILIAL AND",
                    "  ISNULL(FILIAL.CDFILCENTCMP, FILIAL.CDFILIAL) = FILCENT.CDFILIAL"}));
    EXPECT_EQ(form.qryProduto->SQL.join(u'\n'), text({"SELECT", "   CDARVPROD,", "   CDPRODUTO,", "   NMPRODUTO",
                                                       "FROM ", "   PRODUTO", "ORDER BY", "   CDARVPROD"}));
    EXPECT_EQ(form.qryRegiao->SQL.join(u'\n'),
              text({"SELECT", "   CDREGIAO,", "   NMREGIAO", "FROM", "   REGIAO", "ORDER BY", "   CDREGIAO"}));
    EXPECT_EQ(form.qryComprador->SQL.join(u'\n'),
              text({"SELECT", "   COMPRADOR.CDOPERADOR,", "   OPERADOR.NMOPERADOR", "FROM", "   COMPRADOR,",
                    "   OPERADOR", "WHERE", "   (COMPRADOR.CDOPERADOR = OPERADOR.CDOPERADOR)", "ORDER BY",
                    "   COMPRADOR.CDOPERADOR"}));
    for (TADOIBQuery* q : {form.qryProduto, form.qryComprador, form.qryRegiao, form.qryCentComp}) {
        // Building the window must not run its queries; they wait for an explicit Open.
        EXPECT_FALSE(q->Active()) << q->objectName().toStdString();
        // Compares two booleans to cover both cases in one line: qryCentComp must have an Oracle
        // text, and the other three must have none. For qryProduto both sides are true, for
        // qryCentComp both are false.
        EXPECT_TRUE(q->SQL_ORACLE.isEmpty() == (q != form.qryCentComp));
    }
}

TEST(WindowQueries, FieldsCarryTheirSettings)
{
    TfrmPedColPrecReg form;
    struct Expect
    {
        TADOIBStringField* field;
        const char* name;
        // UTF-8 text, decoded with fromUtf8 in the loop because of the accent in "Código". The one
        // hidden field, CDPRODUTO, has an empty label.
        const char* label;
        int size;
        bool required, visible;
    };
    const Expect fields[] = {
        {form.qryProdutoCDARVPROD, "CDARVPROD", "Código", 20, false, true},
        {form.qryProdutoCDPRODUTO, "CDPRODUTO", "", 10, true, false},
        {form.qryProdutoNMPRODUTO, "NMPRODUTO", "Nome", 50, false, true},
        {form.qryCompradorCDOPERADOR, "CDOPERADOR", "Código", 12, true, true},
        {form.qryCompradorNMOPERADOR, "NMOPERADOR", "Nome", 40, false, true},
        {form.qryRegiaoCDREGIAO, "CDREGIAO", "Código", 3, true, true},
        {form.qryRegiaoNMREGIAO, "NMREGIAO", "Nome", 30, false, true},
        {form.qryCentCompCDFILCENTCMP, "CDFILCENTCMP", "Código", 4, false, true},
        {form.qryCentCompNMFILIAL_CENTRAL, "NMFILIAL_CENTRAL", "Nome", 30, false, true},
    };
    for (const Expect& e : fields) {
        EXPECT_EQ(e.field->FieldName, QLatin1String(e.name));
        EXPECT_EQ(e.field->DisplayLabel, QString::fromUtf8(e.label)) << e.name;
        EXPECT_EQ(e.field->Size, e.size) << e.name;
        EXPECT_EQ(e.field->Required, e.required) << e.name;
        EXPECT_EQ(e.field->Visible, e.visible) << e.name;
    }
    // The display width is a setting apart from the size: this field holds 12 characters and is
    // shown 14 wide.
    EXPECT_EQ(form.qryCompradorCDOPERADOR->DisplayWidth, 14);
    EXPECT_EQ(form.dtsProduto__->DataSet, form.qryProduto);
    EXPECT_EQ(form.dtsRegiao__->DataSet, form.qryRegiao);
    EXPECT_EQ(form.dtsComprador__->DataSet, form.qryComprador);
}

// ---- Passwords and settings -------------------------------------------------------------------

QString messageOf(const std::function<void()>& action)
{
    // Returns the text of an EUserError, or an empty string when the action throws nothing. An
    // empty result also satisfies a check that something is absent, so tests pair such checks with
    // one for text that must be present. Exceptions of other types pass through and fail the test.
    try {
        action();
    } catch (const EUserError& e) {
        return e.text();
    }
    return QString();
}

TEST(Passwords, ComeFromAnOwnerOnlyFileOrTheEnvironment)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("senha"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file ends with a newline, as editors leave it, and the password is expected back without
    // it.
    file.write("s3gr3d0-da-base\n");
    file.close();
    DBGeral::ConnectionSettings s;
    s.driver = QStringLiteral("postgresql");
    s.database = QStringLiteral("sup");
    s.passwordFile = path;

    ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_EQ(DBGeral::password(s), QStringLiteral("s3gr3d0-da-base"));

    // Read rights for the group and for others are enough to have the file refused. The message
    // must tell the user the remedy and name the database, yet not repeat the file's content.
    ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    const QString open = messageOf([&] { DBGeral::password(s); });
    EXPECT_TRUE(open.contains(QStringLiteral("chmod 600"))) << open.toStdString();
    EXPECT_TRUE(open.contains(QStringLiteral("'sup'")));
    EXPECT_FALSE(open.contains(QStringLiteral("s3gr3d0")));

    s.passwordFile = dir.filePath(QStringLiteral("nao-existe"));
    EXPECT_TRUE(messageOf([&] { DBGeral::password(s); }).contains(QStringLiteral("não existe")));

    // With no file named, the password comes from the environment variable. The variable is first
    // unset, so that a value inherited from the shell cannot hide the error for a missing one.
    s.passwordFile.clear();
    s.passwordEnv = QStringLiteral("SUP_TEST_SENHA_INEXISTENTE");
    qunsetenv("SUP_TEST_SENHA_INEXISTENTE");
    EXPECT_TRUE(messageOf([&] { DBGeral::password(s); }).contains(QStringLiteral("SUP_TEST_SENHA_INEXISTENTE")));
    qputenv("SUP_TEST_SENHA_INEXISTENTE", "da-variavel");
    EXPECT_EQ(DBGeral::password(s), QStringLiteral("da-variavel"));
    // The environment belongs to the whole process, so the variable is removed again before other
    // tests run.
    qunsetenv("SUP_TEST_SENHA_INEXISTENTE");
}

TEST(Passwords, AClearPasswordInTheSettingsIsRefused)
{
    QTemporaryDir dir;
    QSettings ini(dir.filePath(QStringLiteral("sup.ini")), QSettings::IniFormat);
    ini.setValue(QStringLiteral("database/driver"), QStringLiteral("postgresql"));
    ini.setValue(QStringLiteral("database/database"), QStringLiteral("sup"));
    ini.setValue(QStringLiteral("database/password_file"), QStringLiteral("/etc/sup/senha"));
    // Checks the accepted form first, a path to a password file, so that the failure below can be
    // put down to the added password key alone.
    EXPECT_EQ(DBGeral::fromSettings(ini).passwordFile, QStringLiteral("/etc/sup/senha"));
    ini.setValue(QStringLiteral("database/password"), QStringLiteral("em-claro"));
    // The error must point to password_env as the way out and must not echo the refused password,
    // since messages may end up on screen or in logs.
    const QString message = messageOf([&] { DBGeral::fromSettings(ini); });
    EXPECT_TRUE(message.contains(QStringLiteral("password_env"))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("em-claro")));
}

TEST(SQLiteConnection, AMissingFileIsAClearErrorAndCreatesNothing)
{
    QTemporaryDir dir;
    DBGeral::ConnectionSettings s;
    s.driver = QStringLiteral("sqlite");
    s.database = dir.filePath(QStringLiteral("nada.db"));
    const QString message = messageOf([&] { DBGeral::open(s, QStringLiteral("missing")); });
    EXPECT_TRUE(message.contains(s.database)) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("não existe")));
    // SQLite by default creates a missing database file when it opens one, so a mistyped path
    // would otherwise leave an empty database behind. The directory is new, which means that a
    // file found here could come just from this open.
    EXPECT_FALSE(QFile::exists(s.database));
    EXPECT_FALSE(DBGeral::isOpen(QStringLiteral("missing")));
}

// ---- Every backend --------------------------------------------------------------------------

class OnBackend : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        // A backend that is not available fails the test instead of skipping it. GTEST_FAIL
        // returns from SetUp and the test body is then not run, but TearDown still is, so
        // DBGeral::close() is also called when nothing was opened.
        const QString why = TestDatabases::missing(GetParam());
        if (!why.isEmpty())
            GTEST_FAIL() << why.toStdString();
        // Creating a database is done once for each backend and kept for the rest of the process.
        // The tests of this suite therefore share its rows, and a test that changed them would
        // upset the ones after it.
        static std::map<Backend, TestDatabases::Database> made;
        // Looks with count first, because operator[] would itself insert an empty entry.
        if (!made.count(GetParam()))
            made[GetParam()] = TestDatabases::create(GetParam(), QStringLiteral("queries"));
        db = made[GetParam()];
        // Opens under the default connection name, which is why the queries in these tests need no
        // setConnectionName. TearDown closes it, so each test starts with a new connection to the
        // shared database.
        DBGeral::open(db.reader);
    }
    void TearDown() override { DBGeral::close(); }

    // Gives the value as text, even for counts, so numbers are passed through QString::number
    // before they are compared.
    QString scalar(const QString& sql) { return TestDatabases::scalar(db, sql); }
    TestDatabases::Database db;
};

TEST_P(OnBackend, TheWindowsQueriesRunTheirTextAndReadTheFirstRow)
{
    TfrmPedColPrecReg form;
    if (GetParam() == Backend::Firebird)
        EXPECT_EQ(form.qryCentComp->chosenText(), form.qryCentComp->SQL_IB.join(u'\n'));
    else
        EXPECT_EQ(form.qryCentComp->chosenText(), form.qryCentComp->SQL.join(u'\n'));

    form.qryRegiao->Open();
    // The window's text orders by CDREGIAO, so the first row after Open has to be the one with the
    // lowest code.
    EXPECT_EQ(form.qryRegiaoCDREGIAO->AsString(), scalar(QStringLiteral("SELECT MIN(CDREGIAO) FROM REGIAO")));
    EXPECT_EQ(form.qryRegiaoNMREGIAO->AsString(),
              scalar(QStringLiteral("SELECT NMREGIAO FROM REGIAO WHERE CDREGIAO = (SELECT MIN(CDREGIAO) FROM REGIAO)")));
    // Open already stands on the first row, so the loop counts from there to the end and must
    // reach the table's full count.
    int regions = 0;
    for (; !form.qryRegiao->Eof(); form.qryRegiao->Next())
        ++regions;
    EXPECT_EQ(QString::number(regions), scalar(QStringLiteral("SELECT COUNT(*) FROM REGIAO")));

    form.qryComprador->Open();
    EXPECT_EQ(form.qryCompradorCDOPERADOR->AsString(), scalar(QStringLiteral("SELECT MIN(CDOPERADOR) FROM COMPRADOR")));
    EXPECT_FALSE(form.qryCompradorNMOPERADOR->AsString().isEmpty());

    form.qryProduto->Open();
    EXPECT_EQ(form.qryProdutoCDARVPROD->AsString(), QStringLiteral("01.01.001.0001"));
    EXPECT_EQ(form.qryProdutoNMPRODUTO->AsString(),
              scalar(QStringLiteral("SELECT NMPRODUTO FROM PRODUTO WHERE CDARVPROD = '01.01.001.0001'")));

    // The parameter has to be set before Open. Branch 0002 yields 0001, a code other than its own,
    // so the value comes from its CDFILCENTCMP column and not from the NVLSTR fallback, which
    // would give 0002. The name is then that of branch 0001, through the join.
    form.qryCentComp->ParamByName(QStringLiteral("P_CDFILIAL")).SetAsVariant(QVariant(QStringLiteral("0002")));
    form.qryCentComp->Open();
    EXPECT_EQ(form.qryCentCompCDFILCENTCMP->AsString(), QStringLiteral("0001"));
    EXPECT_EQ(form.qryCentCompNMFILIAL_CENTRAL->AsString(), QStringLiteral("Matriz São Paulo"));
    form.qryCentComp->Close();
    form.qryCentComp->Close(); // closing a closed query is harmless
    // Once the query is closed, its fields read as empty and do not keep the last row.
    EXPECT_TRUE(form.qryCentCompCDFILCENTCMP->AsString().isEmpty());
}

TEST_P(OnBackend, LocateStandsOnTheKeyedRowOrOnNone)
{
    TfrmPedColPrecReg form;
    // The highest code is the last in the query's order, so a Locate that merely stayed on the
    // first row would be noticed.
    const QString code = scalar(QStringLiteral("SELECT MAX(CDARVPROD) FROM PRODUTO"));
    ASSERT_TRUE(form.qryProduto->Locate(QStringLiteral("CDARVPROD"), code));
    EXPECT_EQ(form.qryProdutoCDARVPROD->AsString(), code);
    EXPECT_EQ(form.qryProdutoNMPRODUTO->AsString(),
              scalar(QStringLiteral("SELECT NMPRODUTO FROM PRODUTO WHERE CDARVPROD = '%1'").arg(code)));
    form.qryProduto->Next();
    EXPECT_TRUE(form.qryProduto->Eof()); // only that row

    // A miss leaves the query open with no rows, so callers have to look at the result or at
    // IsEmpty; Active stays true.
    EXPECT_FALSE(form.qryProduto->Locate(QStringLiteral("CDARVPROD"), QStringLiteral("99.99.999.9999")));
    EXPECT_TRUE(form.qryProduto->Active());
    EXPECT_TRUE(form.qryProduto->IsEmpty());
    EXPECT_TRUE(form.qryProdutoNMPRODUTO->AsString().isEmpty());

    // The field name is never pasted unchecked.
    const QString message = messageOf([&] { form.qryProduto->Locate(QStringLiteral("CDARVPROD = 1 OR 1"), 1); });
    EXPECT_TRUE(message.contains(QStringLiteral("Campo inválido"))) << message.toStdString();
}

// The query fills its records again in place as it moves on: a row the caller keeps stays that row.
TEST_P(OnBackend, ARowKeptByTheCallerKeepsItsValuesAsTheQueryMovesOn)
{
    TADOIBQuery q;
    q.SQL = QStringList{QStringLiteral("SELECT CDREGIAO, NMREGIAO FROM REGIAO ORDER BY CDREGIAO")};
    q.Open();
    std::vector<QSqlRecord> kept;
    QStringList read;
    for (; !q.Eof(); q.Next()) {
        // QSqlRecord is implicitly shared, so this copy shares its data with the query's record
        // until one of them is written. Refilling that record for the next row must detach it
        // first, or the kept rows would change along with it.
        kept.push_back(q.currentRecord());
        read << q.currentRecord().value(0).toString() + u'=' + q.currentRecord().value(1).toString();
    }
    // Several rows are needed for an overwritten record to show at all.
    ASSERT_GE(kept.size(), 3u);
    QStringList held;
    for (const QSqlRecord& r : kept)
        held << r.value(0).toString() + u'=' + r.value(1).toString();
    // The strings in read were taken while the query stood on each row, those in held after it had
    // passed the last. Two lists that repeat one row would also be equal, which the set comparison
    // below rules out.
    EXPECT_EQ(held, read);
    EXPECT_EQ(QString::number(read.size()), scalar(QStringLiteral("SELECT COUNT(*) FROM REGIAO")));
    EXPECT_EQ(read.front().section(u'=', 0, 0), scalar(QStringLiteral("SELECT MIN(CDREGIAO) FROM REGIAO")));
    EXPECT_EQ(QSet<QString>(read.begin(), read.end()).size(), read.size()); // every row its own
}

// The chosen text is lexed once on its way from the parameters to the rows, and again only when it
// changes: the parameters, the check, the rewriting for the driver and the run all read the one lexing.
TEST_P(OnBackend, TheChosenTextIsLexedOnceFromItsParametersToItsRows)
{
    TfrmPedColPrecReg form;
    TADOIBQuery& q = *form.qryCentComp;
    // The counter keeps running across tests, so just the difference counts. It is read before
    // ParamByName, because finding the parameters is the step that first needs the text lexed.
    const quint64 before = SqlText::lexCount();
    q.ParamByName(QStringLiteral("P_CDFILIAL")).SetAsString(QStringLiteral("0002"));
    q.Open();
    EXPECT_EQ(form.qryCentCompCDFILCENTCMP->AsString(), QStringLiteral("0001"));
    q.Close();
    q.Open(); // the same text: read again, not lexed again
    EXPECT_EQ(form.qryCentCompNMFILIAL_CENTRAL->AsString(), QStringLiteral("Matriz São Paulo"));
    EXPECT_EQ(SqlText::lexCount() - before, 1u);

    // A window patching a line of its text gets the new text lexed, once, with its value kept.
    QStringList& lines = GetParam() == Backend::Firebird ? q.SQL_IB : q.SQL;
    // The patch goes into the list this backend runs, as a change to the other one would leave the
    // chosen text as it was. An SQL comment alters the text but not the rows, so the same branch
    // is expected and the count rises from 1 to 2. The parameter is not set again: its value must
    // outlive the new lexing.
    lines.append(QStringLiteral("-- filial"));
    q.Close();
    q.Open();
    EXPECT_EQ(form.qryCentCompCDFILCENTCMP->AsString(), QStringLiteral("0001"));
    EXPECT_EQ(SqlText::lexCount() - before, 2u);
}

TEST_P(OnBackend, AWriteFailsWithAClearErrorAndChangesNothing)
{
    const QString before = scalar(QStringLiteral("SELECT COUNT(*) FROM REGIAO"));
    // Uses Qt's query class directly on the open connection, past the check in TADOIBQuery, to
    // show that the database session itself refuses writes.
    QSqlQuery raw(QSqlDatabase::database(DBGeral::connectionName()));
    EXPECT_FALSE(raw.exec(QStringLiteral("INSERT INTO REGIAO (CDREGIAO, NMREGIAO) VALUES ('ZZ', 'Teste')")));
    const QString error = raw.lastError().text().toLower();
    // Each backend refuses for its own reason: SQLite because the database is opened read-only,
    // PostgreSQL because the transaction is, and Firebird because the user lacks the right. The
    // error was put in lower case to match these strings.
    const char* expected = GetParam() == Backend::SQLite       ? "readonly"
                           : GetParam() == Backend::PostgreSQL ? "read-only transaction"
                                                               : "no permission";
    EXPECT_TRUE(error.contains(QLatin1String(expected))) << error.toStdString();
    EXPECT_FALSE(raw.exec(QStringLiteral("DELETE FROM PRODUTO")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM REGIAO")), before);
    // The refused DELETE has no WHERE clause and would have emptied the table, so a count other
    // than zero proves that it did nothing.
    EXPECT_NE(scalar(QStringLiteral("SELECT COUNT(*) FROM PRODUTO")), QStringLiteral("0"));

    // A query of the window refuses to run anything but a read.
    TADOIBQuery q;
    q.setObjectName(QStringLiteral("qryTeste"));
    q.SQL = QStringList{QStringLiteral("UPDATE REGIAO"), QStringLiteral("SET NMREGIAO = 'x'")};
    // Here the query class refuses the UPDATE itself, with its own message, which has to name the
    // query object so the user can tell which one is meant.
    const QString message = messageOf([&] { q.Open(); });
    EXPECT_TRUE(message.contains(QStringLiteral("somente de leitura"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("qryTeste")));
}

TEST_P(OnBackend, NvlstrAndStrposExist)
{
    TADOIBQuery q;
    // Firebird needs a FROM clause in a SELECT; RDB$DATABASE is its system table with a single
    // row.
    const QString from = GetParam() == Backend::Firebird ? QStringLiteral(" FROM RDB$DATABASE") : QString();
    // The two functions take their arguments in opposite order: POSITION wants the part first,
    // STRPOS the whole text. The casts give the parameters a type, which a server cannot work out
    // from a bare parameter in a select list.
    const QString position = GetParam() == Backend::Firebird ? QStringLiteral("POSITION(CAST(:PART AS VARCHAR(20)) IN CAST(:TEXT AS VARCHAR(20)))")
                                                             : QStringLiteral("STRPOS(CAST(:TEXT AS VARCHAR(20)), CAST(:PART AS VARCHAR(20)))");
    // The first column passes a null and must fall back to :B; the second passes :B itself and
    // must ignore 'x'. Both therefore give "0001", and :B is assigned once though it appears
    // twice.
    q.SQL = QStringList{QStringLiteral("SELECT NVLSTR(CAST(NULL AS VARCHAR(4)), CAST(:B AS VARCHAR(4))) AS A,"),
                        QStringLiteral("NVLSTR(CAST(:B AS VARCHAR(4)), 'x') AS B, CAST(%1 AS INTEGER) AS P").arg(position) +
                            from};
    q.SQL_IB = q.SQL;
    q.ParamByName(QStringLiteral("B")).SetAsString(QStringLiteral("0001"));
    q.ParamByName(QStringLiteral("TEXT")).SetAsString(QStringLiteral("Região Sul"));
    q.ParamByName(QStringLiteral("PART")).SetAsString(QStringLiteral("Sul"));
    q.Open();
    EXPECT_EQ(q.currentRecord().value(0).toString(), QStringLiteral("0001"));
    EXPECT_EQ(q.currentRecord().value(1).toString(), QStringLiteral("0001"));
    // In "Região Sul" the S is the eighth character, but the ninth byte in UTF-8, because ã takes
    // two bytes.
    EXPECT_EQ(q.currentRecord().value(2).toInt(), 8); // characters, not bytes
}

TEST_P(OnBackend, AnOpenErrorNamesTheDatabaseAndTheQuery)
{
    TADOIBQuery q;
    q.setObjectName(QStringLiteral("qryQuebrada"));
    q.SQL = QStringList{QStringLiteral("SELECT NADA FROM TABELA_QUE_NAO_EXISTE")};
    const QString message = messageOf([&] { q.Open(); });
    EXPECT_TRUE(message.contains(QStringLiteral("qryQuebrada"))) << message.toStdString();
    // The expected wording comes from DBGeral::describe, so the check follows any change in how a
    // connection is described.
    EXPECT_TRUE(message.contains(DBGeral::describe(db.reader))) << message.toStdString();
    EXPECT_FALSE(q.Active());
}

INSTANTIATE_TEST_SUITE_P(All, OnBackend, ::testing::ValuesIn(TestDatabases::all()),
                         [](const auto& info) { return TestDatabases::name(info.param).toStdString(); });

// ---- Logins on the servers ------------------------------------------------------------------

class ServerLogin : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        const QString why = TestDatabases::missing(GetParam());
        if (!why.isEmpty())
            GTEST_FAIL() << why.toStdString();
        // Anything but Firebird is taken as PostgreSQL, which holds for the two values this suite
        // is instantiated with; a third server needs its own branch.
        s = TestServers::settings(GetParam() == Backend::Firebird ? TestServers::Server::Firebird
                                                                  : TestServers::Server::PostgreSQL);
    }
    // GoogleTest builds a new fixture for each test, so the tests can alter the password source or
    // the port without affecting one another.
    DBGeral::ConnectionSettings s;
};

TEST_P(ServerLogin, TheReaderLogsIn)
{
    // Logs in under a name of its own, apart from the default connection that the window's queries
    // use.
    DBGeral::open(s, QStringLiteral("login"));
    EXPECT_TRUE(DBGeral::isOpen(QStringLiteral("login")));
    DBGeral::close(QStringLiteral("login"));
}

TEST_P(ServerLogin, AWrongPasswordIsAClearMessageWithoutThePassword)
{
    // The file setting is cleared so that the password is taken from the variable, which holds a
    // wrong one.
    s.passwordFile.clear();
    s.passwordEnv = QStringLiteral("SUP_TEST_SENHA_ERRADA");
    qputenv("SUP_TEST_SENHA_ERRADA", "Errada-123");
    const QString message = messageOf([&] { DBGeral::open(s, QStringLiteral("login")); });
    // messageOf catches the expected error, so this line is reached and the variable does not leak
    // into later tests.
    qunsetenv("SUP_TEST_SENHA_ERRADA");
    EXPECT_TRUE(message.contains(QStringLiteral("usuário ou senha inválidos"))) << message.toStdString();
    EXPECT_TRUE(message.contains(DBGeral::describe(s)));
    EXPECT_FALSE(message.contains(QStringLiteral("Errada-123")));
    // A failed login must not leave an open connection under the name, which the other login tests
    // use too.
    EXPECT_FALSE(DBGeral::isOpen(QStringLiteral("login")));
}

TEST_P(ServerLogin, AnUnreachableServerIsAClearMessage)
{
    s.port = 1; // nothing listens there
    // An unanswered connection must be told apart from a rejected password, which has a different
    // message above.
    const QString message = messageOf([&] { DBGeral::open(s, QStringLiteral("login")); });
    EXPECT_TRUE(message.contains(QStringLiteral("o servidor não respondeu"))) << message.toStdString();
    EXPECT_TRUE(message.contains(DBGeral::describe(s)));
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerLogin, ::testing::Values(Backend::Firebird, Backend::PostgreSQL),
                         [](const auto& info) { return TestDatabases::name(info.param).toStdString(); });

// An embedded Firebird file: no server, no password check, but the user's rights still hold.
TEST(FirebirdEmbedded, OpensAFileForTheReaderOnly)
{
    QTemporaryDir dir;
    DBGeral::ConnectionSettings s;
    s.driver = QStringLiteral("firebird");
    s.database = dir.filePath(QStringLiteral("embarcado.fdb"));
    DemoOptions options;
    // A small, known number of products, so the count read back below can be checked exactly.
    options.products = 5;
    DemoData::create(s, options);

    // The file was created with no user set; from here on it is opened as the reader, whose rights
    // on the tables are what is tested.
    s.user = QStringLiteral("SUP_LEITOR");
    DBGeral::open(s, QStringLiteral("embedded"));
    {
        // The block ends the query's life before the connection it uses is closed.
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("embedded")));
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM PRODUTO")) && q.next());
        EXPECT_EQ(q.value(0).toInt(), 5);
        EXPECT_FALSE(q.exec(QStringLiteral("DELETE FROM PRODUTO")));
        EXPECT_TRUE(q.lastError().text().toLower().contains(QLatin1String("no permission")));
    }
    DBGeral::close(QStringLiteral("embedded"));

    // The same file opened as the administrator must be refused at once, before any statement is
    // run, because that user may change data.
    s.user = QStringLiteral("SYSDBA");
    const QString message = messageOf([&] { DBGeral::open(s, QStringLiteral("embedded")); });
    EXPECT_TRUE(message.contains(QStringLiteral("pode alterar dados"))) << message.toStdString();
}

// Firebird sessions cannot be made read-only through the driver: a user who may write is refused.
TEST(FirebirdLogin, AUserThatCanWriteIsRefused)
{
    const QString why = TestDatabases::missing(Backend::Firebird);
    if (!why.isEmpty())
        GTEST_FAIL() << why.toStdString();
    // Asks for the administrator's login; the other server tests leave the role out and get the
    // reader's.
    DBGeral::ConnectionSettings s = TestServers::settings(TestServers::Server::Firebird, TestServers::Role::Admin);
    const QString message = messageOf([&] { DBGeral::open(s, QStringLiteral("login")); });
    EXPECT_TRUE(message.contains(QStringLiteral("pode alterar dados"))) << message.toStdString();
    // Here the server accepts the login and the refusal comes afterwards, so the connection must
    // be closed again and not left open under its name.
    EXPECT_FALSE(DBGeral::isOpen(QStringLiteral("login")));
}

} // namespace
