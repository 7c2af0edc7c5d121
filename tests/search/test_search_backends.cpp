// The product word search on the three databases: the same rows for the same text, from the word
// index, and the same after the migration script added the index to a database made without it.
#include "TestDatabases.h"
#include "TfrmPedColPrecReg.h"
#include "core/SearchText.h"
#include "data/DBGeral.h"
#include "data/LookupQuery.h"
#include "data/TADOIBQuery.h"

#include "data/ProductData.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <map>
#include <set>

using TestDatabases::Backend;

// Codes shown as text when a comparison fails.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << list.size() << " rows: " << list.mid(0, 6).join(u' ').toStdString()
         << (list.size() > 6 ? " ..." : "");
}
// GoogleTest finds PrintTo through the namespace of the argument's type, so the function has to
// sit where Qt's types live, also in a Qt built with its own namespace. At most six codes are
// printed, to keep a failure readable.
QT_END_NAMESPACE

namespace {

// Size of the shared search database. The index test also uses it as a lower bound for the number
// of words.
constexpr int kProducts = 900;

// Splits folded text at everything that is neither letter nor digit: a name like "Arroz tipo 1
// 5kg" gives four words. Repeated words are kept, and text without letters or digits gives an
// empty list.
QStringList wordsOf(const QString& text)
{
    QStringList words;
    QString word;
    // The added space ends the last word; without it "arroz" would give no word at all.
    for (const QChar c : SearchText::fold(text) + u' ') {
        if (c.isLetterOrNumber()) {
            word += c;
        } else if (!word.isEmpty()) {
            // Only a word that has begun is stored, so several separators in a row add no empty
            // entries.
            words << word;
            word.clear();
        }
    }
    return words;
}

// Decides how typed text is meant: with a letter it is a word search, without one a code prefix.
// "5kg arroz" is words; "01.01" and the empty text are not.
bool hasLetters(const QString& text)
{
    for (const QChar c : text)
        if (c.isLetter())
            return true;
    return false;
}

struct Search
{
    // Serves as key of the stored results and as label in failures, so it must be unique in the
    // table.
    const char* name;
    const char* typed;
};

// The reversed pair shows that word order does not matter, "parbo" that the start of a word is
// enough, and the two spellings of one word that accents and case do not count. "01.01" has no
// letters and takes the code path.
const Search kSearches[] = {
    {"CommonWord", "arroz"},         {"RareWord", "sardinha"},
    {"WordFoundNowhere", "xyzw"},    {"AccentedTypedWithout", "feijao"},
    {"AccentedTypedWith", "FEIJÃO"}, {"TwoWordsInReverseOrder", "5kg arroz"},
    {"WordPrefix", "parbo"},         {"CodePrefix", "01.01"},
    {"WordOfManyPages", "kg"},       {"TwoCommonWords", "tradicional kg"},
};

// The rows of the product list read to the end through the lookup's statements, in code order.
QStringList lookup(const QString& typed, bool* missing = nullptr)
{
    TfrmPedColPrecReg form;
    // Reads through the form's own product query, so a database must be open before this function
    // is called.
    LookupQuery query(form.qryProduto, {LookupQuery::keyField(), LookupQuery::nameField()});
    query.setSearch(typed);
    // Comes after setSearch and before the first page, the order every caller here keeps.
    query.restart();
    QStringList codes;
    while (!query.exhausted())
        for (const LookupQuery::Row& row : query.readPage())
            codes << row.key;
    // Asked after the pages have been read, when the statements have met the database.
    if (missing)
        *missing = query.searchIndexMissing();
    return codes;
}

// What the search must find, decided here from every product's name.
QStringList expected(const QString& typed)
{
    // Uses a plain SELECT and the helpers above, not LookupQuery, so an error in the lookup cannot
    // hide in the expected rows as well.
    QSqlQuery q(QSqlDatabase::database(DBGeral::connectionName()));
    // EXPECT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT CDARVPROD, NMPRODUTO FROM PRODUTO ORDER BY CDARVPROD")));
    const QStringList wanted = wordsOf(typed);
    const bool letters = hasLetters(typed);
    QStringList codes;
    while (q.next()) {
        const QString code = q.value(0).toString();
        // Without letters the typed text is compared with the start of the code as it stands. An
        // empty text matches every product.
        if (!letters) {
            if (code.startsWith(typed))
                codes << code;
            continue;
        }
        const QStringList words = wordsOf(q.value(1).toString());
        bool all = true;
        // Each typed word must begin some word of the name, in any position. For "5kg arroz" and a
        // name "Arroz tipo 1 5kg", the first word matches the last of the name and the second its
        // first, so the product counts.
        for (const QString& w : wanted) {
            bool found = false;
            for (const QString& n : words)
                found = found || n.startsWith(w);
            all = all && found;
        }
        if (all)
            codes << code;
    }
    return codes;
}

class SearchOnBackend : public ::testing::TestWithParam<Backend>
{
protected:
    // An unavailable backend fails the test instead of skipping it, so a run cannot pass with a
    // database left out. After this fatal failure GoogleTest does not run the test body.
    void SetUp() override
    {
        const QString why = TestDatabases::missing(GetParam());
        if (!why.isEmpty())
            GTEST_FAIL() << why.toStdString();
    }
    // Also runs when an ASSERT has ended the body early, so the next test does not start on this
    // one's connection.
    void TearDown() override { DBGeral::close(); }

    // Created at first use and then shared by the tests of a backend, because GoogleTest builds a
    // new fixture object for each test. Tests that change data or schema must create a database of
    // their own, under another name.
    static TestDatabases::Database database(Backend backend)
    {
        static std::map<Backend, TestDatabases::Database> made;
        if (!made.count(backend))
            made[backend] = TestDatabases::create(backend, QStringLiteral("search"), kProducts);
        return made[backend];
    }
    // Results per backend and search name. They are static so that they outlast one test and a
    // later backend can be compared with the earlier ones.
    static std::map<Backend, std::map<std::string, QStringList>>& found()
    {
        static std::map<Backend, std::map<std::string, QStringList>> all;
        return all;
    }
};

TEST_P(SearchOnBackend, TheWordIndexHoldsTheFoldedWordsOfEveryName)
{
    DBGeral::open(database(GetParam()).reader);
    QSqlQuery names(QSqlDatabase::database(DBGeral::connectionName()));
    ASSERT_TRUE(names.exec(QStringLiteral("SELECT CDARVPROD, NMPRODUTO FROM PRODUTO")));
    // Sets, because the order of rows does not matter and a word repeated in a name counts once
    // per product.
    std::set<std::pair<QString, QString>> wanted, stored;
    while (names.next())
        for (const QString& w : wordsOf(names.value(1).toString()))
            wanted.insert({names.value(0).toString(), w});
    QSqlQuery words(QSqlDatabase::database(DBGeral::connectionName()));
    ASSERT_TRUE(words.exec(QStringLiteral("SELECT CDARVPROD, PALAVRA FROM PRODUTO_PALAVRA")));
    while (words.next())
        stored.insert({words.value(0).toString(), words.value(1).toString()});
    // Two empty sets would be equal; this makes sure there were names to split and more words than
    // products.
    EXPECT_GT(wanted.size(), static_cast<size_t>(kProducts));
    // Compared inside EXPECT_TRUE so that a failure prints the two counts instead of thousands of
    // pairs.
    EXPECT_TRUE(wanted == stored) << wanted.size() << " words expected, " << stored.size() << " stored";
}

TEST_P(SearchOnBackend, EachSearchFindsWhatTheNamesHoldFromTheIndex)
{
    DBGeral::open(database(GetParam()).reader);
    for (const Search& s : kSearches) {
        // Starts at the value that fails, so the check below depends on the lookup having reported
        // an index.
        bool missing = true;
        const QStringList codes = lookup(QString::fromUtf8(s.typed), &missing);
        EXPECT_EQ(codes, expected(QString::fromUtf8(s.typed))) << s.name;
        EXPECT_FALSE(missing) << s.name;
        // Stored before the comparison at the end, which needs this backend's rows. The first
        // backend is compared with itself alone, the last one with all that ran before it.
        found()[GetParam()][s.name] = codes;
    }
    // If the lookup and the expected rows were both empty, they would agree; this rules that out.
    EXPECT_FALSE(found()[GetParam()]["CommonWord"].isEmpty());
    EXPECT_TRUE(found()[GetParam()]["WordFoundNowhere"].isEmpty());
    EXPECT_EQ(found()[GetParam()]["AccentedTypedWith"], found()[GetParam()]["AccentedTypedWithout"]);
    // Every backend run so far found the same rows.
    for (const auto& [backend, results] : found())
        EXPECT_EQ(results, found()[GetParam()]) << TestDatabases::name(backend).toStdString();
}

// The whole list read page by page in name order, both ways, is the database's own order of name and
// code, also where a name holds more rows than one statement reads.
TEST_P(SearchOnBackend, PagesByNameGoOnAcrossRowsOfTheSameName)
{
    // A database of its own, because the inserted rows would change the results of the shared one.
    // The prefixes keep the copied codes apart from the originals, and the second name begins with
    // the whole of the first, which tests the step from one name to the next.
    const TestDatabases::Database db = TestDatabases::create(GetParam(), QStringLiteral("nomes"), 300);
    TestDatabases::write(db, {QStringLiteral("INSERT INTO PRODUTO (CDPRODUTO, CDARVPROD, NMPRODUTO, SGUNIDADE) "
                                             "SELECT 'X' || CDPRODUTO, '99.' || CDARVPROD, 'Produto de nome igual', "
                                             "SGUNIDADE FROM PRODUTO"),
                              QStringLiteral("INSERT INTO PRODUTO (CDPRODUTO, CDARVPROD, NMPRODUTO, SGUNIDADE) "
                                             "SELECT 'Y' || CDPRODUTO, '98.' || CDARVPROD, 'Produto de nome igual 2', "
                                             "SGUNIDADE FROM PRODUTO WHERE CDPRODUTO < '0000120'")});
    DBGeral::open(db.reader);
    for (const bool desc : {false, true}) {
        QSqlQuery q(QSqlDatabase::database(DBGeral::connectionName()));
        const QString dir = desc ? QStringLiteral(" DESC") : QString();
        // The database sorts the expected rows itself, so its collation applies to both sides.
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT CDARVPROD FROM PRODUTO ORDER BY NMPRODUTO%1, CDARVPROD%1").arg(dir)));
        QStringList wanted;
        while (q.next())
            wanted << q.value(0).toString();
        // Leaving aside the 300 products asked for at creation, the added rows must fill more than
        // three pages. A larger page size would otherwise quietly remove the case under test.
        ASSERT_GT(wanted.size(), 3 * LookupQuery::kPage + 300);

        TfrmPedColPrecReg form;
        LookupQuery query(form.qryProduto, {LookupQuery::keyField(), LookupQuery::nameField()});
        query.setSearch(QString());
        query.setOrder(true, desc);
        query.restart();
        QStringList codes;
        // The cap ends a paging that makes no progress; the comparison then fails instead of the
        // test hanging.
        for (int pages = 0; !query.exhausted() && pages < 100; ++pages)
            for (const LookupQuery::Row& row : query.readPage())
                codes << row.key;
        EXPECT_EQ(codes, wanted) << (desc ? "desc" : "asc");
    }
}

TEST_P(SearchOnBackend, WithoutTheIndexTheSearchStillWorksAndTheMigrationAddsIt)
{
    // Separate from the shared database, since its schema is taken apart here.
    const TestDatabases::Database db = TestDatabases::create(GetParam(), QStringLiteral("nosearch"), 300);
    QStringList drop;
    // Each list removes the word table with the triggers and functions that feed it, on PostgreSQL
    // and Firebird also an index on PRODUTO. CASCADE takes along whatever depends on the
    // PostgreSQL function, such as triggers that run it.
    if (GetParam() == Backend::SQLite)
        drop = {QStringLiteral("DROP TRIGGER PRODUTO_PALAVRA_AI"),
                QStringLiteral("DROP TRIGGER PRODUTO_PALAVRA_AU"),
                QStringLiteral("DROP TRIGGER PRODUTO_PALAVRA_AD"),
                QStringLiteral("DROP TABLE PRODUTO_PALAVRA"),
                QStringLiteral("DROP TABLE PRODUTO_PALAVRA_NOME")};
    else if (GetParam() == Backend::PostgreSQL)
        drop = {QStringLiteral("DROP TABLE PRODUTO_PALAVRA"),
                QStringLiteral("DROP INDEX PRODUTO_CDARVPROD_PREFIXO"),
                QStringLiteral("DROP FUNCTION PRODUTO_PALAVRA_ATUALIZA() CASCADE"),
                QStringLiteral("DROP FUNCTION SUP_PALAVRAS(TEXT)")};
    else
        drop = {QStringLiteral("DROP TRIGGER PRODUTO_PALAVRA_T"),
                QStringLiteral("DROP TABLE PRODUTO_PALAVRA"),
                QStringLiteral("DROP INDEX PRODUTO_NMPRODUTO_CDARVPROD"),
                QStringLiteral("DROP PROCEDURE SUP_PALAVRAS")};
    TestDatabases::write(db, drop);

    DBGeral::open(db.reader);
    std::map<std::string, QStringList> before;
    for (const Search& s : kSearches) {
        bool missing = false;
        before[s.name] = lookup(QString::fromUtf8(s.typed), &missing);
        // Without the word table the rows must still be the same; only the reported flag may
        // differ.
        EXPECT_EQ(before[s.name], expected(QString::fromUtf8(s.typed))) << s.name;
        EXPECT_EQ(missing, hasLetters(QString::fromUtf8(s.typed))) << s.name; // code prefixes need no words
    }
    // The reader is disconnected before the schema changes and connects again afterwards, so no
    // open connection sees the tables change.
    DBGeral::close();

    QStringList migration;
    for (const QString& statement : DemoData::statements(
             DemoData::migrationScript(GetParam() == Backend::SQLite       ? QStringLiteral("sqlite")
                                       : GetParam() == Backend::PostgreSQL ? QStringLiteral("postgresql")
                                                                           : QStringLiteral("firebird"))))
        if (!statement.startsWith(QLatin1String("COMMIT"), Qt::CaseInsensitive))
            migration << statement;
    // Rights on a table go when it is dropped, so the reader needs SELECT again on the new one.
    // SQLite has no users and gets no GRANT.
    if (GetParam() == Backend::PostgreSQL)
        migration << QStringLiteral("GRANT SELECT ON PRODUTO_PALAVRA TO %1").arg(db.reader.user);
    else if (GetParam() == Backend::Firebird)
        migration << QStringLiteral("GRANT SELECT ON PRODUTO_PALAVRA TO %1").arg(db.reader.user);
    TestDatabases::write(db, migration);
    // The triggers keep the words current from now on.
    TestDatabases::write(db, {QStringLiteral("UPDATE PRODUTO SET NMPRODUTO = 'Xarope Raro' WHERE CDARVPROD = "
                                             "(SELECT MIN(CDARVPROD) FROM PRODUTO)")});

    DBGeral::open(db.reader);
    // The expected rows are worked out again rather than taken from the earlier pass, because one
    // product has a new name by now.
    for (const Search& s : kSearches) {
        bool missing = true;
        EXPECT_EQ(lookup(QString::fromUtf8(s.typed), &missing), expected(QString::fromUtf8(s.typed)))
            << s.name;
        EXPECT_FALSE(missing) << s.name;
    }
    // That name was written after the migration had filled the table, so this row is found through
    // the index only if the trigger stored its words.
    EXPECT_EQ(lookup(QStringLiteral("xarope")).size(), 1);
}

// ---- The plans Firebird makes for the lookup's statements ---------------------------------

// The plans isql prints for the statements (parameters as '?'), on the database as its writer.
QStringList plans(const TestDatabases::Database& db, const QStringList& statements)
{
    static const QRegularExpression named(QStringLiteral(":[A-Z_][A-Z0-9_]*"));
    // With PLANONLY, isql prepares each statement and prints its plan without running it.
    QString script = QStringLiteral("SET PLANONLY ON;\n");
    for (QString statement : statements)
        script += statement.replace(named, QStringLiteral("?")) + QStringLiteral(";\n");
    QProcess isql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_USER"), db.admin.user); // never on the command line
    env.insert(QStringLiteral("ISC_PASSWORD"), DBGeral::password(db.admin));
    isql.setProcessEnvironment(env);
    // Error output joins the normal output, so the failure message below can show what isql
    // complained about.
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(QStringLiteral("isql-fb"),
               {QStringLiteral("-q"),
                QStringLiteral("%1/%2:%3").arg(db.admin.host).arg(db.admin.port).arg(db.admin.database)});
    isql.write(script.toUtf8());
    // The end of input makes isql finish; with the channel open, the wait below would run into its
    // time limit.
    isql.closeWriteChannel();
    EXPECT_TRUE(isql.waitForFinished(60000));
    const QString out = QString::fromUtf8(isql.readAll());
    QStringList found;
    for (const QString& line : out.split(u'\n'))
        if (line.trimmed().startsWith(QStringLiteral("PLAN")))
            found << line.trimmed();
    // With no plan found, the caller's loop would have nothing to check and would pass.
    EXPECT_FALSE(found.isEmpty()) << out.toStdString();
    return found;
}

struct PlanCase
{
    const char* name;
    const char* typed;
    bool byName;
    bool afterARow; // a later page: the keyset term is in
};

// Covers no text, a code prefix and words, by code and by name. All but the first row ask for a
// later page, where the statement must also continue after the last row read.
const PlanCase kPlans[] = {
    {"FirstPageByCode", "", false, false},   {"LaterPageByCode", "", false, true},
    {"LaterPageByName", "", true, true},     {"CodePrefix", "01.02", false, true},
    {"OneWordByCode", "arroz", false, true}, {"TwoWordsByName", "arroz 5kg", true, true},
};

// The statement of one page of the lookup for a case, as the lookup builds it; binds get its values.
QString planStatement(TfrmPedColPrecReg& form, const PlanCase& c, QVariantMap& binds)
{
    LookupQuery query(form.qryProduto, {LookupQuery::keyField(), LookupQuery::nameField()});
    query.setSearch(QString::fromUtf8(c.typed));
    query.setOrder(c.byName, false);
    query.restart();
    // Reading one page gives the query a last row, so the statement built next is the one that
    // goes on from there.
    if (c.afterARow)
        query.readPage();
    return query.pageStatement(binds);
}

TEST(FirebirdPlan, EachPageOfTheLookupReadsOnlyItsRowsByAnIndex)
{
    const QString why = TestDatabases::missing(Backend::Firebird);
    if (!why.isEmpty())
        GTEST_FAIL() << why.toStdString();
    // Plain TEST without the fixture, so the check for the backend above and the close at the end
    // are done by hand.
    const TestDatabases::Database db = TestDatabases::create(Backend::Firebird, QStringLiteral("plan"), 2000);
    DBGeral::open(db.reader);
    TfrmPedColPrecReg form;
    for (const PlanCase& c : kPlans) {
        QVariantMap binds;
        const QStringList found = plans(db, {planStatement(form, c, binds)});
        for (const QString& plan : found) {
            // NATURAL is Firebird's word for reading a whole table in storage order.
            EXPECT_FALSE(plan.contains(QStringLiteral("NATURAL"))) << c.name << ": " << plan.toStdString();
            // Only the codes a word search found are sorted, never the list.
            if (!hasLetters(QString::fromUtf8(c.typed))) {
                EXPECT_FALSE(plan.contains(QStringLiteral("SORT"))) << c.name << ": " << plan.toStdString();
            }
        }
    }
    DBGeral::close();
}

// PostgreSQL picks a full scan of a small table whenever it is cheaper, so the plans are asked with
// scans and sorts priced out: what remains shows whether an index can serve the statement at all
// (a code prefix needs the pattern index: the database's collation is not "C").
TEST(PostgreSqlPlan, EachPageOfTheLookupReadsOnlyItsRowsByAnIndex)
{
    const QString why = TestDatabases::missing(Backend::PostgreSQL);
    if (!why.isEmpty())
        GTEST_FAIL() << why.toStdString();
    const TestDatabases::Database db = TestDatabases::create(Backend::PostgreSQL, QStringLiteral("plan"), 2000);
    // Gives the planner statistics on the rows just loaded.
    TestDatabases::write(db, {QStringLiteral("ANALYZE")});
    DBGeral::open(db.reader);
    // The two settings below last for the session, so the EXPLAIN statements must run on this same
    // connection.
    QSqlDatabase connection = QSqlDatabase::database(DBGeral::connectionName());
    QSqlQuery settings(connection);
    ASSERT_TRUE(settings.exec(QStringLiteral("SET enable_seqscan = off")));
    ASSERT_TRUE(settings.exec(QStringLiteral("SET enable_sort = off")));
    static const QRegularExpression named(QStringLiteral(":([A-Z_][A-Z0-9_]*)"));
    TfrmPedColPrecReg form;
    for (const PlanCase& c : kPlans) {
        QVariantMap binds;
        const QString statement = planStatement(form, c, binds);
        // EXPLAIN takes no parameters: the test's own values, quoted by the driver.
        QString text;
        // End of the part already copied. For "A > :P AND B", the loop copies "A > ", adds the
        // quoted value and moves past ":P"; the rest is added after the loop.
        qsizetype at = 0;
        for (auto it = named.globalMatch(statement); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // Declared as text, so the driver puts quotes around the value and escapes those
            // inside it. The captured name has no colon and is the key in binds.
            QSqlField value(m.captured(1), QMetaType(QMetaType::QString));
            value.setValue(binds.value(m.captured(1)));
            text += statement.mid(at, m.capturedStart() - at) + connection.driver()->formatValue(value);
            at = m.capturedEnd();
        }
        text += statement.mid(at);
        QSqlQuery explain(connection);
        ASSERT_TRUE(explain.exec(QStringLiteral("EXPLAIN ") + text)) << c.name;
        QString plan;
        while (explain.next())
            plan += explain.value(0).toString() + u'\n';
        EXPECT_FALSE(plan.contains(QStringLiteral("Seq Scan"))) << c.name << ":\n" << plan.toStdString();
        const QString typed = QString::fromUtf8(c.typed);
        if (!hasLetters(typed)) {
            // An incremental sort only orders the rows of one name among themselves.
            static const QRegularExpression fullSort(QStringLiteral("(^|->  )Sort  \\("),
                                                     QRegularExpression::MultilineOption);
            // The pattern wants "Sort" at the start of a line or right after the arrow: "->  Sort
            // (" matches, "->  Incremental Sort  (" does not.
            EXPECT_FALSE(plan.contains(fullSort)) << c.name << ":\n" << plan.toStdString();
        }
        if (!typed.isEmpty() && !hasLetters(typed)) {
            // The prefix bounds the index scan: not a walk of the code index from its start, filtering.
            static const QRegularExpression bounded(QStringLiteral("Index Cond: .*cdarvprod\\)::text ~>=~"));
            // The operator ~>=~ compares text character by character, regardless of collation, and
            // belongs to the pattern index. Seeing it in the index condition shows that the prefix
            // sets where the scan begins.
            EXPECT_TRUE(plan.contains(bounded)) << c.name << ":\n" << plan.toStdString();
        }
    }
    DBGeral::close();
}

// The backend's name becomes part of the test name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Backends, SearchOnBackend, ::testing::ValuesIn(TestDatabases::all()),
                         [](const auto& info) { return TestDatabases::name(info.param).toStdString(); });

} // namespace
