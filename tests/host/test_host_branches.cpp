// The status bar's branch list on PostgreSQL is read as every other statement is: in the read-only
// transaction, ended with a rollback, so that nothing the read does outlives it.
#include "MainWindow.h"
#include "RecordingDialogs.h"
#include "TestDatabases.h"
#include "data/DBGeral.h"

#include <QComboBox>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The view is the probe: reading NMFILIAL calls set_config, which returns 'off', so the CASE adds
// an empty string and the name stays as stored. Its false argument makes the setting last for the
// session, unless the transaction that made it is rolled back. Building the window reads the list;
// SHOW then tells whether the change survived.
TEST(HostBranches, TheListIsReadInTheReadOnlyTransaction)
{
    using TestDatabases::Backend;
    if (const QString why = TestDatabases::missing(Backend::PostgreSQL); !why.isEmpty())
        FAIL() << why.toStdString();
    const TestDatabases::Database db = TestDatabases::create(Backend::PostgreSQL, QStringLiteral("filiais"), 5);
    // A branch table whose reading switches the session's default to writable, as set_config may.
    TestDatabases::write(db, {QStringLiteral("ALTER TABLE FILIAL RENAME TO FILIAL_T"),
                              QStringLiteral("CREATE VIEW FILIAL AS SELECT CDFILIAL, NMFILIAL || CASE WHEN "
                                             "set_config('default_transaction_read_only', 'off', false) = 'off' "
                                             "THEN '' END AS NMFILIAL, CDFILCENTCMP FROM FILIAL_T"),
                              QStringLiteral("GRANT SELECT ON FILIAL TO %1").arg(db.reader.user)});
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    HostSettings settings;
    settings.file = dir.filePath(QStringLiteral("suphost.ini"));
    // The code comes from FILIAL_T, as reading the view would itself call set_config.
    settings.branch = TestDatabases::scalar(db, QStringLiteral("SELECT MIN(CDFILIAL) FROM FILIAL_T"));
    settings.database = db.reader;
    DBGeral::open(settings.database);
    RecordingDialogs dialogs;
    {
        // The inner block destroys the window and the query before the connection they use is
        // closed.
        MainWindow window(settings);
        auto* branches = window.findChild<QComboBox*>(QStringLiteral("branchChoice"));
        ASSERT_NE(branches, nullptr);
        EXPECT_EQ(branches->count(), TestDatabases::scalar(db, QStringLiteral("SELECT COUNT(*) FROM FILIAL_T")).toInt())
            << "the branches were not read";
        EXPECT_TRUE(branches->currentText().startsWith(settings.branch + QStringLiteral(" — ")))
            << branches->currentText().toStdString();
        // The setting belongs to one session, so it must be asked on the connection the window
        // used; another would answer with its own value.
        QSqlQuery show(QSqlDatabase::database(DBGeral::connectionName()));
        ASSERT_TRUE(show.exec(QStringLiteral("SHOW default_transaction_read_only")) && show.next());
        EXPECT_EQ(show.value(0).toString().toStdString(), "on") << "the read left the session writable";
    }
    DBGeral::close();
}
