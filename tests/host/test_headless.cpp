// The suphost executable run without a display, as a scheduled job runs it: the screen opened
// offscreen, controls set by name, one command, the outcome in the exit status, standard error and
// the files written.
#include "DemoData.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const char* const kRows[] = {
    "INSERT INTO FILIAL VALUES ('0001', 'Matriz São Paulo', NULL)",
    "INSERT INTO FILIAL VALUES ('0002', 'Filial Campinas', '0001')",
    "INSERT INTO REGIAO VALUES ('01', 'Sudeste')",
    "INSERT INTO OPERADOR VALUES ('ANA', 'Ana Souza')",
    "INSERT INTO COMPRADOR VALUES ('ANA')",
    "INSERT INTO ARVPROD VALUES ('01', 'Alimentos', 1)",
    "INSERT INTO PRODUTO VALUES ('P1', '01.01.001.0001', 'Arroz tipo 1 5kg', 'PCT', 'ANA')",
    "INSERT INTO PRODUTO VALUES ('P2', '01.01.002.0001', 'Feijão carioca 1kg', 'PCT', 'ANA')",
    "INSERT INTO PRODUTO VALUES ('P3', '01.02.001.0001', 'Suco de uva 1L', 'UN', 'ANA')",
    "INSERT INTO FORNECEDOR VALUES ('F001', 'Zeta Alimentos Ltda', '01', 'J', '11.222.333/0001-44', NULL, "
    "NULL, 'S')",
    "INSERT INTO PRODFORN VALUES ('F001', 'P1')",
    "INSERT INTO PRODFORN VALUES ('F001', 'P2')",
    "INSERT INTO PRODFORN VALUES ('F001', 'P3')",
};

QString pdfText(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<pdftotext falhou>");
    return QString::fromUtf8(p.readAllStandardOutput());
}

struct Outcome
{
    int exitCode = -1;
    QString err;
};

class Headless : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        DBGeral::ConnectionSettings db;
        db.driver = QStringLiteral("sqlite");
        db.database = dir.filePath(QStringLiteral("sup.sqlite"));
        {
            QSqlDatabase writer = DemoData::openWritable(db, QStringLiteral("headless_writer"));
            DemoData::createSchema(writer, db.driver);
            for (const char* row : kRows)
                DemoData::exec(writer, QString::fromUtf8(row));
            writer.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("headless_writer"));
        ASSERT_TRUE(QDir().mkpath(reports()));
        ASSERT_TRUE(QFile::copy(QStringLiteral(SUP_SOURCE_DIR "/reports/SUP003.xml"),
                                reports() + QStringLiteral("/SUP003.xml")));

        config = dir.filePath(QStringLiteral("suphost.ini"));
        QSettings ini(config, QSettings::IniFormat);
        ini.setValue(QStringLiteral("packages/folder"), QStringLiteral(SUP_PACKAGE_DIR));
        ini.setValue(QStringLiteral("reports/folder"), reports());
        ini.setValue(QStringLiteral("database/driver"), db.driver);
        ini.setValue(QStringLiteral("database/database"), db.database);
        ini.setValue(QStringLiteral("session/branch"), QStringLiteral("0002"));
        ini.setValue(QStringLiteral("session/product_picture"), QStringLiteral("99.99.999.9999"));
        ini.setValue(QStringLiteral("session/locale"), QStringLiteral("pt_BR"));
    }

    QString reports() const { return dir.filePath(QStringLiteral("relatorios")); }
    QString pdf() const { return dir.filePath(QStringLiteral("coleta.pdf")); }

    Outcome run(const QStringList& sets, const QStringList& command)
    {
        QStringList args{QStringLiteral("--headless"), QStringLiteral("--config"), config,
                         QStringLiteral("--open"), QStringLiteral("SUP00300")};
        for (const QString& s : sets)
            args << QStringLiteral("--set") << s;
        args << command;
        QProcess host;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name)); // nothing to show on: --headless alone must do
        host.setProcessEnvironment(env);
        host.start(QStringLiteral(SUPHOST_EXE), args);
        if (!host.waitForFinished(60000))
            return {};
        return {host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1,
                QString::fromLocal8Bit(host.readAllStandardError())};
    }

    QTemporaryDir dir;
    QString config;
};

const QStringList kDates = {QStringLiteral("depDataIni=01/03/2024"), QStringLiteral("depDataFin=31/03/2024")};

TEST_F(Headless, PrintWritesThePdfOfTheFilters)
{
    const Outcome out =
        run(kDates + QStringList{QStringLiteral("medCdProdutoIni=01.01.002.0001"),
                                 QStringLiteral("medCdProdutoFin=01.02.001.0001")},
            {QStringLiteral("--command"), QStringLiteral("print"), QStringLiteral("--output"), pdf()});
    ASSERT_EQ(out.exitCode, 0) << out.err.toStdString();
    ASSERT_TRUE(QFile::exists(pdf()));
    const QString text = pdfText(pdf());
    for (const char* part : {"Central de compras: 0001", "Matriz São Paulo", "Filial solicitante: 0002",
                             "Validade: 01/03/2024", "a 31/03/2024", "Zeta Alimentos Ltda",
                             "Feijão carioca 1kg", "Suco de uva 1L", "Total de itens solicitados: 2"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << " in\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Arroz"))) << text.toStdString();
}

TEST_F(Headless, ARuleThatRefusesExitsWithItsMessageAndWritesNothing)
{
    const Outcome out =
        run(kDates + QStringList{QStringLiteral("medCdProdutoIni=01.01.002.0001")},
            {QStringLiteral("--command"), QStringLiteral("print"), QStringLiteral("--output"), pdf()});
    EXPECT_EQ(out.exitCode, 1);
    // The window's message, once and last (Qt's own notices of the platform may come before it).
    const QStringList lines = out.err.trimmed().split(u'\n');
    EXPECT_EQ(lines.last(), QStringLiteral("Produto final deve ser informado.")) << out.err.toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("Produto")).size(), 1) << out.err.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.pdf*")}, QDir::Files | QDir::Hidden),
              QStringList{});
}

TEST_F(Headless, SaveAsWritesTheCopyUnderTheTitle)
{
    const Outcome out = run(kDates, {QStringLiteral("--command"), QStringLiteral("saveas"),
                                     QStringLiteral("--title"), QStringLiteral("Coleta de segunda-feira")});
    ASSERT_EQ(out.exitCode, 0) << out.err.toStdString();
    EXPECT_EQ(
        QDir(reports()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
        (QStringList{QStringLiteral("SUP003-coleta-de-segunda-feira.xml"), QStringLiteral("SUP003.xml")}));
    QFile copy(reports() + QStringLiteral("/SUP003-coleta-de-segunda-feira.xml"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_TRUE(
        QString::fromUtf8(copy.readAll()).contains(QStringLiteral("title=\"Coleta de segunda-feira\"")));
}

} // namespace
