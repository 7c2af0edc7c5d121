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

INSTANTIATE_TEST_SUITE_P(Filters, Sup003OnServer,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(Backend::Firebird, Backend::PostgreSQL)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + '_' +
                                    TestDatabases::name(std::get<1>(info.param)).toStdString();
                         });
} // namespace
