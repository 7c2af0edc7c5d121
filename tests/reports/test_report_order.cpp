// SUP003's rows come in the report's order on every database, and the order's outer part (region,
// supplier name, supplier code) is read from the index on FORNECEDOR, so that the first page does
// not wait for every row to be sorted. Old databases get the index from db/<backend>/migrate_report.sql.
#include "TestDatabases.h"
#include "core/ListFormat.h"
#include "data/DBGeral.h"
#include "data/SqlDialect.h"
#include "data/TADOIBQuery.h"
#include "data/TParams.h"
#include "reports/ReportDefinition.h"
#include "reports/ReportEngine.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>
#include <map>
#include <tuple>

namespace {
using TestDatabases::Backend;

const QString kReport = QStringLiteral(SUP_SOURCE_DIR "/reports/SUP003.xml");

QString driverOf(Backend b)
{
    return b == Backend::SQLite ? QStringLiteral("sqlite") : b == Backend::Firebird ? QStringLiteral("firebird")
                                                                                    : QStringLiteral("postgresql");
}

// The parameters of "every region, every buyer, every product", the tree cut at `level` characters.
Report::ParamFill allRows(int level)
{
    return [level](TParams& params) {
        for (int k = 0; k < params.Count(); ++k) {
            TParam& p = params[k];
            const QString name = p.Name();
            if (name.startsWith(QLatin1String("L_")) || name == QLatin1String("P_TPRODUTO"))
                p.SetAsVariant(QStringLiteral("T"));
            else if (name == QLatin1String("P_NIVEL") || name == QLatin1String("P_NIVELCLAS"))
                p.SetAsInteger(level);
            else if (name == QLatin1String("P_DTINI") || name == QLatin1String("P_DTFIN"))
                p.SetAsVariant(QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
            else
                p.SetAsVariant(QStringLiteral("0001"));
        }
    };
}

struct Row
{
    QString region, supplierName, supplier, level, code, name;
};

class Collect final : public Report::RowSink
{
public:
    void start(const QSqlRecord& first, const TParams&) override { m_first = first; }
    void row(const RowValues& r) override
    {
        const auto value = [&](const char* name) { return r.value(m_first.indexOf(QString::fromLatin1(name))).toString(); };
        seen = r.value(0).toString();
        rows.push_back({value("CDREGIAO"), value("NMFORNEC"), value("CDFORNEC"), value("NMNIVEL"), value("CDARVPROD"),
                        value("NMPRODUTO")});
    }
    QSqlRecord m_first;
    void finish() override {}
    std::vector<Row> rows;
    QString seen; // the last row's first column
};

// The report's order: region, supplier name, supplier code; within a supplier the products without a
// tree node at the level first by code, then by the node's name and code, the product's name, its code.
// nodes: the tree's names by code.
auto key(const Row& r, int level, const std::map<QString, QString>& nodes)
{
    const auto found = nodes.find(r.code.left(level));
    const bool node = found != nodes.end();
    return std::make_tuple(r.region, r.supplierName, r.supplier, node, node ? found->second : QString(),
                           node ? found->first : QString(), node ? r.name : r.code, r.code);
}

class Sup003Order : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        if (const QString why = TestDatabases::missing(GetParam()); !why.isEmpty())
            FAIL() << why.toStdString();
        static int made = 0; // a database of its own for each test
        db = TestDatabases::create(GetParam(), QStringLiteral("ordem%1").arg(++made), 400);
    }
    void TearDown() override { DBGeral::close(); }

    std::vector<Row> rows(int level)
    {
        DBGeral::open(db.reader);
        QSqlQuery tree(QSqlDatabase::database(DBGeral::connectionName()));
        tree.exec(QStringLiteral("SELECT CDARVPROD, NMARVPROD FROM ARVPROD"));
        while (tree.next())
            nodes[tree.value(0).toString()] = tree.value(1).toString();
        Collect sink;
        Report::readRows(Report::load(kReport), allRows(level), DBGeral::connectionName(), sink);
        DBGeral::close();
        return sink.rows;
    }

    // Whether the index the order is read from is in the database's catalog.
    bool hasIndex()
    {
        const QString sql =
            GetParam() == Backend::SQLite
                ? QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'FORNECEDOR_REGIAO_NOME'")
            : GetParam() == Backend::PostgreSQL
                ? QStringLiteral("SELECT COUNT(*) FROM pg_indexes WHERE indexname = 'fornecedor_regiao_nome'")
                : QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'FORNECEDOR_REGIAO_NOME'");
        return TestDatabases::scalar(db, sql) == QLatin1String("1");
    }

    TestDatabases::Database db;
    std::map<QString, QString> nodes;
};

TEST_P(Sup003Order, RowsComeInTheReportsOrderAtEveryLevel)
{
    // 14: the whole code (no product has a node of its own: all by code); 5: level 2 (names of groups).
    for (const int level : {14, 5}) {
        const std::vector<Row> got = rows(level);
        ASSERT_GT(got.size(), 100u) << level;
        const auto out = std::adjacent_find(got.begin(), got.end(), [&](const Row& a, const Row& b) {
            return key(b, level, nodes) < key(a, level, nodes);
        });
        EXPECT_TRUE(out == got.end()) << "nível " << level << ": " << out->supplier.toStdString() << " "
                                      << out->code.toStdString() << " antes de " << (out + 1)->code.toStdString();
        if (level == 5) { // the level's nodes are printed as the classification
            EXPECT_TRUE(std::any_of(got.begin(), got.end(), [](const Row& r) { return !r.level.isEmpty(); }));
        }
    }
}

TEST_P(Sup003Order, MigrationAddsTheIndexToAnOldDatabase)
{
    ASSERT_TRUE(hasIndex()); // the schema has it
    TestDatabases::write(db, {QStringLiteral("DROP INDEX FORNECEDOR_REGIAO_NOME")});
    ASSERT_FALSE(hasIndex());
    const std::vector<Row> before = rows(14);

    QFile script(QStringLiteral(SUP_SOURCE_DIR "/db/%1/migrate_report.sql").arg(driverOf(GetParam())));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    QStringList statements;
    for (const QString& s : DemoData::statements(QString::fromUtf8(script.readAll())))
        if (!s.startsWith(QLatin1String("COMMIT"), Qt::CaseInsensitive))
            statements << s;
    TestDatabases::write(db, statements);
    EXPECT_TRUE(hasIndex());

    const std::vector<Row> after = rows(14);
    ASSERT_EQ(after.size(), before.size());
    for (size_t k = 0; k < after.size(); ++k)
        ASSERT_EQ(key(after[k], 14, nodes), key(before[k], 14, nodes)) << k;
}

INSTANTIATE_TEST_SUITE_P(Databases, Sup003Order, ::testing::ValuesIn(TestDatabases::all()),
                         [](const auto& info) { return TestDatabases::name(info.param).toStdString(); });

// Firebird has a text of its own: each filter set must give there the very rows, column by column and in
// the same order, that the text of SQLite and PostgreSQL gives.
struct Filters
{
    const char* name;
    int level;                 // the tree cut for the order and the classification
    bool range, lists, branch; // a product range; picked regions and buyers; a branch that exists
    bool longList = false;     // the buyers picked among some thousand codes that are no buyer's
};

void PrintTo(const Filters& f, std::ostream* os)
{
    *os << f.name;
}

class AllColumns final : public Report::RowSink
{
public:
    void start(const QSqlRecord& first, const TParams&) override { m_first = first; }
    void row(const RowValues& r) override
    {
        QStringList values;
        for (int i = 0; i < r.count(); ++i)
            values << m_first.fieldName(i) + u'=' + (r.isNull(i) ? QStringLiteral("<null>") : r.value(i).toString());
        rows << values.join(u'|');
    }
    QSqlRecord m_first;
    void finish() override {}
    QStringList rows;
};

class Sup003SameRows : public ::testing::TestWithParam<Filters>
{
protected:
    static void SetUpTestSuite()
    {
        for (const Backend b : {Backend::SQLite, Backend::Firebird})
            if (!TestDatabases::missing(b).isEmpty())
                return;
        sqlite = TestDatabases::create(Backend::SQLite, QStringLiteral("mesmas"), 600);
        firebird = TestDatabases::create(Backend::Firebird, QStringLiteral("mesmas"), 600);
    }
    void SetUp() override
    {
        if (const QString why = TestDatabases::missing(Backend::Firebird); !why.isEmpty())
            FAIL() << why.toStdString();
    }
    void TearDown() override { DBGeral::close(); }

    static QStringList column(const QString& sql)
    {
        QStringList values;
        QSqlQuery q(QSqlDatabase::database(DBGeral::connectionName()));
        EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        while (q.next())
            values << q.value(0).toString();
        return values;
    }

    // Every row of the report on the database, the filters taken from its own rows.
    static QStringList rows(const TestDatabases::Database& db, const Filters& f, const Report::Definition& definition)
    {
        DBGeral::open(db.reader);
        const QStringList codes = column(QStringLiteral("SELECT CDARVPROD FROM PRODUTO ORDER BY CDARVPROD"));
        QStringList regions, buyers;
        for (const QString& r : column(QStringLiteral("SELECT CDREGIAO FROM REGIAO ORDER BY CDREGIAO")))
            if (regions.size() < 2)
                regions << r;
        for (const QString& b : column(QStringLiteral("SELECT CDOPERADOR FROM COMPRADOR ORDER BY CDOPERADOR")))
            if (buyers.size() < 4)
                buyers << b;
        for (int k = 0; f.longList && k < 1500; ++k)
            buyers << QStringLiteral("NB%1").arg(k, 4, 10, QChar(u'0'));
        const QString branch = column(QStringLiteral("SELECT CDFILIAL FROM FILIAL ORDER BY CDFILIAL")).value(0);
        const Report::ParamFill fill = [&](TParams& params) {
            allRows(f.level)(params);
            for (int k = 0; k < params.Count(); ++k) {
                TParam& p = params[k];
                const QString name = p.Name();
                if (f.lists && name.startsWith(QLatin1String("L_CDREGIAO")))
                    p.SetAsString(ListFormat::encode(regions));
                else if (f.lists && name.startsWith(QLatin1String("L_CDCOMPRADOR")))
                    p.SetAsString(ListFormat::encode(buyers));
                else if (f.range && name == QLatin1String("P_TPRODUTO"))
                    p.SetAsVariant(QStringLiteral(" "));
                else if (f.range && name == QLatin1String("P_CDPRODINI"))
                    p.SetAsVariant(codes.value(codes.size() / 4));
                else if (f.range && name == QLatin1String("P_CDPRODFIN"))
                    p.SetAsVariant(codes.value(codes.size() * 3 / 4) + QStringLiteral("ZZZZZZZZZ"));
                else if (name == QLatin1String("P_CDFILIAL") || name == QLatin1String("P_CDFILIPROC"))
                    p.SetAsVariant(f.branch ? branch : QStringLiteral("XXXX"));
                else if (name == QLatin1String("P_DTINICIAL") || name == QLatin1String("P_DTFINAL"))
                    p.SetAsString(QStringLiteral("01/03/2024"));
            }
        };
        AllColumns sink;
        Report::readRows(definition, fill, DBGeral::connectionName(), sink);
        DBGeral::close();
        return sink.rows;
    }
    static QStringList rows(const TestDatabases::Database& db, const Filters& f)
    {
        return rows(db, f, Report::load(kReport));
    }

    // The shipped definition with its Firebird count text as the report's rows.
    static Report::Definition countText()
    {
        Report::Definition d = Report::load(kReport);
        const QString key = QueryVariants::key(QueryVariant::InterBase);
        std::erase_if(d.queries, [&](const Report::QueryText& q) { return q.database == key && !q.forCount; });
        for (Report::QueryText& q : d.queries)
            if (q.database == key)
                q.forCount = false;
        EXPECT_NE(d.queryFor(key), Report::load(kReport).queryFor(key));
        return d;
    }

    static inline TestDatabases::Database sqlite, firebird;
};

TEST_P(Sup003SameRows, FirebirdGivesTheRowsOfTheOtherText)
{
    const Filters& f = GetParam();
    const QStringList expected = rows(sqlite, f);
    const QStringList got = rows(firebird, f);
    ASSERT_GT(expected.size(), 20);
    ASSERT_EQ(got.size(), expected.size());
    for (qsizetype k = 0; k < got.size(); ++k)
        ASSERT_EQ(got[k].toStdString(), expected[k].toStdString()) << "linha " << k;
    if (f.range || f.lists) { // the filter leaves rows out
        EXPECT_LT(expected.size(), rows(sqlite, {"", f.level, false, false, f.branch}).size());
    }
}

// The count reads Firebird's plain text: it gives the rows of the report's text there too.
TEST_P(Sup003SameRows, FirebirdsCountTextGivesTheRowsOfItsReportText)
{
    const Filters& f = GetParam();
    const QStringList report = rows(firebird, f);
    const QStringList counted = rows(firebird, f, countText());
    ASSERT_GT(report.size(), 20);
    ASSERT_EQ(counted.size(), report.size());
    for (qsizetype k = 0; k < report.size(); ++k)
        ASSERT_EQ(counted[k].toStdString(), report[k].toStdString()) << "linha " << k;
}

INSTANTIATE_TEST_SUITE_P(Filters, Sup003SameRows,
                         ::testing::Values(Filters{"All_ByCode", 14, false, false, true},
                                           Filters{"All_Level2", 5, false, false, true},
                                           Filters{"ProductRange_Level1", 2, true, false, true},
                                           Filters{"PickedRegionsAndBuyers", 5, false, true, true},
                                           Filters{"EverythingSet_UnknownBranch", 5, true, true, false},
                                           Filters{"PickedRegionsAndBuyers_ByCode", 14, false, true, true},
                                           Filters{"ProductRange_ByCode", 14, true, false, true},
                                           Filters{"LongBuyerList_Level2", 5, false, true, true, true},
                                           Filters{"LongBuyerListAndRange_ByCode", 14, true, true, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// SQLite's plan walks the index for the outer part and sorts only each supplier's products.
TEST(Sup003Plan, SQLiteSortsOnlyWithinEachSupplier)
{
    const TestDatabases::Database db = TestDatabases::create(Backend::SQLite, QStringLiteral("plano"), 2000);
    DBGeral::open(db.reader);
    // The parameters as literals: the plan does not depend on their values.
    const QString sql = Report::load(kReport)
                            .queryFor(QueryVariants::key(QueryVariant::Default))
                            .replace(QRegularExpression(QStringLiteral(":[A-Z_][A-Z0-9_]*")), QStringLiteral("NULL"));
    const auto plan = [&] {
        QSqlQuery q(QSqlDatabase::database(DBGeral::connectionName()));
        EXPECT_TRUE(q.exec(QStringLiteral("EXPLAIN QUERY PLAN ") + sql)) << q.lastError().text().toStdString();
        QStringList steps;
        while (q.next())
            steps << q.value(3).toString();
        return steps.join(u'\n');
    };
    const QString with = plan();
    EXPECT_TRUE(with.contains(QStringLiteral("SCAN F USING INDEX FORNECEDOR_REGIAO_NOME"))) << with.toStdString();
    EXPECT_TRUE(with.contains(QStringLiteral("USE TEMP B-TREE FOR RIGHT PART OF ORDER BY"))) << with.toStdString();
    EXPECT_FALSE(with.contains(QStringLiteral("USE TEMP B-TREE FOR ORDER BY"))) << with.toStdString();
    DBGeral::close();
}

// On PostgreSQL the report's rows are read with a full sort priced out in their statement's own
// transaction, and only there: the planner then reads the order's first keys in order instead of
// hashing every product and sorting all the rows before the first.
TEST(Sup003Plan, PostgreSQLReadsTheReportWithoutAFullSort)
{
    if (const QString why = TestDatabases::missing(Backend::PostgreSQL); !why.isEmpty())
        FAIL() << why.toStdString();
    const TestDatabases::Database db = TestDatabases::create(Backend::PostgreSQL, QStringLiteral("planopg"), 2000);
    TestDatabases::write(db, {QStringLiteral("ANALYZE")});
    DBGeral::open(db.reader);
    const QString connection = DBGeral::connectionName();
    const auto plain = [&] {
        TADOIBQuery q;
        q.SQL = {QStringLiteral("SELECT current_setting('enable_sort') AS S")};
        q.Open();
        return q.currentRecord().value(0).toString();
    };
    const Report::Definition probe = Report::parse(R"(<?xml version="1.0" encoding="UTF-8"?>
<report version="1" code="ORDEM" title="Ordem">
  <page size="A4" left="10" top="10" right="10" bottom="10" font="DejaVu Sans" font-size="8"/>
  <query><sql>SELECT current_setting('enable_sort') AS S</sql></query>
  <bands><band type="detail" height="5"><field name="S" x="0" y="0" width="40" height="5"/></band></bands>
</report>)", QStringLiteral("ordem.xml"));
    EXPECT_EQ(plain(), QStringLiteral("on"));
    Collect setting;
    Report::readRows(probe, Report::ParamFill(), connection, setting);
    EXPECT_EQ(setting.seen, QStringLiteral("off"));
    EXPECT_EQ(plain(), QStringLiteral("on")); // ended with the report's statement

    // The shipped text, its parameters as the window gives them for every region, buyer and product.
    QString sql = Report::load(kReport).queryFor(QueryVariants::key(QueryVariant::Default));
    const QRegularExpression param(QStringLiteral(":([A-Z_][A-Z0-9_]*)"));
    for (auto m = param.match(sql); m.hasMatch(); m = param.match(sql, m.capturedStart())) {
        const QString name = m.captured(1);
        const QString value = name.startsWith(QLatin1String("L_")) || name == QLatin1String("P_TPRODUTO") ? QStringLiteral("'T'")
                              : name.startsWith(QLatin1String("P_NIVEL"))                                ? QStringLiteral("5")
                              : name.startsWith(QLatin1String("P_DT"))                                   ? QStringLiteral("'2024-03-01'")
                                                                                                         : QStringLiteral("'0012'");
        sql.replace(m.capturedStart(), m.capturedLength(), value);
    }
    const auto plan = [&] { // in a transaction as the report's statement runs in
        QSqlDatabase c = QSqlDatabase::database(connection);
        QSqlQuery q(c);
        EXPECT_TRUE(q.exec(QStringLiteral("BEGIN READ ONLY")));
        EXPECT_TRUE(q.exec(QStringLiteral("SET LOCAL enable_sort = off")));
        EXPECT_TRUE(q.exec(QStringLiteral("EXPLAIN ") + sql)) << q.lastError().text().toStdString();
        QStringList lines;
        while (q.next())
            lines << q.value(0).toString();
        q.exec(QStringLiteral("ROLLBACK"));
        return lines;
    };
    const QStringList streamed = plan();
    ASSERT_FALSE(streamed.isEmpty());
    EXPECT_TRUE(streamed.first().startsWith(QLatin1String("Incremental Sort"))) << streamed.join(u'\n').toStdString();
    // Sorted a group at a time, the groups in the order's first keys as they come (at this size the
    // region; on the 1M demo region, supplier name and code from FORNECEDOR_REGIAO_NOME): no sort of
    // every row before the first.
    EXPECT_TRUE(streamed.join(u'\n').contains(QLatin1String("Presorted Key: r.cdregiao"))) << streamed.join(u'\n').toStdString();
    DBGeral::close();
}

} // namespace
