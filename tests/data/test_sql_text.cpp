#include "data/SqlCountText.h"
#include "data/SqlText.h"

#include <gtest/gtest.h>


namespace {

struct RefusalCase
{
    const char* name;
    SqlDialect dialect;
    const char* sql;
    const char* refusal; // part of the message; "" when the text is accepted
};

class Refusal : public ::testing::TestWithParam<RefusalCase>
{
};

TEST_P(Refusal, OneStatementThatReads)
{
    const RefusalCase& c = GetParam();
    const QString why = SqlText::refusal(QString::fromUtf8(c.sql), c.dialect);
    if (*c.refusal == 0)
        EXPECT_EQ(why, QString());
    else
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.refusal))) << why.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Refusal,
    ::testing::Values(
        RefusalCase{"Plain", SqlDialect::Standard, "SELECT 1", ""},
        RefusalCase{"With", SqlDialect::Standard, "with a as (select 1) select * from a", ""},
        RefusalCase{"LeadingComments", SqlDialect::Standard, "-- c\n/* d */ SELECT 1", ""},
        RefusalCase{"TrailingSemicolon", SqlDialect::Standard, "SELECT 1;  -- fim\n /* x */ ", ""},
        RefusalCase{"SecondStatement", SqlDialect::Standard, "SELECT 1; DELETE FROM T", "mais de um comando"},
        RefusalCase{"TwoSemicolons", SqlDialect::Standard, "SELECT 1;;", "mais de um comando"},
        RefusalCase{"SemicolonInLiteral", SqlDialect::Standard, "SELECT 'a;b', \"c;d\" FROM T", ""},
        RefusalCase{"SemicolonInComment", SqlDialect::Standard, "SELECT 1 /* ; DELETE */ -- ;\n FROM T", ""},
        RefusalCase{"Delete", SqlDialect::Standard, "DELETE FROM T", "somente de leitura"},
        RefusalCase{"Parenthesis", SqlDialect::Standard, "(SELECT 1)", "somente de leitura"},
        RefusalCase{"Empty", SqlDialect::Standard, " -- nada\n", "vazio"},
        RefusalCase{"UnclosedLiteral", SqlDialect::Standard, "SELECT 'a", "não foi fechado"},
        RefusalCase{"UnclosedComment", SqlDialect::Standard, "SELECT 1 /* a", "não foi fechado"},
        RefusalCase{"OwnPlaceholder", SqlDialect::Standard, "SELECT * FROM T WHERE A = ?", "'?'"},
        RefusalCase{"PlaceholderInLiteral", SqlDialect::Standard, "SELECT '?' FROM T", ""},
        // PostgreSQL reads E'\'' as one quote: the ';' after it is code.
        RefusalCase{"EscapeStringPostgres", SqlDialect::PostgreSQL, "SELECT E'\\''; DELETE FROM T; SELECT '''",
                    "mais de um comando"},
        RefusalCase{"EscapeStringStandard", SqlDialect::Standard, "SELECT E'\\''; DELETE FROM T; SELECT '''",
                    ""},
        RefusalCase{"DollarQuoted", SqlDialect::PostgreSQL, "SELECT $a$ ; ' $a$ FROM T", ""},
        RefusalCase{"DollarQuotedThenMore", SqlDialect::PostgreSQL, "SELECT $$';$$; DELETE FROM T",
                    "mais de um comando"},
        RefusalCase{"NestedCommentPostgres", SqlDialect::PostgreSQL, "SELECT 1 /* /* */ ; */ FROM T", ""},
        RefusalCase{"NestedCommentSQLite", SqlDialect::SQLite, "SELECT 1 /* /* */ ; */ FROM T",
                    "mais de um comando"},
        RefusalCase{"AlternativeQuoteFirebird", SqlDialect::Firebird, "SELECT q'{'}' FROM T; DELETE FROM T",
                    "mais de um comando"},
        RefusalCase{"AlternativeQuoteFirebirdAlone", SqlDialect::Firebird, "SELECT q'{';'}' FROM T", ""},
        RefusalCase{"BracketSQLite", SqlDialect::SQLite, "SELECT [x'] FROM T; DELETE FROM T; --']",
                    "mais de um comando"},
        RefusalCase{"BacktickSQLite", SqlDialect::SQLite, "SELECT `a;b` FROM T", ""},
        // Firebird's EXECUTE BLOCK: its ';' separate its own statements; nothing may follow its END.
        RefusalCase{"BlockFirebird", SqlDialect::Firebird,
                    "-- c\nexecute /* x */ block (A INTEGER = :A) RETURNS (B VARCHAR(5) CHARACTER SET UTF8) AS "
                    "DECLARE VARIABLE C INTEGER; BEGIN C = CASE WHEN :A > 0 THEN 1 END; B = 'x;'; SUSPEND; END;",
                    ""},
        RefusalCase{"BlockElsewhere", SqlDialect::PostgreSQL, "EXECUTE BLOCK AS BEGIN END", "somente de leitura"},
        RefusalCase{"BlockThenStatement", SqlDialect::Firebird, "EXECUTE BLOCK AS BEGIN END; SELECT 1 FROM T",
                    "mais de um comando"},
        RefusalCase{"BlockWithoutEnd", SqlDialect::Firebird, "EXECUTE BLOCK AS BEGIN BEGIN END", "falta o END"},
        RefusalCase{"BlockHeaderOpen", SqlDialect::Firebird, "EXECUTE BLOCK (A INTEGER = :A AS BEGIN END",
                    "não foi fechado"},
        RefusalCase{"BlockParameterInHeaderExpression", SqlDialect::Firebird,
                    "EXECUTE BLOCK (A INTEGER = :A + :B) AS BEGIN END", "só vem depois de '='"},
        RefusalCase{"BlockDeleteInLiteralOnly", SqlDialect::Firebird,
                    "EXECUTE BLOCK RETURNS (A VARCHAR(20)) AS BEGIN A = 'DELETE FROM T'; SUSPEND; END", ""},
        RefusalCase{"BlockDeleteQuotedName", SqlDialect::Firebird,
                    "EXECUTE BLOCK RETURNS (A INTEGER) AS BEGIN SELECT \"DELETE\" FROM T INTO :A; SUSPEND; END", ""},
        RefusalCase{"BlockSetGenerator", SqlDialect::Firebird, "EXECUTE BLOCK AS BEGIN SET GENERATOR G TO 1; END",
                    "SET"},
        RefusalCase{"BlockDdl", SqlDialect::Firebird, "EXECUTE BLOCK AS BEGIN DROP TABLE T; END", "DROP"}),
    [](const auto& info) { return std::string(info.param.name); });

struct BindCase
{
    const char* name;
    SqlDialect dialect;
    const char* sql;
    const char* text;
    QStringList names;
};

class Binding : public ::testing::TestWithParam<BindCase>
{
};

TEST_P(Binding, RewritesWhatTheDriverBinds)
{
    const BindCase& c = GetParam();
    const SqlText::Bindable b = SqlText::bindable(QString::fromUtf8(c.sql), c.dialect);
    EXPECT_EQ(b.text.toStdString(), c.text);
    EXPECT_EQ(b.names, c.names);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Binding,
    ::testing::Values(
        BindCase{"CommentsGo",
                 SqlDialect::Standard,
                 "SELECT :A -- d'água :P_DTFINAL\nFROM T /* it's :B */ WHERE X = :A",
                 "SELECT ? \nFROM T   WHERE X = ?",
                 {QStringLiteral("A"), QStringLiteral("A")}},
        BindCase{"LiteralsStay",
                 SqlDialect::Standard,
                 "SELECT ':A', \"B:C\" FROM T WHERE Y = :P::INT",
                 "SELECT ':A', \"B:C\" FROM T WHERE Y = ?::INT",
                 {QStringLiteral("P")}},
        BindCase{"SQLiteNamesEachPlace",
                 SqlDialect::SQLite,
                 "SELECT :A, :B, :A",
                 "SELECT :P1, :P2, :P3",
                 {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A")}},
        BindCase{"DollarBecomesStandard",
                 SqlDialect::PostgreSQL,
                 "SELECT $$it's :A$$, :B",
                 "SELECT 'it''s :A', ?",
                 {QStringLiteral("B")}},
        BindCase{"EscapedQuoteDoubled",
                 SqlDialect::PostgreSQL,
                 "SELECT E'a\\'b\\\\', :B",
                 "SELECT E'a''b\\\\', ?",
                 {QStringLiteral("B")}},
        BindCase{"AlternativeBecomesStandard",
                 SqlDialect::Firebird,
                 "SELECT q'<it's>', :B",
                 "SELECT 'it''s', ?",
                 {QStringLiteral("B")}},
        BindCase{
            "SliceIsNoParameter", SqlDialect::PostgreSQL, "SELECT A[1:2] FROM T", "SELECT A[1:2] FROM T", {}},
        // Only the header's parameters are bound; the words start as Qt's driver looks for them, or it
        // would rewrite the block's own variables.
        BindCase{"BlockVariablesStay",
                 SqlDialect::Firebird,
                 "  execute -- c\n  block (A INTEGER = :P_A, B DATE = :P_B) RETURNS (C INTEGER) AS BEGIN "
                 "SELECT X FROM T WHERE Y = :A AND Z = :B INTO :C; SUSPEND; END",
                 "EXECUTE BLOCK (A INTEGER = ?, B DATE = ?) RETURNS (C INTEGER) AS BEGIN "
                 "SELECT X FROM T WHERE Y = :A AND Z = :B INTO :C; SUSPEND; END",
                 {QStringLiteral("P_A"), QStringLiteral("P_B")}},
        BindCase{"BlockWithoutHeader",
                 SqlDialect::Firebird,
                 "EXECUTE BLOCK RETURNS (C INTEGER) AS BEGIN C = :C; SUSPEND; END",
                 "EXECUTE BLOCK RETURNS (C INTEGER) AS BEGIN C = :C; SUSPEND; END",
                 {}},
        BindCase{"BlockIsPlainTextElsewhere",
                 SqlDialect::Standard,
                 "EXECUTE BLOCK (A INTEGER = :P_A) AS BEGIN X = :A; END",
                 "EXECUTE BLOCK (A INTEGER = ?) AS BEGIN X = ?; END",
                 {QStringLiteral("P_A"), QStringLiteral("A")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SqlTextNames, EachNameOnceInOrderWhateverTheCase)
{
    EXPECT_EQ(SqlText::parameterNames(QStringLiteral("SELECT :b, :A, :B /* :C */, ':D', $$:E$$"),
                                      SqlDialect::PostgreSQL),
              (QStringList{QStringLiteral("b"), QStringLiteral("A")}));
    EXPECT_EQ(SqlText::parameterNames(QStringLiteral("SELECT $$:E$$"), SqlDialect::Standard),
              QStringList{QStringLiteral("E")});
}

// What a count or a keyed lookup wraps: the text without the order it does not need, and never without
// a row limit that depends on that order.
struct OrderCase
{
    const char* name;
    const char* text;
    const char* expected;
};

class WithoutOrder : public ::testing::TestWithParam<OrderCase>
{
};

TEST_P(WithoutOrder, DropsOnlyAnOrderNothingDependsOn)
{
    EXPECT_EQ(SqlText::withoutFinalOrderBy(QString::fromUtf8(GetParam().text), SqlDialect::PostgreSQL),
              QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    SqlText, WithoutOrder,
    ::testing::Values(OrderCase{"FinalOrder", "SELECT A FROM T ORDER BY A, B", "SELECT A FROM T "},
                      OrderCase{"InnerOrderStays", "SELECT * FROM (SELECT A FROM T ORDER BY A) Q",
                                "SELECT * FROM (SELECT A FROM T ORDER BY A) Q"},
                      OrderCase{"OrderInACommentOrLiteral", "SELECT 'ORDER BY' FROM T -- ORDER BY A",
                                "SELECT 'ORDER BY' FROM T -- ORDER BY A"},
                      OrderCase{"LimitKeepsTheOrder", "SELECT A FROM T ORDER BY A LIMIT 10",
                                "SELECT A FROM T ORDER BY A LIMIT 10"},
                      OrderCase{"RowsKeepsTheOrder", "SELECT A FROM T ORDER BY A ROWS 5", "SELECT A FROM T ORDER BY A ROWS 5"},
                      OrderCase{"FinalSemicolonGoes", "SELECT A FROM T;  ", "SELECT A FROM T"},
                      OrderCase{"OrderThenSemicolon", "SELECT A FROM T ORDER BY A;", "SELECT A FROM T "},
                      OrderCase{"OrderWithoutBy", "SELECT ORDER_ FROM T", "SELECT ORDER_ FROM T"}),
    [](const auto& info) { return std::string(info.param.name); });


// What a count over some columns sends: only those columns, the one-row joins nothing names left out;
// the text as withoutFinalOrderBy gives it whenever leaving something out could change the rows.
struct CountingCase
{
    const char* name;
    const char* text;
    const char* expected;
};

class Counting : public ::testing::TestWithParam<CountingCase>
{
};

TEST_P(Counting, KeepsTheRowsAndOnlyTheColumnsAsked)
{
    EXPECT_EQ(SqlText::countingText(QString::fromUtf8(GetParam().text), {QStringLiteral("A"), QStringLiteral("b")},
                                    SqlDialect::Firebird),
              QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    SqlText, Counting,
    ::testing::Values(
        CountingCase{"ColumnsCut", "SELECT T.A, NVLSTR(T.C, '') AS C, X.B FROM T JOIN X ON X.K = T.K ORDER BY 1",
                     "SELECT T.A, X.B\nFROM T JOIN X ON X.K = T.K "},
        CountingCase{"AliasedColumn", "SELECT T.Z AS A, CASE WHEN T.C IN (1, 2) THEN 'S' END AS D, T.B FROM T",
                     "SELECT T.Z AS A, T.B\nFROM T"},
        CountingCase{"OneRowJoinsGo",
                     "SELECT T.A, T.B, V.D, Q.N FROM T CROSS JOIN (SELECT CAST(:D AS DATE) AS D FROM RDB$DATABASE) V "
                     "CROSS JOIN (SELECT COUNT(*) AS N FROM R WHERE R.K > :K) Q WHERE T.A > 0",
                     "SELECT T.A, T.B\nFROM T   WHERE T.A > 0"},
        CountingCase{"LeadingOneRowTablesGo",
                     "SELECT T.A, T.B, V.D, Q.N FROM (SELECT CAST(:D AS DATE) AS D FROM RDB$DATABASE) V "
                     "CROSS JOIN (SELECT COUNT(*) AS N FROM R) Q CROSS JOIN T JOIN X ON X.K = T.K WHERE T.A > 0",
                     "SELECT T.A, T.B\nFROM   T JOIN X ON X.K = T.K WHERE T.A > 0"},
        CountingCase{"LeadingNamedOneRowTableStays",
                     "SELECT T.A, T.B FROM (SELECT COUNT(*) AS N FROM R) Q CROSS JOIN T WHERE T.A < Q.N",
                     "SELECT T.A, T.B\nFROM (SELECT COUNT(*) AS N FROM R) Q CROSS JOIN T WHERE T.A < Q.N"},
        CountingCase{"LeadingManyRowsTableStays", "SELECT T.A, T.B FROM (SELECT K FROM R) Q CROSS JOIN T",
                     "SELECT T.A, T.B\nFROM (SELECT K FROM R) Q CROSS JOIN T"},
        CountingCase{"NamedOneRowJoinStays", "SELECT T.A, T.B FROM T CROSS JOIN (SELECT COUNT(*) AS N FROM R) Q WHERE T.A < Q.N",
                     "SELECT T.A, T.B\nFROM T CROSS JOIN (SELECT COUNT(*) AS N FROM R) Q WHERE T.A < Q.N"},
        CountingCase{"ManyRowsJoinStays", "SELECT T.A, T.B, Q.K FROM T CROSS JOIN (SELECT K FROM R) Q",
                     "SELECT T.A, T.B\nFROM T CROSS JOIN (SELECT K FROM R) Q"},
        CountingCase{"GroupedJoinStays", "SELECT T.A, T.B FROM T CROSS JOIN (SELECT COUNT(*) AS N FROM R GROUP BY R.K) Q",
                     "SELECT T.A, T.B\nFROM T CROSS JOIN (SELECT COUNT(*) AS N FROM R GROUP BY R.K) Q"},
        CountingCase{"AggregateInList", "SELECT T.A, T.B, COUNT(*) AS N FROM T", "SELECT T.A, T.B, COUNT(*) AS N FROM T"},
        CountingCase{"SubqueryInList", "SELECT T.A, T.B, (SELECT R.K FROM R) AS K FROM T",
                     "SELECT T.A, T.B, (SELECT R.K FROM R) AS K FROM T"},
        CountingCase{"UnknownFunction", "SELECT T.A, T.B, GEN_ROWS(T.C) AS C FROM T", "SELECT T.A, T.B, GEN_ROWS(T.C) AS C FROM T"},
        CountingCase{"Distinct", "SELECT DISTINCT T.A, T.B, T.C FROM T", "SELECT DISTINCT T.A, T.B, T.C FROM T"},
        CountingCase{"GroupBy", "SELECT T.A, T.B, T.C FROM T GROUP BY T.A, T.B, T.C", "SELECT T.A, T.B, T.C FROM T GROUP BY T.A, T.B, T.C"},
        CountingCase{"Union", "SELECT T.A, T.B FROM T UNION SELECT R.A, R.B FROM R", "SELECT T.A, T.B FROM T UNION SELECT R.A, R.B FROM R"},
        CountingCase{"ColumnMissing", "SELECT T.A, T.C FROM T ORDER BY T.A", "SELECT T.A, T.C FROM T "},
        CountingCase{"LimitStays", "SELECT T.A, T.B, T.C FROM T ORDER BY T.A ROWS 3", "SELECT T.A, T.B, T.C FROM T ORDER BY T.A ROWS 3"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// What the database would say of the tables of the cases below: K and U keyed by ID; T.KID and
// U.KID reference K.ID (NOT NULL, enforced).
SqlText::Catalog catalog()
{
    SqlText::Catalog c;
    c.unique = [](const QString& table, const QStringList& columns) {
        return (table == QLatin1String("K") || table == QLatin1String("U")) && columns.contains(QStringLiteral("ID"));
    };
    c.columns = [](const QString& table) {
        if (table == QLatin1String("K"))
            return QStringList{QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("PARENT"), QStringLiteral("FLAG")};
        if (table == QLatin1String("U"))
            return QStringList{QStringLiteral("ID"), QStringLiteral("KID")};
        return QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("KID"),
                           QStringLiteral("UID"), QStringLiteral("KNAME")};
    };
    c.references = [](const QString& child, const QStringList& childColumns, const QString& parent,
                      const QStringList& parentColumns) {
        return (child == QLatin1String("T") || child == QLatin1String("U")) && childColumns == QStringList{QStringLiteral("KID")} &&
               parent == QLatin1String("K") && parentColumns == QStringList{QStringLiteral("ID")};
    };
    return c;
}

std::optional<QString> boundTo(const QString& name)
{
    if (name == QLatin1String("P"))
        return QStringLiteral("T");
    if (name == QLatin1String("Q"))
        return QStringLiteral("TT");
    return std::nullopt; // R: unset
}

class CountingCuts : public ::testing::TestWithParam<CountingCase>
{
};

TEST_P(CountingCuts, LeavesOutOnlyWhatCannotChangeTheRows)
{
    EXPECT_EQ(SqlText::countingText(QString::fromUtf8(GetParam().text), {QStringLiteral("A"), QStringLiteral("b")},
                                    SqlDialect::PostgreSQL, catalog(), boundTo),
              QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    SqlText, CountingCuts,
    ::testing::Values(
        CountingCase{"BoundConditionThatHolds", "SELECT T.A, T.B FROM T WHERE T.C = 1 AND (:P = 'T' OR T.C > 2)",
                     "SELECT T.A, T.B\nFROM T WHERE T.C = 1 AND 1 = 1"},
        CountingCase{"CastToTextThatHolds", "SELECT T.A, T.B FROM T WHERE (T.C > 2 OR CAST(:P AS VARCHAR(1)) = 'T')",
                     "SELECT T.A, T.B\nFROM T WHERE 1 = 1"},
        CountingCase{"OtherStringStays", "SELECT T.A, T.B FROM T WHERE ('X' = :P OR T.C > 2)",
                     "SELECT T.A, T.B\nFROM T WHERE ('X' = :P OR T.C > 2)"},
        CountingCase{"UnsetParameterStays", "SELECT T.A, T.B FROM T WHERE (:R = 'T' OR T.C > 2)",
                     "SELECT T.A, T.B\nFROM T WHERE (:R = 'T' OR T.C > 2)"},
        CountingCase{"CastTooShortStays", "SELECT T.A, T.B FROM T WHERE (CAST(:Q AS VARCHAR(1)) = 'TT' OR T.C > 2)",
                     "SELECT T.A, T.B\nFROM T WHERE (CAST(:Q AS VARCHAR(1)) = 'TT' OR T.C > 2)"},
        CountingCase{"NegatedStays", "SELECT T.A, T.B FROM T WHERE (NOT :P = 'T' OR T.C > 2)",
                     "SELECT T.A, T.B\nFROM T WHERE (NOT :P = 'T' OR T.C > 2)"},
        CountingCase{"TopLevelOrStays", "SELECT T.A, T.B FROM T WHERE T.C = 1 OR (:P = 'T' OR T.C > 2)",
                     "SELECT T.A, T.B\nFROM T WHERE T.C = 1 OR (:P = 'T' OR T.C > 2)"},
        CountingCase{"LeftJoinOnKeyGoes", "SELECT T.A, T.B FROM T LEFT JOIN K ON K.ID = T.KID WHERE T.C > 0",
                     "SELECT T.A, T.B\nFROM T  WHERE T.C > 0"},
        CountingCase{"LeftJoinNotOnKeyStays", "SELECT T.A, T.B FROM T LEFT JOIN K ON K.NAME = T.KNAME",
                     "SELECT T.A, T.B\nFROM T LEFT JOIN K ON K.NAME = T.KNAME"},
        CountingCase{"LeftJoinOnItselfStays", "SELECT T.A, T.B FROM T LEFT JOIN K ON K.ID = K.PARENT",
                     "SELECT T.A, T.B\nFROM T LEFT JOIN K ON K.ID = K.PARENT"},
        CountingCase{"LeftJoinCountedStays", "SELECT T.A, K.NAME AS B FROM T LEFT JOIN K ON K.ID = T.KID",
                     "SELECT T.A, K.NAME AS B\nFROM T LEFT JOIN K ON K.ID = T.KID"},
        CountingCase{"LeftJoinNamedInWhereStays", "SELECT T.A, T.B FROM T LEFT JOIN K ON K.ID = T.KID WHERE K.FLAG IS NULL",
                     "SELECT T.A, T.B\nFROM T LEFT JOIN K ON K.ID = T.KID WHERE K.FLAG IS NULL"},
        CountingCase{"LeftJoinColumnWithoutAliasStays", "SELECT T.A, T.B FROM T LEFT JOIN K ON K.ID = T.KID WHERE FLAG IS NULL",
                     "SELECT T.A, T.B\nFROM T LEFT JOIN K ON K.ID = T.KID WHERE FLAG IS NULL"},
        CountingCase{"ChainedLeftJoinsGo", "SELECT T.A, T.B FROM T LEFT JOIN K ON K.ID = T.KID LEFT JOIN K K2 ON K2.ID = K.PARENT",
                     "SELECT T.A, T.B\nFROM T  "},
        CountingCase{"InnerJoinOnForeignKeyGoes", "SELECT T.A, T.B FROM T JOIN K ON K.ID = T.KID WHERE T.C > 0",
                     "SELECT T.A, T.B\nFROM T  WHERE T.C > 0"},
        CountingCase{"InnerJoinFilteredStays", "SELECT T.A, T.B FROM T JOIN K ON K.ID = T.KID AND K.FLAG = 'S'",
                     "SELECT T.A, T.B\nFROM T JOIN K ON K.ID = T.KID AND K.FLAG = 'S'"},
        CountingCase{"InnerJoinAfterLeadingOneRowTableGoes",
                     "SELECT T.A, T.B FROM (SELECT COUNT(*) AS N FROM R) Q CROSS JOIN T JOIN K ON K.ID = T.KID",
                     "SELECT T.A, T.B\nFROM  T "},
        CountingCase{"InnerJoinWithoutForeignKeyStays", "SELECT T.A, T.B FROM T JOIN K ON K.ID = T.UID",
                     "SELECT T.A, T.B\nFROM T JOIN K ON K.ID = T.UID"},
        CountingCase{"InnerJoinThroughALeftJoinStays",
                     "SELECT T.A, T.B FROM T LEFT JOIN U ON U.ID = T.UID JOIN K ON K.ID = U.KID",
                     "SELECT T.A, T.B\nFROM T LEFT JOIN U ON U.ID = T.UID JOIN K ON K.ID = U.KID"},
        CountingCase{"InnerJoinFreedByABoundCondition",
                     "SELECT T.A, T.B FROM T JOIN K ON K.ID = T.KID WHERE (:P = 'T' OR K.FLAG = :R)",
                     "SELECT T.A, T.B\nFROM T  WHERE 1 = 1"},
        CountingCase{"RightJoinStopsTheCuts", "SELECT T.A, T.B FROM T LEFT JOIN K ON K.ID = T.KID RIGHT JOIN U ON U.ID = T.UID",
                     "SELECT T.A, T.B\nFROM T LEFT JOIN K ON K.ID = T.KID RIGHT JOIN U ON U.ID = T.UID"}),
    [](const auto& info) { return std::string(info.param.name); });

// A grouped count on Firebird that counts the last table's rows per key before the join: the conditions on
// the first tables outside, those on the last one inside; nothing where a condition or the join would
// need each row of the join.
struct GroupedCase
{
    const char* name;
    const char* text;
    const char* expected; // "-": none
};

class GroupedFirst : public ::testing::TestWithParam<GroupedCase>
{
};

TEST_P(GroupedFirst, CountsTheLastTablePerKeyBeforeTheJoin)
{
    const std::optional<QString> out =
        SqlText::groupedJoinCount(QString::fromUtf8(GetParam().text), QStringLiteral("N"), SqlDialect::Firebird);
    EXPECT_EQ(out.value_or(QStringLiteral("-")).toStdString(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    SqlText, GroupedFirst,
    ::testing::Values(
        GroupedCase{"TheWindowsCount",
                    "SELECT R.CDREGIAO, F.CDFORNEC, F.DSEMAIL\nFROM FORNECEDOR F JOIN REGIAO R ON R.CDREGIAO = F.CDREGIAO "
                    "JOIN PRODFORN PF ON PF.CDFORNEC = F.CDFORNEC WHERE F.IDATIVO = 'S' AND 1 = 1 AND "
                    "(CAST(:L AS BLOB SUB_TYPE TEXT) = 'T' OR POSITION(',' || F.CDREGIAO || ',' IN CAST(:L1 AS BLOB SUB_TYPE TEXT)) > 0)",
                    "SELECT R.CDREGIAO, F.CDFORNEC, F.DSEMAIL, N_G.N AS N\n"
                    "FROM FORNECEDOR F JOIN REGIAO R ON R.CDREGIAO = F.CDREGIAO\n"
                    "  JOIN (SELECT PF.CDFORNEC AS N_K1, COUNT(*) AS N\n    FROM PRODFORN PF\n    GROUP BY PF.CDFORNEC\n"
                    "    PLAN SORT (PF NATURAL)) N_G ON N_G.N_K1 = F.CDFORNEC\n"
                    "WHERE (F.IDATIVO = 'S')\n  AND (1 = 1)\n"
                    "  AND (CAST(:L AS BLOB SUB_TYPE TEXT) = 'T' OR POSITION(',' || F.CDREGIAO || ',' IN CAST(:L1 AS BLOB SUB_TYPE TEXT)) > 0)"},
        GroupedCase{"ConditionsOnEachSide",
                    "SELECT T.A, T.B FROM T JOIN U ON U.K = T.K AND U.J = T.J + 1 WHERE (T.C = 1 AND (U.Y = :P OR U.Z > 2))",
                    "SELECT T.A, T.B, N_G.N AS N\nFROM T\n  JOIN (SELECT U.K AS N_K1, U.J AS N_K2, COUNT(*) AS N\n    FROM U\n"
                    "    WHERE (U.Y = :P OR U.Z > 2)\n    GROUP BY U.K, U.J\n    PLAN SORT (U NATURAL)) N_G ON N_G.N_K1 = T.K AND "
                    "N_G.N_K2 = T.J + 1\nWHERE (T.C = 1)"},
        GroupedCase{"LeftJoinAmongTheFirst", "SELECT T.A, K.B AS B FROM T LEFT JOIN K ON K.ID = T.KID JOIN U ON U.K = T.K",
                    "SELECT T.A, K.B AS B, N_G.N AS N\nFROM T LEFT JOIN K ON K.ID = T.KID\n"
                    "  JOIN (SELECT U.K AS N_K1, COUNT(*) AS N\n    FROM U\n    GROUP BY U.K\n    PLAN SORT (U NATURAL)) N_G ON N_G.N_K1 = T.K"},
        GroupedCase{"ConditionOnBothSides", "SELECT T.A FROM T JOIN U ON U.K = T.K WHERE (U.Y = 1 OR T.C = 2)", "-"},
        GroupedCase{"ColumnWithoutItsTable", "SELECT T.A FROM T JOIN U ON U.K = T.K WHERE C = 1", "-"},
        GroupedCase{"Subquery", "SELECT T.A FROM T JOIN U ON U.K = T.K WHERE T.C IN (SELECT V.C FROM V)", "-"},
        GroupedCase{"TopLevelOr", "SELECT T.A FROM T JOIN U ON U.K = T.K WHERE T.C = 1 OR U.D = 2", "-"},
        GroupedCase{"JoinNotOnEqualities", "SELECT T.A FROM T JOIN U ON U.K > T.K", "-"},
        GroupedCase{"JoinOnAConstant", "SELECT T.A FROM T JOIN U ON U.K = T.K AND U.X = 1",
                    "SELECT T.A, N_G.N AS N\nFROM T\n  JOIN (SELECT U.K AS N_K1, U.X AS N_K2, COUNT(*) AS N\n    FROM U\n"
                    "    GROUP BY U.K, U.X\n    PLAN SORT (U NATURAL)) N_G ON N_G.N_K1 = T.K AND N_G.N_K2 = 1"},
        GroupedCase{"JoinOnItself", "SELECT T.A FROM T JOIN U ON U.K = U.J", "-"},
        GroupedCase{"TwoTablesAfterTheNamedOnes", "SELECT T.A FROM T JOIN U ON U.K = T.K JOIN V ON V.K = U.V", "-"},
        GroupedCase{"LastTableNamed", "SELECT T.A, U.B FROM T JOIN U ON U.K = T.K", "-"},
        GroupedCase{"LastTableLeftJoined", "SELECT T.A FROM T LEFT JOIN U ON U.K = T.K", "-"},
        GroupedCase{"LastTableCrossJoined", "SELECT T.A FROM T CROSS JOIN U", "-"},
        GroupedCase{"OneTable", "SELECT T.A FROM T WHERE T.C = 1", "-"},
        GroupedCase{"ExpressionInTheList", "SELECT T.A || 'x' AS A FROM T JOIN U ON U.K = T.K", "-"},
        GroupedCase{"ColumnWithoutItsTableInTheList", "SELECT A FROM T JOIN U ON U.K = T.K", "-"},
        GroupedCase{"AliasTwice", "SELECT T.A FROM T JOIN U T ON T.K = T.K", "-"},
        GroupedCase{"Between", "SELECT T.A FROM T JOIN U ON U.K = T.K WHERE T.C BETWEEN 1 AND 2", "-"},
        GroupedCase{"Distinct", "SELECT DISTINCT T.A FROM T JOIN U ON U.K = T.K", "-"},
        GroupedCase{"Grouped", "SELECT T.A FROM T JOIN U ON U.K = T.K GROUP BY T.A", "-"},
        GroupedCase{"Union", "SELECT T.A FROM T JOIN U ON U.K = T.K UNION SELECT V.A FROM V JOIN U ON U.K = V.K", "-"},
        GroupedCase{"Limited", "SELECT FIRST 5 T.A FROM T JOIN U ON U.K = T.K", "-"},
        GroupedCase{"RightJoin", "SELECT T.A FROM T RIGHT JOIN U ON U.K = T.K", "-"},
        GroupedCase{"CommaJoin", "SELECT T.A FROM T, U WHERE U.K = T.K", "-"},
        GroupedCase{"DerivedLastTable", "SELECT T.A FROM T JOIN (SELECT K FROM U) Q ON Q.K = T.K", "-"},
        GroupedCase{"QuotedName", "SELECT T.A FROM T JOIN U ON U.K = T.K WHERE T.\"c\" = 1", "-"}),
    [](const auto& info) { return std::string(info.param.name); });

// The first table a count may be split on, and the condition a part of it adds.
TEST(SqlTextParts, TheFirstTableOfJoinsThatKeepItsRows)
{
    const auto driving = [](const char* text) {
        const std::optional<SqlText::Driving> d = SqlText::drivingTable(QString::fromUtf8(text));
        return d ? (d->table + u'/' + d->alias).toStdString() : std::string("-");
    };
    EXPECT_EQ(driving("SELECT F.A FROM FORNECEDOR F JOIN P ON P.K = F.K LEFT JOIN Q ON Q.K = P.K CROSS JOIN R"), "FORNECEDOR/F");
    EXPECT_EQ(driving("SELECT A FROM FORNECEDOR WHERE A > 0"), "FORNECEDOR/FORNECEDOR");
    EXPECT_EQ(driving("SELECT F.A FROM FORNECEDOR AS F INNER JOIN P ON P.K = F.K"), "FORNECEDOR/F");
    EXPECT_EQ(driving("SELECT F.A FROM FORNECEDOR F RIGHT JOIN P ON P.K = F.K"), "-");
    EXPECT_EQ(driving("SELECT F.A FROM FORNECEDOR F FULL JOIN P ON P.K = F.K"), "-");
    EXPECT_EQ(driving("SELECT F.A FROM FORNECEDOR F, P WHERE P.K = F.K"), "-");
    EXPECT_EQ(driving("SELECT X.A FROM (SELECT A FROM T) X"), "-");
    EXPECT_EQ(driving("SELECT F.A FROM (SELECT CAST(:D AS DATE) AS D FROM RDB$DATABASE) V CROSS JOIN "
                      "(SELECT COUNT(*) AS N FROM R) Q CROSS JOIN FORNECEDOR F JOIN P ON P.K = F.K"),
              "FORNECEDOR/F");
    EXPECT_EQ(driving("SELECT F.A FROM (SELECT A FROM T) X CROSS JOIN FORNECEDOR F"), "-");
    EXPECT_EQ(driving("SELECT F.A FROM (SELECT COUNT(*) AS N FROM R) Q JOIN FORNECEDOR F ON F.A < Q.N"), "-");
    EXPECT_EQ(driving("SELECT DISTINCT F.A FROM FORNECEDOR F"), "-");
    EXPECT_EQ(driving("SELECT F.A FROM FORNECEDOR F UNION SELECT A FROM T"), "-");
    EXPECT_EQ(driving("SELECT F.A FROM FORNECEDOR F JOIN P USING (K)"), "-");

    EXPECT_EQ(SqlText::withCondition(QStringLiteral("SELECT A FROM T WHERE A = 1 OR A = 2 -- fim"), QStringLiteral("T.K < :H")),
              QStringLiteral("SELECT A FROM T WHERE ( A = 1 OR A = 2 -- fim\n) AND T.K < :H"));
    EXPECT_EQ(SqlText::withCondition(QStringLiteral("SELECT A FROM T JOIN U ON U.K = (SELECT MAX(K) FROM V WHERE V.X = T.X)"),
                                     QStringLiteral("T.K < :H")),
              QStringLiteral("SELECT A FROM T JOIN U ON U.K = (SELECT MAX(K) FROM V WHERE V.X = T.X)\nWHERE T.K < :H"));
}

} // namespace
