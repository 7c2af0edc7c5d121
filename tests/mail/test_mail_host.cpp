// The host run without a display, as a scheduled job runs it: --command burst writes each supplier's own
// request, --command send mails it through the real SMTP server of the test command, and a run killed
// midway then run again sends each supplier exactly one message.
#include "DemoData.h"
#include "MailServer.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <functional>
#include <unistd.h>
#include <gtest/gtest.h>

using MailServer::Listener;

namespace {

struct Supplier
{
    QString code;
    QString name;
    QString email; // as the database holds it
    int items;
};

struct Outcome
{
    int exitCode = -1;
    QString out;
    QString err;
};

class MailHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const QString why = MailServer::missing(); !why.isEmpty())
            FAIL() << why.toStdString();
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(reports()));
        ASSERT_TRUE(QFile::copy(QStringLiteral(SUP_SOURCE_DIR "/reports/SUP003.xml"),
                                reports() + QStringLiteral("/SUP003.xml")));
    }

    // The database: one region, the suppliers, each offering its first `items` products.
    void makeDatabase(const std::vector<Supplier>& suppliers)
    {
        DBGeral::ConnectionSettings db;
        db.driver = QStringLiteral("sqlite");
        db.database = dir.filePath(QStringLiteral("sup.sqlite"));
        {
            QSqlDatabase writer = DemoData::openWritable(db, QStringLiteral("mail_writer"));
            DemoData::createSchema(writer, db.driver);
            for (const char* row : {"INSERT INTO FILIAL VALUES ('0001', 'Matriz São Paulo', NULL)",
                                    "INSERT INTO REGIAO VALUES ('01', 'Sudeste')",
                                    "INSERT INTO OPERADOR VALUES ('ANA', 'Ana Souza')",
                                    "INSERT INTO COMPRADOR VALUES ('ANA')",
                                    "INSERT INTO ARVPROD VALUES ('01', 'Alimentos', 1)"})
                DemoData::exec(writer, QString::fromUtf8(row));
            int most = 0;
            for (const Supplier& s : suppliers)
                most = std::max(most, s.items);
            for (int i = 1; i <= most; ++i)
                DemoData::exec(writer, QStringLiteral("INSERT INTO PRODUTO VALUES ('P%1', '01.01.%2.0001', "
                                                      "'Produto número %1', 'UN', 'ANA')")
                                           .arg(i)
                                           .arg(i, 3, 10, QChar(u'0')));
            QSqlQuery insert(writer);
            insert.prepare(QStringLiteral("INSERT INTO FORNECEDOR VALUES (?, ?, '01', 'J', NULL, NULL, ?, 'S')"));
            for (const Supplier& s : suppliers) {
                insert.addBindValue(s.code);
                insert.addBindValue(s.name);
                insert.addBindValue(s.email.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s.email));
                EXPECT_TRUE(insert.exec());
                for (int i = 1; i <= s.items; ++i)
                    DemoData::exec(writer, QStringLiteral("INSERT INTO PRODFORN VALUES ('%1', 'P%2')").arg(s.code).arg(i));
            }
            writer.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("mail_writer"));
        writeIni();
    }

    void writeIni()
    {
        config = dir.filePath(QStringLiteral("suphost.ini"));
        QFile ini(config);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(QStringLiteral("[packages]\nfolder=%1\n[reports]\nfolder=%2\n[database]\ndriver=sqlite\ndatabase=%3\n"
                                 "[session]\nbranch=0001\nproduct_picture=99.99.999.9999\nlocale=pt_BR\n")
                      .arg(QStringLiteral(SUP_PACKAGE_DIR), reports(), dir.filePath(QStringLiteral("sup.sqlite")))
                      .toUtf8());
        ini.write(MailServer::iniFor(mailListener, dir.filePath(QStringLiteral("envios")), mailExtra).toUtf8());
    }

    QString reports() const { return dir.filePath(QStringLiteral("relatorios")); }

    QStringList args(const QStringList& command) const
    {
        return QStringList{QStringLiteral("--headless"), QStringLiteral("--config"), config,
                           QStringLiteral("--open"), QStringLiteral("SUP00300"), QStringLiteral("--set"),
                           QStringLiteral("depDataIni=01/03/2024"), QStringLiteral("--set"),
                           QStringLiteral("depDataFin=31/03/2024")} +
               command;
    }

    void prepare(QProcess& host) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), dir.filePath(QStringLiteral("state")));
        host.setProcessEnvironment(env);
    }

    Outcome run(const QStringList& command)
    {
        QProcess host;
        prepare(host);
        if (asUser && geteuid() == 0) // root writes into a read-only folder unless it gives that up
            host.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--bounding-set=-dac_override,-dac_read_search,-fowner"),
                                                             QStringLiteral("--"), QStringLiteral(SUPHOST_EXE)} +
                                                      args(command));
        else
            host.start(QStringLiteral(SUPHOST_EXE), args(command));
        if (!host.waitForFinished(120000))
            return {};
        return {host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1,
                QString::fromLocal8Bit(host.readAllStandardOutput()), QString::fromLocal8Bit(host.readAllStandardError())};
    }

    Outcome send(const QStringList& extra = {})
    {
        return run(QStringList{QStringLiteral("--command"), QStringLiteral("send")} + extra);
    }

    QTemporaryDir dir;
    QString config;
    Listener mailListener = Listener::StartTls;
    QStringList mailExtra;
    bool asUser = false; // without root's right to write where the permissions say no
};

TEST_F(MailHost, BurstWritesOneCompleteRequestPerSupplierNamedFromItsCodeAndName)
{
    makeDatabase({{QStringLiteral("F001"), QStringLiteral("Zeta Alimentos Ltda"), MailServer::address(), 3},
                  {QStringLiteral("F002"), QStringLiteral("Açúcar/União: Cia \"Boa\""), MailServer::address(), 80},
                  {QStringLiteral("F003"), QStringLiteral("Beta Bebidas"), QString(), 1}});
    const QString folder = dir.filePath(QStringLiteral("pedidos"));
    const Outcome out = run({QStringLiteral("--command"), QStringLiteral("burst"), QStringLiteral("--output"), folder});
    ASSERT_EQ(out.exitCode, 0) << out.err.toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("F001-Zeta-Alimentos-Ltda.pdf"), QStringLiteral("F002-Acucar-Uniao-Cia-Boa.pdf"),
                           QStringLiteral("F003-Beta-Bebidas.pdf")}));
    struct Expect
    {
        const char* file;
        const char* name;
        int items;
    } expected[] = {{"F001-Zeta-Alimentos-Ltda.pdf", "Zeta Alimentos Ltda", 3},
                    {"F002-Acucar-Uniao-Cia-Boa.pdf", "Açúcar/União: Cia \"Boa\"", 80},
                    {"F003-Beta-Bebidas.pdf", "Beta Bebidas", 1}};
    for (const Expect& e : expected) {
        const QString path = QDir(folder).filePath(QString::fromUtf8(e.file));
        const int pages = MailServer::pdfPages(path);
        ASSERT_GT(pages, 0) << e.file;
        const QString text = MailServer::pdfText(path);
        EXPECT_TRUE(text.contains(QString::fromUtf8(e.name))) << e.file;
        EXPECT_TRUE(text.contains(QStringLiteral("Validade: 01/03/2024"))) << e.file;
        EXPECT_TRUE(text.contains(QStringLiteral("Total de itens solicitados: %1").arg(e.items))) << text.toStdString();
        // Its own page count on every page.
        for (int p = 1; p <= pages; ++p)
            EXPECT_TRUE(text.contains(QStringLiteral("Página %1 de %2").arg(p).arg(pages))) << e.file << " page " << p;
        for (const Expect& other : expected)
            if (&other != &e) {
                EXPECT_FALSE(text.contains(QString::fromUtf8(other.name))) << other.name << " in " << e.file;
            }
        EXPECT_TRUE(out.out.contains(path + QStringLiteral("\t%1").arg(pages))) << out.out.toStdString();
    }
    EXPECT_GT(MailServer::pdfPages(QDir(folder).filePath(QStringLiteral("F002-Acucar-Uniao-Cia-Boa.pdf"))), 1);
}

TEST_F(MailHost, SendMailsEachSupplierItsOwnRequestAndListsThoseItCouldNot)
{
    const QString zeta = MailServer::address();
    const QString acucar = MailServer::address();
    const QString refused = MailServer::address(QStringLiteral("perm-"));
    makeDatabase({{QStringLiteral("F001"), QStringLiteral("Zeta Alimentos Ltda"), zeta, 3},
                  {QStringLiteral("F002"), QStringLiteral("Açúcar & Cia\r\nBcc: intruso@empresa.com.br"), acucar, 2},
                  {QStringLiteral("F003"), QStringLiteral("Beta Bebidas"), QString(), 1},
                  {QStringLiteral("F004"), QStringLiteral("Gama Grãos"), QStringLiteral("gama arroba grãos"), 1},
                  {QStringLiteral("F005"), QStringLiteral("Delta Doces"), refused, 1}});
    const Outcome out = send();
    EXPECT_EQ(out.exitCode, 1) << out.err.toStdString();
    for (const char* line : {"Pedidos enviados: 2; já enviados antes: 0.", "Sem endereço de e-mail: Beta Bebidas (F003)",
                             "Endereço de e-mail inválido: Gama Grãos (F004): 'gama arroba grãos'",
                             "Recusado pelo servidor: Delta Doces (F005): 550"})
        EXPECT_TRUE(out.err.contains(QString::fromUtf8(line))) << line << " in\n" << out.err.toStdString();
    // The confirmation went to standard error with what was going, and was answered.
    EXPECT_TRUE(out.err.contains(QStringLiteral("Enviar: Zeta Alimentos Ltda (F001) <%1>, 1 página").arg(zeta)))
        << out.err.toStdString();
    EXPECT_TRUE(out.err.contains(QStringLiteral("(respondido: sim)")));
    EXPECT_TRUE(MailServer::received(QStringLiteral("intruso@empresa.com.br")).empty());
    for (const auto& [address, name, other] :
         {std::tuple{zeta, QStringLiteral("Zeta Alimentos Ltda"), QStringLiteral("Açúcar")},
          std::tuple{acucar, QStringLiteral("Açúcar & Cia"), QStringLiteral("Zeta")}}) {
        const std::vector<QJsonObject> got = MailServer::received(address);
        ASSERT_EQ(got.size(), 1u) << address.toStdString();
        const QJsonObject m = got[0];
        EXPECT_TRUE(m[QStringLiteral("tls")].toBool());
        const QString subject = m[QStringLiteral("headers")].toObject()[QStringLiteral("Subject")].toString();
        EXPECT_TRUE(subject.contains(QStringLiteral("01/03/2024 a 31/03/2024"))) << subject.toStdString();
        EXPECT_TRUE(subject.contains(QStringLiteral("filial 0001"))) << subject.toStdString();
        EXPECT_TRUE(m[QStringLiteral("body")].toString().contains(QStringLiteral("Compras Lumeris")));
        const QJsonArray attachments = m[QStringLiteral("attachments")].toArray();
        ASSERT_EQ(attachments.size(), 1);
        const QString pdf = attachments[0].toObject()[QStringLiteral("path")].toString();
        const QString text = MailServer::pdfText(pdf);
        EXPECT_TRUE(text.contains(name)) << text.toStdString();
        EXPECT_FALSE(text.contains(other)) << text.toStdString();
        EXPECT_EQ(MailServer::pdfPages(pdf), 1);
    }
    // Run again: nothing goes twice; what could not go is listed again.
    const Outcome again = send();
    EXPECT_EQ(again.exitCode, 1) << again.err.toStdString();
    EXPECT_TRUE(again.err.contains(QStringLiteral("Pedidos enviados: 0; já enviados antes: 2."))) << again.err.toStdString();
    EXPECT_EQ(MailServer::received(zeta).size(), 1u);
    EXPECT_EQ(MailServer::received(acucar).size(), 1u);
    // Asked to send again, it does.
    EXPECT_EQ(send({QStringLiteral("--send-again")}).exitCode, 1);
    EXPECT_EQ(MailServer::received(zeta).size(), 2u);
}

TEST_F(MailHost, DryRunListsSuppliersAddressesAndPagesAndSendsNothing)
{
    const QString zeta = MailServer::address();
    makeDatabase({{QStringLiteral("F001"), QStringLiteral("Zeta Alimentos Ltda"), zeta, 80},
                  {QStringLiteral("F003"), QStringLiteral("Beta Bebidas"), QString(), 1}});
    const Outcome out = send({QStringLiteral("--dry-run")});
    EXPECT_EQ(out.exitCode, 0) << out.err.toStdString();
    EXPECT_TRUE(out.err.contains(QStringLiteral("1 fornecedor receberá o pedido; 1 sem endereço de e-mail válido")))
        << out.err.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Enviar: Zeta Alimentos Ltda \\(F001\\) <%1>, [2-9] páginas")
                                       .arg(QRegularExpression::escape(zeta)))
                    .match(out.err)
                    .hasMatch())
        << out.err.toStdString();
    EXPECT_TRUE(out.err.contains(QStringLiteral("Sem endereço de e-mail: Beta Bebidas (F003)")));
    EXPECT_TRUE(MailServer::received(zeta).empty());
    // A dry run leaves nothing in the log: the real run sends.
    EXPECT_EQ(send().exitCode, 1);
    EXPECT_EQ(MailServer::received(zeta).size(), 1u);
}

TEST_F(MailHost, AServerDownExits3AndTheNextRunSendsEverything)
{
    const QString zeta = MailServer::address();
    mailExtra = {QStringLiteral("port=%1").arg(MailServer::deadPort())};
    makeDatabase({{QStringLiteral("F001"), QStringLiteral("Zeta Alimentos Ltda"), zeta, 3}});
    const Outcome down = send();
    EXPECT_EQ(down.exitCode, 3) << down.err.toStdString();
    EXPECT_TRUE(down.err.contains(QStringLiteral("O servidor de e-mail não pôde ser usado"))) << down.err.toStdString();
    mailExtra.clear();
    writeIni();
    EXPECT_EQ(send().exitCode, 0);
    EXPECT_EQ(MailServer::received(zeta).size(), 1u);
}

TEST_F(MailHost, ALoginTheServerRefusesExits3)
{
    const QString pw = dir.filePath(QStringLiteral("errada.pw"));
    QFile f(pw);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("errada\n");
    f.close();
    QFile::setPermissions(pw, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    mailExtra = {QStringLiteral("password_file=") + pw};
    const QString zeta = MailServer::address();
    makeDatabase({{QStringLiteral("F001"), QStringLiteral("Zeta Alimentos Ltda"), zeta, 3}});
    const Outcome out = send();
    EXPECT_EQ(out.exitCode, 3) << out.err.toStdString();
    EXPECT_TRUE(out.err.contains(QStringLiteral("usuário ou a senha"))) << out.err.toStdString();
    EXPECT_FALSE(out.err.contains(QStringLiteral("errada")));
    EXPECT_TRUE(MailServer::received(zeta).empty());
}

TEST_F(MailHost, KilledMidBatchAndRunAgainEverySupplierGetsExactlyOne)
{
    mailListener = Listener::Plain;
    mailExtra = {QStringLiteral("pace=600")};
    std::vector<Supplier> suppliers;
    for (int i = 1; i <= 12; ++i)
        suppliers.push_back({QStringLiteral("F%1").arg(i, 3, 10, QChar(u'0')), QStringLiteral("Fornecedor %1").arg(i, 2, 10, QChar(u'0')),
                             MailServer::address(i == 6 ? QStringLiteral("hold-") : QString()), 2});
    makeDatabase(suppliers);
    // First killed while the server holds the reply to a whole message (the sixth), then at a random
    // point of the second run, between or during messages.
    QProcess host;
    prepare(host);
    host.start(QStringLiteral(SUPHOST_EXE), args({QStringLiteral("--command"), QStringLiteral("send")}));
    ASSERT_TRUE(host.waitForStarted());
    ASSERT_TRUE(MailServer::waitHeld(suppliers[5].email, 120));
    ::kill(static_cast<pid_t>(host.processId()), SIGKILL);
    host.waitForFinished();
    MailServer::release(suppliers[5].email);

    QProcess second;
    prepare(second);
    second.start(QStringLiteral(SUPHOST_EXE), args({QStringLiteral("--command"), QStringLiteral("send")}));
    ASSERT_TRUE(second.waitForStarted());
    for (int i = 0; i < 2000 && MailServer::received(suppliers[8].email).empty(); ++i)
        QThread::msleep(5);
    ::kill(static_cast<pid_t>(second.processId()), SIGKILL);
    second.waitForFinished();

    const Outcome last = send();
    EXPECT_EQ(last.exitCode, 0) << last.err.toStdString();
    EXPECT_TRUE(last.err.contains(QStringLiteral("Enviado sem confirmação do servidor (execução anterior interrompida), "
                                                 "não reenviado: Fornecedor 06 (F006)")))
        << last.err.toStdString();
    for (const Supplier& s : suppliers)
        EXPECT_EQ(MailServer::received(s.email).size(), 1u) << s.name.toStdString();
}

// What a user may hand the send in place of its files: each is refused with a message that names it,
// a non-zero status, no message sent, and the log left byte for byte as it was.
struct Hostile
{
    const char* name;
    std::function<void(const QString& log, const QString& reports)> spoil;
    int status;
    const char* message;
    bool sentBefore; // a first run sent the request, so that the log has something to lose
    bool readOnly = false;
    QStringList mail = {};
};

void PrintTo(const Hostile& h, std::ostream* os)
{
    *os << h.name;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A log as a newer version would leave it: a column this one does not know, its format raised.
void newerLog(const QString& log, const QString&)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer_log"));
        db.setDatabaseName(log);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const char* sql : {"CREATE TABLE delivery (request TEXT NOT NULL, definition TEXT NOT NULL, filters TEXT NOT NULL,"
                                " period TEXT NOT NULL, supplier TEXT NOT NULL, name TEXT NOT NULL, address TEXT NOT NULL,"
                                " state TEXT NOT NULL, reply TEXT NOT NULL DEFAULT '', message_id TEXT NOT NULL DEFAULT '',"
                                " attempts INTEGER NOT NULL DEFAULT 0, round INTEGER NOT NULL DEFAULT 0, updated TEXT NOT NULL,"
                                " channel TEXT NOT NULL, PRIMARY KEY (request, supplier))",
                                "PRAGMA user_version = 7"})
            ASSERT_TRUE(q.exec(QString::fromLatin1(sql))) << q.lastError().text().toStdString();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("newer_log"));
}

void replaceInDefinition(const QString& reports, const QString& from, const QString& to)
{
    const QString path = reports + QStringLiteral("/SUP003.xml");
    QString xml = QString::fromUtf8(readFile(path));
    ASSERT_TRUE(xml.contains(from));
    writeFile(path, xml.replace(from, to).toUtf8());
}

class MailHostHostile : public MailHost, public ::testing::WithParamInterface<Hostile>
{};

TEST_P(MailHostHostile, IsRefusedByNameAndLosesNothing)
{
    const Hostile& h = GetParam();
    const QString zeta = MailServer::address();
    mailExtra = h.mail;
    makeDatabase({{QStringLiteral("F001"), QStringLiteral("Zeta Alimentos Ltda"), zeta, 3}});
    const QString folder = dir.filePath(QStringLiteral("envios"));
    const QString log = folder + QStringLiteral("/envios.sqlite");
    if (h.sentBefore) {
        mailExtra.clear();
        writeIni();
        const Outcome first = send();
        ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
        mailExtra = h.mail;
        writeIni();
    }
    ASSERT_TRUE(QDir().mkpath(folder));
    if (h.spoil)
        h.spoil(log, reports());
    const QByteArray before = readFile(log);
    if (h.readOnly) {
        asUser = true;
        ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    }
    const Outcome out = send();
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(out.exitCode, h.status) << out.err.toStdString();
    EXPECT_TRUE(out.err.contains(QString::fromUtf8(h.message))) << h.message << " in\n" << out.err.toStdString();
    EXPECT_EQ(readFile(log), before);
    EXPECT_EQ(MailServer::received(zeta).size(), h.sentBefore ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MailHostHostile,
    ::testing::Values(
        Hostile{"TruncatedLog",
                [](const QString& log, const QString&) {
                    QFile f(log);
                    ASSERT_TRUE(f.resize(f.size() / 2));
                },
                1, "está danificado ou não é um registro de envios", true},
        Hostile{"TextFileInPlaceOfTheLog",
                [](const QString& log, const QString&) {
                    writeFile(log, "Fornecedores avisados por telefone:\nF001 Zeta, 12/03\n");
                },
                1, "está danificado ou não é um registro de envios", false},
        Hostile{"LogOfANewerVersion", newerLog, 1, "é de uma versão mais nova do programa (formato 7", false},
        Hostile{"ReadOnlyLogFolder", nullptr, 1, "não aceita gravação", true, true},
        Hostile{"MailPortNotANumber", nullptr, 1, "O valor 'port=vinte e cinco' em [mail]", false, false,
                {QStringLiteral("port=vinte e cinco")}},
        Hostile{"MailSecurityUnknown", nullptr, 1, "O valor 'security=ssl' em [mail]", false, false,
                {QStringLiteral("security=ssl")}},
        Hostile{"DeliveryGroupNamesAMissingField",
                [](const QString&, const QString& reports) {
                    replaceInDefinition(reports, QStringLiteral("email-field=\"DSEMAIL\""),
                                        QStringLiteral("email-field=\"DSEMAILCOMPRAS\""));
                },
                1, "o campo \"DSEMAILCOMPRAS\" do grupo de envio não existe", false},
        Hostile{"DeliveryGroupFieldWrittenAsSql",
                [](const QString&, const QString& reports) {
                    replaceInDefinition(reports, QStringLiteral("code-field=\"CDFORNEC\""),
                                        QStringLiteral("code-field=\"CDFORNEC) FROM FORNECEDOR; DELETE FROM PRODUTO; --\""));
                },
                1, "\"CDFORNEC) FROM FORNECEDOR; DELETE FROM PRODUTO; --\" não é um nome de coluna da consulta", false}),
    [](const ::testing::TestParamInfo<Hostile>& info) { return std::string(info.param.name); });

} // namespace
