// Requests by e-mail against the real SMTP server of the test command (aiosmtpd): what arrives (envelope,
// headers, body, the PDF and its pages), the server's faults, the delivery log over runs.
#include "MailServer.h"
#include "TestSupport.h"
#include "core/Errors.h"
#include "reports/DeliveryLog.h"
#include "reports/MailAddress.h"
#include "reports/MailBatch.h"
#include "reports/MailSettings.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QElapsedTimer>
#include <csignal>
#include <gtest/gtest.h>

using MailServer::Listener;

namespace {

// Replaces the file's content with the text in UTF-8 and hands the path back, so a call can stand
// where a path is wanted. An empty text leaves an empty file.
QString writeFile(const QString& path, const QString& text)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text.toUtf8());
    return path;
}

// Goes through a real INI file, so the tests cover the reading of the file too. Each call
// overwrites suphost.ini in the folder; the folder must outlive the settings when they name files
// in it, since the password is read later, on request.
MailSettings settingsFrom(const QString& iniText, const QTemporaryDir& dir)
{
    const QString path = writeFile(dir.filePath(QStringLiteral("suphost.ini")), iniText);
    QSettings ini(path, QSettings::IniFormat);
    return MailSettings::fromSettings(ini);
}

// A supplier's request as a real PDF of the given pages, each naming the supplier.
QString makePdf(const QString& path, const QString& supplier, int pages)
{
    // The writer starts on its first page, so newPage is called from the second on: three pages
    // need two calls.
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    for (int i = 1; i <= pages; ++i) {
        if (i > 1)
            writer.newPage();
        painter.drawText(QPointF(200, 400), QStringLiteral("Pedido para %1 — Página %2 de %3").arg(supplier).arg(i).arg(pages));
    }
    // Ends the document, so the file is complete by the time the caller gets its path.
    painter.end();
    return path;
}

// The log finds an entry by this request and the supplier's code. Runs that are to see each
// other's deliveries must therefore use the same three values; another period starts afresh.
const DeliveryLog::Request kRequest{QStringLiteral("SUP003/Pedido de Coleta"), QStringLiteral("REGIAO=SUL"),
                                    QStringLiteral("14/12/2026 a 20/12/2026")};
// Period, branch and buyer, the values the default subject and body are checked against.
const MailBatch::Texts kTexts{QStringLiteral("14/12/2026 a 20/12/2026"), QStringLiteral("0001"),
                              QStringLiteral("Maria Compradora")};

// Each test gets a temporary folder for its log, INI and PDFs, so it starts with an empty delivery
// log. Several sends within one test share that log and act as successive runs.
class MailTest : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs against a server
    // that was not started.
    void SetUp() override
    {
        if (const QString why = MailServer::missing(); !why.isEmpty())
            FAIL() << why.toStdString();
        ASSERT_TRUE(m_dir.isValid());
    }
    QString log() const { return m_dir.filePath(QStringLiteral("log")); }
    // Lines in extra replace those of the same key from iniFor, so a test states just what differs
    // from the usual settings.
    MailSettings settings(Listener listener = Listener::Plain, const QStringList& extra = {}) const
    {
        return settingsFrom(MailServer::iniFor(listener, log(), extra), m_dir);
    }
    // The PDF on disk takes its name from the code, so two recipients of one test need different
    // codes to keep separate files. The attachment name differs from the disk name on purpose of
    // the checks: 000042.pdf is sent as 000042-pedido.pdf.
    MailBatch::Recipient recipient(const QString& code, const QString& name, const QString& address, int pages = 1)
    {
        const QString pdf = makePdf(m_dir.filePath(code + QStringLiteral(".pdf")), name, pages);
        return {code, name, address, pdf, code + QStringLiteral("-pedido.pdf"), pages};
    }
    // Builds a new MailBatch that is gone when the call returns. Two calls are two separate runs,
    // and a test can open the DeliveryLog itself afterwards, which is refused while another holder
    // has it.
    MailBatch::Summary send(const MailSettings& s, const std::vector<MailBatch::Recipient>& recipients,
                            MailBatch::Options options = {})
    {
        MailBatch batch(s, kRequest, kTexts);
        return batch.run(recipients, options);
    }
    // Removed with the fixture, together with the log and the PDFs in it.
    QTemporaryDir m_dir;
};

// Addresses: what a supplier's DSEMAIL may hold, and what never reaches a header or a command.
struct AddressRow
{
    // The label becomes part of the test's name through rowName; the address is UTF-8.
    const char* label;
    const char* address;
    bool valid;
};
class MailAddressTable : public ::testing::TestWithParam<AddressRow>
{};
TEST_P(MailAddressTable, IsCheckedBeforeSending)
{
    // Decoded as UTF-8 so that the accented row reaches the check as one letter "ã" and not as two
    // odd characters.
    EXPECT_EQ(MailAddress::valid(QString::fromUtf8(GetParam().address)), GetParam().valid) << GetParam().address;
}
// The refused rows hold what would change the meaning of an SMTP command or a header: a line break
// starts a new command, a comma adds a recipient, angle brackets and quotes belong to the syntax
// around an address. The others break the form the check asks for, such as a dot in the domain.
INSTANTIATE_TEST_SUITE_P(
    Rows, MailAddressTable,
    ::testing::Values(AddressRow{"plain", "vendas@fornecedor.com.br", true},
                      AddressRow{"plus and dots", "joao.silva+pedidos@sub.fornecedor.com", true},
                      AddressRow{"line break and a command", "a@b.com.br\r\nRCPT TO:<c@d.com.br>", false},
                      AddressRow{"two addresses", "a@b.com.br, c@d.com.br", false},
                      AddressRow{"angle brackets", "<a@b.com.br>", false},
                      AddressRow{"space", "joao silva@b.com.br", false},
                      AddressRow{"no domain dot", "vendas@localhost", false},
                      AddressRow{"no at", "vendas.fornecedor.com.br", false},
                      AddressRow{"accented", "joão@fornecedor.com.br", false},
                      AddressRow{"quote", "\"a\"@b.com.br", false},
                      AddressRow{"double dot", "a..b@c.com.br", false},
                      AddressRow{"empty", "", false}),
    [](const auto& info) { return rowName(QString::fromUtf8(info.param.label), info.index); });

// Settings that must not be used as written.
struct SettingsRow
{
    // The lines are added to a valid [mail] section, and the message is a fragment the error text
    // must contain, so the wording around it may change freely.
    const char* label;
    const char* lines;
    const char* message;
};
class MailSettingsTable : public ::testing::TestWithParam<SettingsRow>
{};
TEST_P(MailSettingsTable, AreRefusedWithTheirReason)
{
    QTemporaryDir dir;
    // The section already names a server, so the rows that set server repeat the key and count on
    // the later value being the one read.
    const QString text = QStringLiteral("[mail]\nserver=smtp.empresa.com.br\nfrom=compras@empresa.com.br\n") +
                         QString::fromUtf8(GetParam().lines);
    try {
        // The refusal must come while the settings are read, before a batch exists. If nothing is
        // thrown, the next line fails the row.
        settingsFrom(text, dir);
        FAIL() << "accepted: " << GetParam().lines;
    } catch (const EUserError& e) {
        EXPECT_TRUE(e.text().contains(QString::fromUtf8(GetParam().message))) << e.text().toStdString();
    }
}
// Where a fragment quotes key and value, as in 'pace=0', the error must show the user the setting
// as written. The row with a login and no TLS names a password file that does not exist; the
// missing encryption has to be the reason given, not the file.
INSTANTIATE_TEST_SUITE_P(
    Rows, MailSettingsTable,
    ::testing::Values(
        SettingsRow{"password in the file", "password=segredo\n", "não pode ficar no arquivo"},
        SettingsRow{"login without TLS", "security=none\nuser=compras\npassword_file=x\n", "sem criptografia"},
        SettingsRow{"unknown security", "security=ssl\n", "none, starttls ou tls"},
        SettingsRow{"pace zero", "pace=0\n", "'pace=0'"},
        SettingsRow{"port text", "port=smtp\n", "'port=smtp'"},
        SettingsRow{"check_certificate word", "check_certificate=talvez\n", "true ou false"},
        SettingsRow{"server with a path", "server=smtp.empresa.com.br/x?y\n", "não é um nome"},
        SettingsRow{"server with a leading zero", "server=010.0.0.25\n", "'server=010.0.0.25'"},
        SettingsRow{"server of three numbers", "server=10.0.25\n", "'server=10.0.25'"},
        SettingsRow{"server not an IPv6 address", "server=smtp:empresa\n", "'server=smtp:empresa'"},
        SettingsRow{"server name with an empty label", "server=smtp..empresa.com.br\n", "não é um nome"}),
    [](const auto& info) { return rowName(QString::fromUtf8(info.param.label), info.index); });

TEST(MailSettingsDefaults, NameThePeriodTheBranchAndTheBuyer)
{
    QTemporaryDir dir;
    // Just the server is given, so the values checked below are defaults: STARTTLS, certificate
    // check on, port 587. The URL scheme is smtp because STARTTLS begins as a plain connection.
    const MailSettings s = settingsFrom(QStringLiteral("[mail]\nserver=smtp.empresa.com.br\n"), dir);
    EXPECT_EQ(s.security, MailSettings::Security::StartTls);
    EXPECT_TRUE(s.checkCertificate);
    EXPECT_EQ(s.url(), QStringLiteral("smtp://smtp.empresa.com.br:587"));
    MailBatch batch(s, kRequest, kTexts);
    // Address, PDF and attachment name can stay empty: fill works on the texts, and this test
    // sends nothing.
    const MailBatch::Recipient r{QStringLiteral("000123"), QStringLiteral("Casa do Arroz"), {}, {}, {}, 1};
    const QString subject = batch.fill(s.subject, r);
    const QString body = batch.fill(s.body, r);
    for (const QString& text : {subject, body}) {
        EXPECT_TRUE(text.contains(kTexts.period)) << text.toStdString();
        EXPECT_TRUE(text.contains(kTexts.branch)) << text.toStdString();
    }
    EXPECT_TRUE(body.contains(kTexts.buyer)) << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("Casa do Arroz"))) << body.toStdString();
    // A brace left in the body would be a placeholder, such as {fornecedor}, that was not filled
    // in.
    EXPECT_FALSE(body.contains(u'{')) << body.toStdString();
}

TEST(MailSettingsPassword, IsReadAsTheDatabasesIsFromAnOwnerOnlyFile)
{
    QTemporaryDir dir;
    // The line break at the end belongs to the file and not to the password, as the comparison
    // below requires.
    const QString pw = writeFile(dir.filePath(QStringLiteral("smtp.pw")), QStringLiteral("s3gredo\n"));
    // Set explicitly, because the rights of a newly written file depend on the umask of whoever
    // runs the tests.
    QFile::setPermissions(pw, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The password file is given by its bare name and lies beside the INI, not in the working
    // directory of the tests.
    const MailSettings s = settingsFrom(
        QStringLiteral("[mail]\nserver=smtp.empresa.com.br\nuser=compras\npassword_file=smtp.pw\n"), dir);
    EXPECT_EQ(s.password(), QStringLiteral("s3gredo"));
    // Mode 604: others may read. The settings object stays the same, so the refusal below shows
    // that the rights are checked at each call of password() and not once at loading.
    QFile::setPermissions(pw, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    try {
        (void)s.password();
        FAIL() << "a password others can read was used";
    } catch (const EUserError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("chmod 600"))) << e.text().toStdString();
    }
}

// The tls flag is the expected value for the encryption and for the login alike, since iniFor
// writes a user for the two TLS listeners and none for the plain one.
struct ListenerRow
{
    const char* label;
    Listener listener;
    bool tls;
};
class MailListeners : public MailTest, public ::testing::WithParamInterface<ListenerRow>
{};
// Follows one message from end to end: the envelope, the headers, the body, the attachment and
// last the log entry, which must agree with what the server saw.
TEST_P(MailListeners, DeliverTheRequestWithItsTextsAndItsPdf)
{
    const QString to = MailServer::address();
    const MailBatch::Summary summary =
        send(settings(GetParam().listener), {recipient(QStringLiteral("000042"), QStringLiteral("Distribuidora Sul"), to, 3)});
    ASSERT_EQ(summary.status(), 0) << summary.report().join(u'\n').toStdString();
    const std::vector<QJsonObject> got = MailServer::received(to);
    // Must stop the test when it fails, because the next line takes the first message.
    ASSERT_EQ(got.size(), 1u);
    const QJsonObject m = got[0];
    EXPECT_EQ(m[QStringLiteral("tls")].toBool(), GetParam().tls);
    EXPECT_EQ(m[QStringLiteral("authenticated")].toBool(), GetParam().tls);
    // The envelope carries the bare address, while the From header further down keeps the display
    // name.
    EXPECT_EQ(m[QStringLiteral("mail_from")].toString(), QStringLiteral("compras@empresa.com.br"));
    const QJsonObject headers = m[QStringLiteral("headers")].toObject();
    // The name is plain ASCII, so it stands in the header unencoded; the injection test covers
    // names that need encoding.
    EXPECT_EQ(headers[QStringLiteral("To")].toString(), QStringLiteral("Distribuidora Sul <%1>").arg(to));
    EXPECT_EQ(headers[QStringLiteral("From")].toString(), QStringLiteral("Compras Lumeris <compras@empresa.com.br>"));
    const QString subject = headers[QStringLiteral("Subject")].toString();
    EXPECT_TRUE(subject.contains(QStringLiteral("14/12/2026 a 20/12/2026"))) << subject.toStdString();
    EXPECT_TRUE(subject.contains(QStringLiteral("coleta de preços"))) << subject.toStdString();
    const QString body = m[QStringLiteral("body")].toString();
    EXPECT_TRUE(body.contains(QStringLiteral("Distribuidora Sul"))) << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("Maria Compradora"))) << body.toStdString();
    const QJsonArray attachments = m[QStringLiteral("attachments")].toArray();
    ASSERT_EQ(attachments.size(), 1);
    const QJsonObject pdf = attachments[0].toObject();
    EXPECT_EQ(pdf[QStringLiteral("type")].toString(), QStringLiteral("application/pdf"));
    EXPECT_EQ(pdf[QStringLiteral("filename")].toString(), QStringLiteral("000042-pedido.pdf"));
    const QString path = pdf[QStringLiteral("path")].toString();
    // Counted in the file the server saved, so a PDF cut short on the way does not pass on its
    // name and type alone.
    EXPECT_EQ(MailServer::pdfPages(path), 3);
    EXPECT_TRUE(MailServer::pdfText(path).contains(QStringLiteral("Pedido para Distribuidora Sul")));
    // The log holds the server's own reply and the message id it got.
    DeliveryLog logFile(log());
    const auto e = logFile.entry(kRequest, QStringLiteral("000042"));
    // Opening the log works because send has ended and its batch is gone. The entry may be absent,
    // so this check comes before it is dereferenced.
    ASSERT_TRUE(e);
    EXPECT_EQ(e->state, DeliveryLog::State::Sent);
    // 250 is SMTP's reply for a completed action; the log keeps the reply's text, not just a
    // success flag.
    EXPECT_TRUE(e->reply.startsWith(QStringLiteral("250"))) << e->reply.toStdString();
    // The same id in the log and in the header lets a delivery be traced from one to the other.
    EXPECT_EQ(e->messageId, headers[QStringLiteral("Message-ID")].toString());
}
INSTANTIATE_TEST_SUITE_P(Rows, MailListeners,
                         ::testing::Values(ListenerRow{"none", Listener::Plain, false},
                                           ListenerRow{"starttls", Listener::StartTls, true},
                                           ListenerRow{"tls", Listener::Tls, true}),
                         [](const auto& info) { return rowName(QString::fromUtf8(info.param.label), info.index); });

// A batch goes over one connection (the login and the TLS handshake once), and each attachment arrives
// as it was written, whatever its size against the pieces it is handed over in.
class MailOneConnection : public MailTest, public ::testing::WithParamInterface<ListenerRow>
{};
TEST_P(MailOneConnection, CarriesTheBatchAndEveryAttachmentArrivesByteForByte)
{
    std::vector<MailBatch::Recipient> all;
    std::vector<QByteArray> sentBytes;
    // In base64, 1 byte needs padding, 57 bytes fill exactly one line of 76 characters (57 / 3 *
    // 4), and 200000 bytes run over thousands of lines.
    for (const int size : {1, 57, 200000}) {
        QByteArray bytes(size, Qt::Uninitialized);
        // Gives values from 0 to 250, so the large file holds zero bytes, line breaks and bytes
        // above 127, which a transfer as text would damage. The size shifts the pattern: for 57 it
        // begins 57, 188, 68. The largest product is about 26 million and fits an int.
        for (int i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 131 + size) % 251);
        const QString code = QString::number(size);
        // Only creates the file and gives its path. The bytes are written separately because
        // writeFile encodes text as UTF-8, which would change them.
        const QString path = writeFile(m_dir.filePath(code + QStringLiteral(".pdf")), QString());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // Flushes the bytes to disk before the batch reads the file.
        f.close();
        all.push_back({code, QStringLiteral("F") + code, MailServer::address(), path, code + QStringLiteral(".pdf"), 1});
        // Kept in the same order as the recipients, so one index serves both lists in the checks
        // below.
        sentBytes.push_back(bytes);
    }
    const MailBatch::Summary summary = send(settings(GetParam().listener, {QStringLiteral("pace=6000")}), all);
    ASSERT_EQ(summary.status(), 0) << summary.report().join(u'\n').toStdString();
    QStringList peers;
    for (size_t i = 0; i < all.size(); ++i) {
        const std::vector<QJsonObject> got = MailServer::received(all[i].address);
        ASSERT_EQ(got.size(), 1u) << all[i].supplier.toStdString();
        // The client's end of the connection as the server recorded it; messages sent over one
        // connection share it.
        peers << got[0][QStringLiteral("peer")].toString();
        const QJsonArray attachments = got[0][QStringLiteral("attachments")].toArray();
        ASSERT_EQ(attachments.size(), 1);
        QFile arrived(attachments[0].toObject()[QStringLiteral("path")].toString());
        ASSERT_TRUE(arrived.open(QIODevice::ReadOnly));
        EXPECT_EQ(arrived.readAll(), sentBytes[i]) << all[i].supplier.toStdString() << " bytes";
    }
    // Without this check, three messages lacking the field would count as equal and pass for one
    // connection.
    EXPECT_FALSE(peers[0].isEmpty());
    EXPECT_EQ(peers.count(peers[0]), 3) << peers.join(u' ').toStdString();
}
INSTANTIATE_TEST_SUITE_P(Rows, MailOneConnection,
                         ::testing::Values(ListenerRow{"none", Listener::Plain, false},
                                           ListenerRow{"starttls", Listener::StartTls, true},
                                           ListenerRow{"tls", Listener::Tls, true}),
                         [](const auto& info) { return rowName(QString::fromUtf8(info.param.label), info.index); });

// Failures of the server that stop every message: nothing is sent, the batch says why, status 3.
struct UnreachableRow
{
    // The extra lines are separated by line breaks. Two of their values, WRONG and DEAD, are
    // markers the test replaces at run time, and the message is a fragment of the batch's failure
    // text.
    const char* label;
    Listener listener;
    const char* extra;
    const char* message;
};
class MailUnreachable : public MailTest, public ::testing::WithParamInterface<UnreachableRow>
{};
TEST_P(MailUnreachable, StopsTheBatchWithStatus3AndKeepsEveryMessageToSend)
{
    QStringList extra;
    // Splitting an empty text would still give one empty line, so nothing is added in that case.
    if (*GetParam().extra)
        extra << QString::fromUtf8(GetParam().extra).split(u'\n');
    // The file has to be made in this test's folder and be readable by its owner alone. With wider
    // rights the password would be refused before the server could refuse the login.
    if (extra.contains(QStringLiteral("password_file=WRONG"))) {
        extra.removeAll(QStringLiteral("password_file=WRONG"));
        const QString pw = writeFile(m_dir.filePath(QStringLiteral("wrong.pw")), QStringLiteral("errada"));
        QFile::setPermissions(pw, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        extra << QStringLiteral("password_file=") + pw;
    }
    // The port is chosen just before use, since which ports are free is known only at run time.
    if (extra.contains(QStringLiteral("port=DEAD"))) {
        extra.removeAll(QStringLiteral("port=DEAD"));
        extra << QStringLiteral("port=%1").arg(MailServer::deadPort());
    }
    const QString a = MailServer::address();
    const QString b = MailServer::address();
    // Two recipients, so that the checks cover a message after the one at which the failure
    // showed.
    const MailBatch::Summary summary = send(settings(GetParam().listener, extra),
                                            {recipient(QStringLiteral("1"), QStringLiteral("Um"), a),
                                             recipient(QStringLiteral("2"), QStringLiteral("Dois"), b)});
    EXPECT_EQ(summary.status(), 3);
    EXPECT_TRUE(summary.failure.contains(QString::fromUtf8(GetParam().message))) << summary.failure.toStdString();
    EXPECT_TRUE(MailServer::received(a).empty());
    EXPECT_TRUE(MailServer::received(b).empty());
    EXPECT_EQ(summary.count(MailBatch::Outcome::NotSent), 2);
    DeliveryLog logFile(log());
    // Entries left as ToSend, not Failed, are what a later run takes up again.
    for (const DeliveryLog::Entry& e : logFile.entries(kRequest))
        EXPECT_EQ(e.state, DeliveryLog::State::ToSend) << e.supplier.toStdString();
}
// An extra of "ca_file=" makes iniFor drop that line, so the server's certificate is checked
// without the test CA. Both TLS listeners have the row because one encrypts from the start and the
// other after STARTTLS.
INSTANTIATE_TEST_SUITE_P(
    Rows, MailUnreachable,
    ::testing::Values(UnreachableRow{"server down", Listener::Plain, "port=DEAD", "Couldn't connect"},
                      UnreachableRow{"login refused", Listener::Tls, "password_file=WRONG", "usuário ou a senha"},
                      UnreachableRow{"certificate not trusted", Listener::Tls, "ca_file=", "certificate"},
                      UnreachableRow{"starttls certificate not trusted", Listener::StartTls, "ca_file=",
                                     "certificate"}),
    [](const auto& info) { return rowName(QString::fromUtf8(info.param.label), info.index); });

TEST_F(MailTest, AServerDownFirstSendsEveryMessageOnceWhenItIsBack)
{
    const QString a = MailServer::address();
    const std::vector<MailBatch::Recipient> all{recipient(QStringLiteral("1"), QStringLiteral("Um"), a)};
    // The first run fails on a dead port, the second delivers, and the third finds the delivery in
    // the log and still ends with status 0. One message in the server's folder shows that neither
    // repeat nor failure added another.
    EXPECT_EQ(send(settings(Listener::Plain, {QStringLiteral("port=%1").arg(MailServer::deadPort())}), all).status(), 3);
    EXPECT_EQ(send(settings(), all).status(), 0);
    EXPECT_EQ(send(settings(), all).status(), 0);
    EXPECT_EQ(MailServer::received(a).size(), 1u);
}

TEST_F(MailTest, TemporaryFailuresAreTriedAgainAndPermanentOnesReportedPerSupplier)
{
    const QString good = MailServer::address();
    const QString temp = MailServer::address(QStringLiteral("temp2-"));
    const QString perm = MailServer::address(QStringLiteral("perm-"));
    const QString drop = MailServer::address(QStringLiteral("drop-"));
    // Six suppliers in one batch: three get their message (1, 2 and 4), one is refused for good,
    // one has no address and one has an unusable address. An address of blanks counts as missing,
    // not as invalid. The first failure must not stop the later ones, and the problems together
    // give status 1.
    const MailBatch::Summary summary =
        send(settings(), {recipient(QStringLiteral("1"), QStringLiteral("Bom"), good),
                          recipient(QStringLiteral("2"), QStringLiteral("Greylist"), temp),
                          recipient(QStringLiteral("3"), QStringLiteral("Recusa Ltda"), perm),
                          recipient(QStringLiteral("4"), QStringLiteral("Queda"), drop),
                          recipient(QStringLiteral("5"), QStringLiteral("Sem Email"), QStringLiteral("  ")),
                          recipient(QStringLiteral("6"), QStringLiteral("Email Ruim"), QStringLiteral("vendas arroba x"))});
    EXPECT_EQ(summary.status(), 1);
    EXPECT_EQ(MailServer::received(good).size(), 1u);
    EXPECT_EQ(MailServer::received(temp).size(), 1u);
    EXPECT_EQ(MailServer::received(drop).size(), 1u);
    EXPECT_TRUE(MailServer::received(perm).empty());
    EXPECT_EQ(summary.count(MailBatch::Outcome::Sent), 3);
    const QString report = summary.report().join(u'\n');
    EXPECT_TRUE(report.contains(QStringLiteral("Recusado pelo servidor: Recusa Ltda (3): 550"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Sem endereço de e-mail: Sem Email (5)"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Endereço de e-mail inválido: Email Ruim (6): 'vendas arroba x'")))
        << report.toStdString();
    DeliveryLog logFile(log());
    // Two temporary refusals and then success make 3 attempts; a dropped connection followed by
    // success makes 2.
    EXPECT_EQ(logFile.entry(kRequest, QStringLiteral("2"))->attempts, 3);
    EXPECT_EQ(logFile.entry(kRequest, QStringLiteral("4"))->attempts, 2);
    // A permanent refusal is stored as Failed along with the server's 550, so its reason outlives
    // the run.
    EXPECT_EQ(logFile.entry(kRequest, QStringLiteral("3"))->state, DeliveryLog::State::Failed);
    EXPECT_TRUE(logFile.entry(kRequest, QStringLiteral("3"))->reply.startsWith(QStringLiteral("550")));
}

TEST_F(MailTest, TemporaryFailuresPastTheRetriesAreReportedNotLost)
{
    // The temp2- address of the test above took 3 attempts, so temp5- needs 6 in all. With
    // retries=1 this run makes 2, and retries=3 gives the next run 4, the last of which succeeds.
    // Lowering either number would leave the message refused.
    const QString temp = MailServer::address(QStringLiteral("temp5-"));
    const MailBatch::Summary summary =
        send(settings(Listener::Plain, {QStringLiteral("retries=1")}), {recipient(QStringLiteral("7"), QStringLiteral("Lento"), temp)});
    EXPECT_EQ(summary.status(), 1);
    // Giving up has an outcome of its own, apart from Refused, because the last reply was
    // temporary (451).
    EXPECT_EQ(summary.count(MailBatch::Outcome::GaveUp), 1);
    EXPECT_TRUE(summary.report().join(u'\n').contains(QStringLiteral("Lento (7): 451")));
    // The next run tries it again.
    EXPECT_EQ(send(settings(Listener::Plain, {QStringLiteral("retries=3")}), {recipient(QStringLiteral("7"), QStringLiteral("Lento"), temp)}).status(), 0);
    // The attempts of both runs together end in a single accepted message.
    EXPECT_EQ(MailServer::received(temp).size(), 1u);
}

TEST_F(MailTest, NoHeaderCanBeInjectedThroughANameOrAnAddress)
{
    const QString to = MailServer::address();
    const QString other = MailServer::address();
    // The line break would end the header and turn the rest into a Bcc header of its own if the
    // name were written as it stands.
    const QString name = QStringLiteral("Açúcar & Cia \"Ltda\"\r\nBcc: %1").arg(other);
    // Has the form of an encoded word, which a mail reader would decode and show as other text
    // unless the sender encodes it once more.
    const QString literal = QStringLiteral("=?UTF-8?B?SW50cnVzbw==?= Comércio");
    const QString third = MailServer::address();
    // The subject takes the supplier's name as well, so the same name is tried in two headers. The
    // third recipient puts the line break in the address, where it would add an SMTP command.
    const MailBatch::Summary summary = send(
        settings(Listener::Plain, {QStringLiteral("subject=Pedido para {fornecedor}")}),
        {recipient(QStringLiteral("1"), name, to), recipient(QStringLiteral("2"), literal, third),
         recipient(QStringLiteral("3"), QStringLiteral("Injeção"), to + QStringLiteral("\r\nRCPT TO:<%1>").arg(other))});
    // Status 1 comes from the third recipient, whose address is refused; the other two messages
    // are delivered.
    EXPECT_EQ(summary.status(), 1);
    EXPECT_TRUE(MailServer::received(other).empty());
    const std::vector<QJsonObject> got = MailServer::received(to);
    ASSERT_EQ(got.size(), 1u);
    // The envelope decides who gets the message, so it is checked apart from the headers.
    EXPECT_EQ(got[0][QStringLiteral("rcpt_tos")].toArray().size(), 1);
    const QJsonObject headers = got[0][QStringLiteral("headers")].toObject();
    EXPECT_FALSE(headers.contains(QStringLiteral("Bcc")));
    // The line break has become a single space and "Bcc:" is plain text inside the name. The
    // decoded form is compared because a name with accents travels encoded.
    EXPECT_EQ(got[0][QStringLiteral("decoded_headers")].toObject()[QStringLiteral("To")].toString().toStdString(),
              QStringLiteral("Açúcar & Cia \"Ltda\" Bcc: %1 <%2>").arg(other, to).toStdString());
    EXPECT_EQ(headers[QStringLiteral("Subject")].toString(),
              QStringLiteral("Pedido para Açúcar & Cia \"Ltda\" Bcc: %1").arg(other));
    // Headers must travel in ASCII, so this looks at the raw lines, before any decoding could hide
    // an unencoded letter.
    for (const QJsonValue line : got[0][QStringLiteral("raw_headers")].toArray())
        for (const QChar c : line.toString())
            EXPECT_LT(c.unicode(), 128) << "unencoded header " << line.toString().toStdString();
    // Text that looks like an encoded word arrives as the text it is.
    const std::vector<QJsonObject> literalGot = MailServer::received(third);
    ASSERT_EQ(literalGot.size(), 1u);
    EXPECT_EQ(literalGot[0][QStringLiteral("headers")].toObject()[QStringLiteral("Subject")].toString(),
              QStringLiteral("Pedido para ") + literal);
    // The address with the line break is reported as bad for its own supplier and is not cut down
    // to its valid first part.
    EXPECT_EQ(summary.count(MailBatch::Outcome::BadAddress), 1);
}

TEST_F(MailTest, LongSubjectsAndNamesAreFoldedIntoShortLinesAndArriveWhole)
{
    // A subject past the 998 characters a header line may hold, and a name longer than a line.
    const QString to = MailServer::address();
    // item0 to item199 joined by spaces come to 1489 characters: 1290 of words and 199 spaces.
    QStringList words;
    for (int i = 0; i < 200; ++i)
        words << QStringLiteral("item%1").arg(i);
    // 70 characters; with the address in angle brackets the To value passes 100, so it has to be
    // folded too.
    const QString name = QStringLiteral("Distribuidora de Alimentos e Bebidas do Litoral Norte Paulista Ltda ME");
    const MailBatch::Summary summary =
        send(settings(Listener::Plain, {QStringLiteral("subject=Pedido %1 {fornecedor}").arg(words.join(u' '))}),
             {recipient(QStringLiteral("1"), name, to)});
    EXPECT_EQ(summary.status(), 0);
    const std::vector<QJsonObject> got = MailServer::received(to);
    ASSERT_EQ(got.size(), 1u);
    // Unfolded and decoded, the subject must equal the original exactly: a space lost or doubled
    // where a line was broken fails here.
    EXPECT_EQ(got[0][QStringLiteral("headers")].toObject()[QStringLiteral("Subject")].toString(),
              QStringLiteral("Pedido %1 %2").arg(words.join(u' '), name));
    EXPECT_TRUE(got[0][QStringLiteral("decoded_headers")].toObject()[QStringLiteral("To")].toString().contains(name));
    // Each line short: the header's name and at most 76 characters of its value.
    for (const QJsonValue header : got[0][QStringLiteral("raw_headers")].toArray()) {
        const QStringList lines = header.toString().split(u'\n');
        // The first line may also hold the header's name, the colon and a space: for Subject the
        // colon is at index 7, so the limit is 76 + 7 + 2 = 85. Trimming takes off the blank that
        // marks a continuation line.
        for (qsizetype i = 0; i < lines.size(); ++i)
            EXPECT_LE(lines[i].trimmed().size(), i == 0 ? 76 + header.toString().indexOf(u':') + 2 : 76)
                << lines[i].toStdString();
    }
}

TEST_F(MailTest, ASecondRunSendsOnlyWhatWasNotSentUnlessAskedToSendAgain)
{
    const QString a = MailServer::address();
    const QString b = MailServer::address();
    const QString c = MailServer::address(QStringLiteral("perm-"));
    // The same list goes to both runs. The third supplier is refused permanently each time, which
    // is why both end with status 1.
    const std::vector<MailBatch::Recipient> all{recipient(QStringLiteral("1"), QStringLiteral("Um"), a),
                                                recipient(QStringLiteral("2"), QStringLiteral("Dois"), b),
                                                recipient(QStringLiteral("3"), QStringLiteral("Três"), c)};
    EXPECT_EQ(send(settings(), all).status(), 1);
    const MailBatch::Summary second = send(settings(), all);
    EXPECT_EQ(second.status(), 1);
    EXPECT_EQ(second.count(MailBatch::Outcome::AlreadySent), 2);
    // A refusal does not settle a supplier: the second run tries the third one again and gets the
    // same answer.
    EXPECT_EQ(second.count(MailBatch::Outcome::Refused), 1);
    EXPECT_EQ(MailServer::received(a).size(), 1u);
    EXPECT_EQ(MailServer::received(b).size(), 1u);
    // The preview says the same before anything goes.
    MailBatch batch(settings(), kRequest, kTexts);
    // Results come in the order of the recipients, so they are read by index.
    const std::vector<MailBatch::Result> planned = batch.preview(all, false);
    EXPECT_EQ(planned[0].outcome, MailBatch::Outcome::AlreadySent);
    // In a preview, Sent means the message is due to go. This supplier was refused twice, yet is
    // still planned, since the server's answer is known only in a real run.
    EXPECT_EQ(planned[2].outcome, MailBatch::Outcome::Sent);
    // Another period is another request.
    MailBatch nextWeek(settings(), {kRequest.definition, kRequest.filters, QStringLiteral("21/12/2026 a 27/12/2026")},
                       kTexts);
    // Same supplier and same address as before, so only the new period can make this a fresh
    // delivery; the address then holds two messages.
    EXPECT_EQ(nextWeek.run({all[0]}, {}).count(MailBatch::Outcome::Sent), 1);
    EXPECT_EQ(MailServer::received(a).size(), 2u);
    // Sent again on request, as a new message.
    MailBatch::Options again;
    again.sendAgain = true;
    EXPECT_EQ(send(settings(), {all[1]}, again).count(MailBatch::Outcome::Sent), 1);
    const std::vector<QJsonObject> twice = MailServer::received(b);
    ASSERT_EQ(twice.size(), 2u);
    // Mail systems may treat a message with a known Message-ID as a copy and hide it, so sending
    // again needs a new id.
    EXPECT_NE(twice[0][QStringLiteral("headers")].toObject()[QStringLiteral("Message-ID")],
              twice[1][QStringLiteral("headers")].toObject()[QStringLiteral("Message-ID")]);
}

TEST_F(MailTest, ProgressNamesEachSupplierAndACancelStopsBetweenMessages)
{
    std::vector<MailBatch::Recipient> all;
    std::vector<QString> addresses;
    for (int i = 1; i <= 4; ++i) {
        addresses.push_back(MailServer::address());
        all.push_back(recipient(QString::number(i), QStringLiteral("Fornecedor %1").arg(i), addresses.back()));
    }
    // Has no address, so it is left out of the total: the progress says "de 4" although the list
    // has five suppliers.
    all.push_back(recipient(QStringLiteral("9"), QStringLiteral("Sem"), {}));
    QStringList shown;
    MailBatch::Options options;
    options.progress = [&](int n, int total, const QString& name) { shown << MailBatch::progressText(n, total, name); };
    // Turns true once the second supplier has been announced. That message still goes out, and the
    // batch stops before the third, which shows that a cancel does not break off a message under
    // way.
    options.cancelled = [&] { return shown.size() >= 2; };
    const MailBatch::Summary summary = send(settings(), all, options);
    EXPECT_TRUE(summary.cancelled);
    // A cancelled batch does not report full success, even though no message was refused.
    EXPECT_EQ(summary.status(), 1);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Enviando 1 de 4: Fornecedor 1"),
                                  QStringLiteral("Enviando 2 de 4: Fornecedor 2")}));
    EXPECT_EQ(MailServer::received(addresses[0]).size(), 1u);
    EXPECT_EQ(MailServer::received(addresses[1]).size(), 1u);
    EXPECT_TRUE(MailServer::received(addresses[2]).empty());
    // What was sent is recorded: the next run sends the other two only.
    const MailBatch::Summary rest = send(settings(), all);
    // Suppliers 3 and 4 are sent now, while 1 and 2 are known from the log, so all four addresses
    // end with exactly one message.
    EXPECT_EQ(rest.count(MailBatch::Outcome::Sent), 2);
    for (const QString& a : addresses)
        EXPECT_EQ(MailServer::received(a).size(), 1u) << a.toStdString();
}

TEST_F(MailTest, TheLogRefusesASecondRunAtTheSameTime)
{
    // Holds the log until the end of the test. Opening the same folder again must throw at
    // construction, before a second run could send anything.
    DeliveryLog first(log());
    try {
        DeliveryLog second(log());
        FAIL() << "two runs held the log";
    } catch (const EUserError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("Outro envio"))) << e.text().toStdString();
    }
}

TEST_F(MailTest, ThePaceSpacesTheMessages)
{
    // 120 a minute: 500 ms between messages at least, so three take a second or more.
    std::vector<MailBatch::Recipient> all;
    for (int i = 1; i <= 3; ++i)
        all.push_back(recipient(QString::number(i), QStringLiteral("F%1").arg(i), MailServer::address()));
    // Started after the PDFs are made, so their time cannot help to reach the limit.
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(send(settings(Listener::Plain, {QStringLiteral("pace=120")}), all).status(), 0);
    EXPECT_GE(clock.elapsed(), 1000);
}

// A run killed (SIGKILL) and run again: each supplier gets exactly one message.
class MailKilled : public MailTest
{
protected:
    // Writes the five fields in the order the child program reads them. The child skips lines that
    // do not have exactly five, which covers the empty one after the last line break; a tab or
    // line break inside a name would lose that recipient. The page count is not passed on.
    QString list(const std::vector<MailBatch::Recipient>& all)
    {
        QString text;
        for (const MailBatch::Recipient& r : all)
            text += QStringList{r.supplier, r.name, r.address, r.pdf, r.attachmentName}.join(u'\t') + u'\n';
        return writeFile(m_dir.filePath(QStringLiteral("list.tsv")), text);
    }
    // Uses the fixture's log folder, so a killed child and the one started after it share a
    // delivery log.
    QString ini(const QStringList& extra = {})
    {
        return writeFile(m_dir.filePath(QStringLiteral("child.ini")), MailServer::iniFor(Listener::Plain, log(), extra));
    }
    // Runs the batch to its end in a process of its own and returns its exit status, or -1 if it
    // crashed, which no status of the batch equals. Both output streams go to out, so a failed
    // check can show the report or the error.
    int runChild(const QString& iniFile, const QString& listFile, QString* out = nullptr)
    {
        QProcess p;
        p.start(QStringLiteral(MAIL_BATCH_CHILD), {iniFile, listFile});
        p.waitForFinished(120000);
        if (out)
            *out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
};

TEST_F(MailKilled, WhileTheServerHoldsAWholeMessageItIsNotSentAgain)
{
    // At the kill the three suppliers stand in three states: the first confirmed, the second
    // received by the server but not confirmed, the third not started.
    std::vector<MailBatch::Recipient> all{recipient(QStringLiteral("1"), QStringLiteral("Antes"), MailServer::address()),
                                          recipient(QStringLiteral("2"), QStringLiteral("Segura"), MailServer::address(QStringLiteral("hold-"))),
                                          recipient(QStringLiteral("3"), QStringLiteral("Depois"), MailServer::address())};
    const QString iniFile = ini();
    const QString listFile = list(all);
    QProcess child;
    child.start(QStringLiteral(MAIL_BATCH_CHILD), {iniFile, listFile});
    ASSERT_TRUE(child.waitForStarted());
    // The hold file marks the moment to strike: the server has the whole message and the child has
    // no reply yet. SIGKILL cannot be caught, so the child gets no chance to tidy up its log.
    ASSERT_TRUE(MailServer::waitHeld(all[1].address, 60));
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    // The child must be gone before the next run, which would be refused while another process has
    // the log.
    child.waitForFinished();
    MailServer::release(all[1].address);
    // Waits up to about 4 seconds for the released message to show up in the folder, so it is
    // already delivered when the second run decides about it.
    for (int i = 0; i < 200 && MailServer::received(all[1].address).empty(); ++i)
        QThread::msleep(20);
    QString out;
    EXPECT_EQ(runChild(iniFile, listFile, &out), 0) << out.toStdString();
    // The log cannot tell whether the second message arrived, so the run does not send it again
    // and says in its report that the server's confirmation is missing. The status is still 0.
    EXPECT_TRUE(out.contains(QStringLiteral("sem confirmação do servidor"))) << out.toStdString();
    for (const MailBatch::Recipient& r : all)
        EXPECT_EQ(MailServer::received(r.address).size(), 1u) << r.name.toStdString();
}

TEST_F(MailKilled, AtAnyPointAndRunAgainSendsEachMessageExactlyOnce)
{
    // Killed after the k-th message arrived, for several k: before, during or after a send.
    for (const int k : {1, 4, 7}) {
        // The codes carry k, as in 4-1, because all rounds share one log and one request: with
        // plain numbers the second round would find its suppliers already sent.
        std::vector<MailBatch::Recipient> all;
        for (int i = 1; i <= 10; ++i)
            all.push_back(recipient(QStringLiteral("%1-%2").arg(k).arg(i), QStringLiteral("F%1").arg(i), MailServer::address()));
        const QString iniFile = ini({QStringLiteral("pace=300")}); // 200 ms a message: room to see the k-th arrive
        const QString listFile = list(all);
        QProcess child;
        child.start(QStringLiteral(MAIL_BATCH_CHILD), {iniFile, listFile});
        ASSERT_TRUE(child.waitForStarted());
        // Messages go in list order, so the k-th has index k - 1. Looking every 5 ms against a
        // pace of 200 ms lets the kill fall close after that message arrives; the loop gives up
        // after 1000 looks.
        for (int i = 0; i < 1000 && MailServer::received(all[static_cast<size_t>(k - 1)].address).empty(); ++i)
            QThread::msleep(5);
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        child.waitForFinished();
        // Counted after the child is gone and before the second run, so it is the work of the
        // killed run alone.
        int before = 0;
        for (const MailBatch::Recipient& r : all)
            before += static_cast<int>(MailServer::received(r.address).size());
        EXPECT_GE(before, k);
        // All 10 delivered would mean the kill came too late and the second run had nothing left
        // to prove.
        EXPECT_LT(before, 10) << "the batch ended before it was killed";
        QString out;
        EXPECT_EQ(runChild(iniFile, listFile, &out), 0) << out.toStdString();
        // Exactly one message for each supplier rules out both a loss and a repeat, wherever the
        // kill fell.
        for (const MailBatch::Recipient& r : all)
            EXPECT_EQ(MailServer::received(r.address).size(), 1u) << "k=" << k << " " << r.supplier.toStdString();
    }
}

} // namespace
