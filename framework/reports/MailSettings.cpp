/*
 * Turns the INI section [mail] into a checked MailSettings and derives the port, the URL and the
 * password from it. fromSettings() reads the texts first, then the numbers and flags through
 * helpers that throw EUserError, and closes the group before it checks the values against one
 * another. Relative paths are settled last, against the INI's folder. The password file is left
 * alone until password() is called, so settings load without the secret being read.
 */
#include "MailSettings.h"
#include "core/Errors.h"
#include "core/SecretFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <QSettings>

namespace {

// An empty value stays empty, so callers can still tell "not set" from a path. With the INI at
// /etc/app/x.ini, "ca.pem" becomes /etc/app/ca.pem, whatever the working directory is.
QString resolved(const QSettings& ini, const QString& value)
{
    if (value.isEmpty() || QFileInfo(value).isAbsolute())
        return value;
    return QFileInfo(ini.fileName()).absoluteDir().absoluteFilePath(value);
}

// The fallback is returned without the range check. The port relies on this: its range starts at 1
// but its fallback is 0, so 0 means "not given" and cannot be typed in.
int number(QSettings& ini, const char* key, int fallback, int low, int high)
{
    const QString text = ini.value(QLatin1String(key)).toString().trimmed();
    if (text.isEmpty())
        return fallback;
    bool ok = false;
    // Text such as "30s" or a number too big for an int clears ok, and ends in the same error as a
    // value out of range.
    const int n = text.toInt(&ok);
    if (!ok || n < low || n > high)
        throw EUserError(QStringLiteral("O valor '%1=%2' em [mail] deve ser um número inteiro de %3 a %4.")
                             .arg(QLatin1String(key), text)
                             .arg(low)
                             .arg(high));
    return n;
}

// An unknown word throws instead of counting as false, so a typing slip in check_certificate
// cannot turn the check off.
bool yes(QSettings& ini, const char* key, bool fallback)
{
    const QString text = ini.value(QLatin1String(key)).toString().trimmed().toLower();
    if (text.isEmpty())
        return fallback;
    if (text == u"true" || text == u"1" || text == u"sim" || text == u"yes")
        return true;
    if (text == u"false" || text == u"0" || text == u"não" || text == u"nao" || text == u"no")
        return false;
    throw EUserError(QStringLiteral("O valor '%1=%2' em [mail] deve ser true ou false.").arg(QLatin1String(key), text));
}

// A host name, four decimal numbers, or an IPv6 address: nothing a resolver would read otherwise ("010.0.0.25"
// is 8.0.0.25 to it, "10.25" is 10.0.0.25).
bool hostOrAddress(const QString& server)
{
    // Neither a host name nor an IPv4 address has a colon, so one settles the case. The pattern
    // refuses brackets and zone names; QUrl's strict parser then judges whether the groups form an
    // address.
    if (server.contains(u':')) {
        static const QRegularExpression ipv6(QStringLiteral("^[0-9A-Fa-f:.]+$"));
        return ipv6.match(server).hasMatch() &&
               QUrl(QStringLiteral("smtp://[%1]").arg(server), QUrl::StrictMode).isValid();
    }
    static const QRegularExpression ipv4(QStringLiteral("^[0-9.]+$"));
    static const QRegularExpression octet(QStringLiteral("^(0|[1-9][0-9]{0,2})$"));
    // Text of digits and dots is decided here and never reaches the name rule below, which would
    // take "10.25" as two labels.
    if (ipv4.match(server).hasMatch()) {
        const QStringList parts = server.split(u'.');
        if (parts.size() != 4)
            return false;
        for (const QString& p : parts)
            if (!octet.match(p).hasMatch() || p.toInt() > 255)
                return false;
        return true;
    }
    // Labels have 1 to 63 characters: one, up to 61 more, and a last one, with hyphens allowed
    // only inside. An empty text or a trailing dot does not match.
    static const QRegularExpression name(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    return server.size() <= 253 && name.match(server).hasMatch();
}

} // namespace

QString MailSettings::defaultSubject()
{
    return QStringLiteral("Pedido de coleta de preços — {periodo} — filial {filial}");
}

QString MailSettings::defaultBody()
{
    return QStringLiteral("Prezado(a) {fornecedor},\n\n"
                          "Segue em anexo o nosso pedido de coleta de preços para o período de {periodo}, "
                          "da filial {filial}. Pedimos a gentileza de responder com os preços dos itens "
                          "listados.\n\n"
                          "Atenciosamente,\n{comprador}\n");
}

QString MailSettings::defaultLogFolder()
{
    // A relative XDG_STATE_HOME is ignored like a missing one, or the log would move with the
    // working directory.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/SupApp/envios");
}

MailSettings MailSettings::fromSettings(QSettings& ini)
{
    MailSettings m;
    ini.beginGroup(QStringLiteral("mail"));
    // Only noted here: the error is thrown after endGroup(), so that the caller's QSettings is not
    // left inside [mail].
    const bool clearPassword = ini.contains(QStringLiteral("password"));
    m.server = ini.value(QStringLiteral("server")).toString().trimmed();
    const QString security = ini.value(QStringLiteral("security"), QStringLiteral("starttls")).toString().trimmed().toLower();
    m.caFile = ini.value(QStringLiteral("ca_file")).toString().trimmed();
    m.user = ini.value(QStringLiteral("user")).toString();
    m.passwordFile = ini.value(QStringLiteral("password_file")).toString().trimmed();
    m.from = ini.value(QStringLiteral("from")).toString().trimmed();
    m.replyTo = ini.value(QStringLiteral("reply_to")).toString().trimmed();
    // The default stands in for a missing key only; "subject=" with nothing after it gives an
    // empty subject. The body works the same way.
    m.subject = ini.value(QStringLiteral("subject"), defaultSubject()).toString();
    m.body = ini.value(QStringLiteral("body"), defaultBody()).toString().replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    m.buyer = ini.value(QStringLiteral("buyer")).toString().trimmed();
    m.logFolder = ini.value(QStringLiteral("log_folder")).toString().trimmed();
    // The helpers throw, and the group belongs to the caller's object: without endGroup() here,
    // its later reads would look for their keys under [mail].
    try {
        m.port = number(ini, "port", 0, 1, 65535);
        m.pace = number(ini, "pace", 30, 1, 6000);
        m.retries = number(ini, "retries", 3, 0, 20);
        m.retrySeconds = number(ini, "retry_seconds", 30, 0, 3600);
        m.timeoutSeconds = number(ini, "timeout", 60, 1, 3600);
        m.checkCertificate = yes(ini, "check_certificate", true);
    } catch (...) {
        ini.endGroup();
        throw;
    }
    ini.endGroup();
    if (clearPassword)
        throw EUserError(QStringLiteral("A senha do servidor de e-mail não pode ficar no arquivo de configuração. "
                                        "Use password_file em [mail]: um arquivo legível só pelo dono."));
    if (security == u"none")
        m.security = Security::None;
    else if (security == u"starttls")
        m.security = Security::StartTls;
    else if (security == u"tls")
        m.security = Security::Tls;
    else
        throw EUserError(QStringLiteral("O valor 'security=%1' em [mail] deve ser none, starttls ou tls.").arg(security));
    // A login over a connection anyone on the way can read would give the password away.
    if (m.security == Security::None && !m.user.isEmpty())
        throw EUserError(QStringLiteral("O servidor de e-mail pede usuário e senha, mas 'security=none' os mandaria "
                                        "sem criptografia. Use security=starttls ou tls em [mail]."));
    // Without a server the check is skipped, because an empty text fails the host rules though it
    // only means that mail is not set up.
    if (m.configured() && !hostOrAddress(m.server))
        throw EUserError(QStringLiteral("O servidor de e-mail 'server=%1' em [mail] não é um nome nem um "
                                        "endereço IP.")
                             .arg(m.server));
    m.caFile = resolved(ini, m.caFile);
    m.passwordFile = resolved(ini, m.passwordFile);
    m.logFolder = m.logFolder.isEmpty() ? defaultLogFolder() : resolved(ini, m.logFolder);
    return m;
}

QString MailSettings::password() const
{
    // No user means no login, so password_file is not even opened. A user without a file is an
    // error raised here, not while the settings load.
    if (user.isEmpty())
        return {};
    if (passwordFile.isEmpty())
        throw EUserError(QStringLiteral("O usuário '%1' do servidor de e-mail não tem senha: indique password_file "
                                        "em [mail].")
                             .arg(user));
    return SecretFile::read(passwordFile, QStringLiteral("do servidor de e-mail %1").arg(server));
}

int MailSettings::effectivePort() const
{
    // With no port given the security picks one: 465 for Tls, 587 for StartTls, 25 for None.
    if (port)
        return port;
    return security == Security::Tls ? 465 : security == Security::StartTls ? 587 : 25;
}

QString MailSettings::url() const
{
    const QString host = server.contains(u':') ? QStringLiteral("[%1]").arg(server) : server;
    return QStringLiteral("%1://%2:%3")
        .arg(security == Security::Tls ? QStringLiteral("smtps") : QStringLiteral("smtp"), host)
        .arg(effectivePort());
}
