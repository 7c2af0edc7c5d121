// SUP003 on the Firebird and PostgreSQL servers: each filter set, typed into the window, prints what
// the PDF must show, and the very pages it prints on SQLite.
#include "ReportFixture.h"
#include "Sup003Cases.h"

#include <tuple>

namespace {
using namespace Sup003Cases;
using TestDatabases::Backend;

class Sup003OnServer : public ReportFixture, public ::testing::WithParamInterface<std::tuple<Case, Backend>>
{
protected:
    Backend backend() const override { return std::get<1>(GetParam()); }
    QString printCase(const QString& fileName)
    {
        setDates();
        std::get<0>(GetParam()).filters(*window, *dialogs);
        return printToPdf(fileName);
    }
};

TEST_P(Sup003OnServer, PrintsTheSamePagesAsOnSQLite)
{
    const Case& c = std::get<0>(GetParam());
    const QString server = printCase(QStringLiteral("servidor.pdf"));
    ASSERT_EQ(dialogs->texts(QStringLiteral("error")), QStringList{});
    ASSERT_EQ(dialogs->texts(QStringLiteral("info")), QStringList{});
    EXPECT_TRUE(inOrder(server, c.inOrder));
    for (const QString& gone : c.absent)
        EXPECT_FALSE(server.contains(gone)) << gone.toStdString();

    reopenOn(Backend::SQLite);
    const QString sqlite = printCase(QStringLiteral("sqlite.pdf"));
    ASSERT_FALSE(sqlite.isEmpty());
    EXPECT_EQ(server.toStdString(), sqlite.toStdString());
}

class Sup003Ordering : public ReportFixture, public ::testing::WithParamInterface<Backend>
{
protected:
    Backend backend() const override { return GetParam(); }
    // Alfa's products at level 2 (Bebidas, Detergentes, Grãos), one under a node the tree lacks.
    QString printWithAnOrphan(Backend on, const QString& fileName)
    {
        if (on != backend())
            reopenOn(on);
        writeRows({QStringLiteral("INSERT INTO PRODUTO VALUES ('P6', '01.03.001.0001', 'Azeite extra virgem 500ml', 'UN', 'ANA')"),
                   QStringLiteral("INSERT INTO PRODFORN VALUES ('F002', 'P6')")});
        setDates();
        window->rbtAlfaNiv->setChecked(true);
        window->speNivel->setText_(QStringLiteral("2"));
        const QString text = printToPdf(fileName);
        writeRows({QStringLiteral("DELETE FROM PRODFORN WHERE CDPRODUTO = 'P6'"), QStringLiteral("DELETE FROM PRODUTO WHERE CDPRODUTO = 'P6'")});
        return text;
    }
};

// Products without a node at the chosen level come first, by code, on every database (a server's
// own place for NULL in an ordering would differ).
TEST_P(Sup003Ordering, ProductsWithoutATreeNodeComeFirstEverywhere)
{
    const QString server = printWithAnOrphan(GetParam(), QStringLiteral("servidor.pdf"));
    EXPECT_TRUE(inOrder(server, {kAlfa, QStringLiteral("Azeite extra virgem"), QStringLiteral("Suco de uva 1L"),
                                 QStringLiteral("Detergente neutro"), QStringLiteral("Arroz tipo 1 5kg"), kZeta}));
    const QString sqlite = printWithAnOrphan(Backend::SQLite, QStringLiteral("sqlite.pdf"));
    EXPECT_EQ(server.toStdString(), sqlite.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Servers, Sup003Ordering, ::testing::Values(Backend::Firebird, Backend::PostgreSQL),
                         [](const auto& info) { return TestDatabases::name(info.param).toStdString(); });

INSTANTIATE_TEST_SUITE_P(Filters, Sup003OnServer,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(Backend::Firebird, Backend::PostgreSQL)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + '_' +
                                    TestDatabases::name(std::get<1>(info.param)).toStdString();
                         });
} // namespace
