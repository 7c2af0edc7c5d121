/*
 * Pins down how parameter names are read out of SQL text and how the resulting list stores values.
 * The table-driven half gives SQL strings to TParams::parseNames and compares the ordered names.
 * The other tests build a TParams with parse or add, assign values through its setters and read
 * them back by position or by name.
 */
#include "data/TParams.h"
#include "core/Errors.h"

#include <gtest/gtest.h>

namespace {

struct ParseCase
{
    // Printed when a comparison fails, because the generated test names carry just an index such
    // as "case3".
    const char* what;
    const char* sql;
    // Expected names keep the order and spelling of their first appearance: ":P_X", ":p_x", ":P_Y"
    // gives P_X and P_Y.
    QStringList names;
};

class ParamsParse : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(ParamsParse, FindsOnlyRealParameters)
{
    const ParseCase& c = GetParam();
    EXPECT_EQ(TParams::parseNames(QString::fromUtf8(c.sql)), c.names) << c.what;
}

// Colons inside quotes and comments must not count, nor must the double colon of a cast:
// "X::VARCHAR ... :ME::INTEGER" yields ME alone.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParamsParse,
    ::testing::Values(
        ParseCase{
            "plain", "SELECT * FROM FILIAL WHERE CDFILIAL = :P_CDFILIAL", {QStringLiteral("P_CDFILIAL")}},
        ParseCase{"order of first appearance",
                  "WHERE A = :B_2 AND B = :A_1",
                  {QStringLiteral("B_2"), QStringLiteral("A_1")}},
        ParseCase{"repeated, any case",
                  "WHERE A = :P_X OR B = :p_x OR C = :P_Y",
                  {QStringLiteral("P_X"), QStringLiteral("P_Y")}},
        ParseCase{"in a literal", "WHERE A = ':NOT_ME' AND B = :ME", {QStringLiteral("ME")}},
        ParseCase{
            "doubled quote inside a literal", "WHERE A = 'it''s :NOT' AND B = :ME", {QStringLiteral("ME")}},
        ParseCase{"time literal", "WHERE H = '12:30' AND B = :ME", {QStringLiteral("ME")}},
        ParseCase{"quoted identifier", "SELECT \"A:B\" FROM T WHERE X = :ME", {QStringLiteral("ME")}},
        ParseCase{"line comment", "SELECT 1 -- :NOT_ME\nFROM T WHERE X = :ME", {QStringLiteral("ME")}},
        ParseCase{
            "block comment", "SELECT /* :NOT_ME\n :NOR_ME */ 1 FROM T WHERE X = :ME", {QStringLiteral("ME")}},
        ParseCase{
            "PostgreSQL cast", "SELECT X::VARCHAR FROM T WHERE Y = :ME::INTEGER", {QStringLiteral("ME")}},
        ParseCase{"lone colon", "SELECT ' ' || : FROM T", {}},
        ParseCase{"accented name", "WHERE A = :P_REGIÃO", {QStringLiteral("P_REGIÃO")}},
        ParseCase{"no parameters", "SELECT CDREGIAO, NMREGIAO FROM REGIAO ORDER BY CDREGIAO", {}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Params, ParseMakesUnassignedParametersThatAreFoundInAnyCase)
{
    TParams params = TParams::parse(QStringLiteral("WHERE A = :P_CDFILIAL AND B = :L_REGIAO"));
    ASSERT_EQ(params.Count(), 2);
    EXPECT_EQ(params.ParamByName(QStringLiteral("p_cdfilial")).Name(), QStringLiteral("P_CDFILIAL"));
    EXPECT_EQ(params[1].kind(), TParam::Kind::Unassigned);
    EXPECT_TRUE(params[1].IsNull());
    // FindParam answers an unknown name with null, while ParamByName throws, as the next test
    // shows.
    EXPECT_EQ(params.FindParam(QStringLiteral("P_OUTRO")), nullptr);
}

TEST(Params, MissingNameThrowsAMessageNamingIt)
{
    TParams params = TParams::parse(QStringLiteral("WHERE A = :P_A"));
    try {
        params.ParamByName(QStringLiteral("P_NADA"));
        // Without this line a lookup that throws nothing would let the test pass with no check
        // made.
        FAIL() << "no exception";
    } catch (const EUserError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("P_NADA"))) << e.text().toStdString();
    }
}

TEST(Params, EachAssignmentKindKeepsItsValue)
{
    TParams params = TParams::parse(QStringLiteral(":S :D :I :V"));
    params.ParamByName(QStringLiteral("S")).SetAsString(QStringLiteral("Região"));
    params.ParamByName(QStringLiteral("D")).SetAsDateTime(DateTime::fromQDate(QDate(2024, 2, 29)));
    params.ParamByName(QStringLiteral("I")).SetAsInteger(3);
    // Leading zeros must survive: a trip through a number would turn "0001" into "1".
    params.ParamByName(QStringLiteral("V")).SetAsVariant(QVariant(QStringLiteral("0001")));

    EXPECT_EQ(params[0].kind(), TParam::Kind::String);
    EXPECT_EQ(params[0].Value(), QVariant(QStringLiteral("Região")));
    EXPECT_EQ(params[1].kind(), TParam::Kind::DateTime);
    EXPECT_EQ(params[1].Value(), QVariant(QDate(2024, 2, 29))); // the day alone: no clock, no zone
    EXPECT_EQ(params[2].kind(), TParam::Kind::Integer);
    EXPECT_EQ(params[2].Value().toInt(), 3);
    EXPECT_EQ(params[3].kind(), TParam::Kind::Variant);
    EXPECT_EQ(params[3].AsString(), QStringLiteral("0001"));
    EXPECT_FALSE(params[3].IsNull());
}

TEST(Params, AddReturnsTheExistingParameterOfThatName)
{
    TParams params;
    TParam& a = params.add(QStringLiteral("P_A"));
    a.SetAsInteger(7);
    // Compares addresses, not values: adding "p_a" must hand back the very object made for "P_A",
    // so the earlier reference and the list still mean one parameter.
    EXPECT_EQ(&params.add(QStringLiteral("p_a")), &a);
    EXPECT_EQ(params.Count(), 1);
}

} // namespace
