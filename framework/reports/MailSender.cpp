/*
 * Sends one message with a PDF attached over SMTP through libcurl, and sorts the end of the
 * transfer into Sent, Permanent, Temporary or Unreachable, so that a caller knows whether to try
 * again. The constructor checks the configured addresses, fetches the password and opens a handle
 * that each send() uses again. send() builds the headers and the two parts, sets the options and
 * runs the transfer, during which libcurl calls back for the attachment's bytes and with the
 * server's replies. What those callbacks work on are locals of send(), so they must live until the
 * transfer returns.
 */
#include "MailSender.h"
#include "core/Errors.h"
#include "reports/MailAddress.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <curl/curl.h>
#include <mutex>

namespace {

void globalInit()
{
    // libcurl's global set-up belongs once per process; call_once also holds other threads back
    // until it is done.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct SlistDeleter
{
    // Frees every node of the list, not just the first.
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

struct MimeDeleter
{
    // Frees the parts along with the tree, so the part pointers taken from it are never freed on
    // their own.
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};
using Mime = std::unique_ptr<curl_mime, MimeDeleter>;

void append(Slist& list, const QByteArray& line)
{
    // libcurl copies the line, so a temporary will do. On failure it returns null and leaves the
    // old list alone, still owned here when the exception leaves.
    curl_slist* next = curl_slist_append(list.get(), line.constData());
    if (!next)
        throw EUserError(QStringLiteral("Sem memória para montar a mensagem."));
    (void)list.release();
    // The result is normally the same head as before, so the old pointer had to be released first:
    // reset() would otherwise free the list it is about to keep.
    list.reset(next);
}

// The attachment, base64 already, handed to the library in as large pieces as it asks for (its own
// encoder would take it from the file a few hundred bytes per send). Its end is the moment the message is
// complete: only the end-of-data follows it.
struct Attachment
{
    QByteArray encoded;
    std::function<void()> handed;
    qsizetype offset = 0;
    // Keeps handed from being told twice when libcurl reads again after the end or after going
    // back.
    bool ended = false;
};

QByteArray base64Lines(const QByteArray& data)
{
    const QByteArray flat = data.toBase64();
    constexpr qsizetype kLine = 76; // the longest line base64 may have in a message
    QByteArray out;
    // Room for a line break after each line, the short last one included: 100 bytes give 136
    // characters, two lines of 76 and 60, and 140 bytes with their breaks.
    out.reserve(flat.size() + (flat.size() / kLine + 1) * 2);
    for (qsizetype i = 0; i < flat.size(); i += kLine)
        out.append(flat.mid(i, kLine)).append("\r\n");
    return out;
}

size_t readAttachment(char* buffer, size_t size, size_t items, void* arg)
{
    auto* a = static_cast<Attachment*>(arg);
    // The last few bytes in a read of their own: the library sends what a read gave before it reads again,
    // so "handed" is told once the rest is on its way, not while the whole message still waits.
    constexpr qsizetype kTail = 64;
    const qsizetype left = a->encoded.size() - a->offset;
    // With 200 bytes left and a large buffer, this read is cut to 136 and the next one gives the
    // final 64. Once no more than 64 are left, nothing is held back.
    qsizetype n = std::min(static_cast<qsizetype>(size * items), left);
    if (left > kTail && n > left - kTail)
        n = left - kTail;
    std::memcpy(buffer, a->encoded.constData() + a->offset, static_cast<size_t>(n));
    a->offset += n;
    // Reached within the transfer, before the server's final reply, so it means handed over and
    // not accepted. The callback runs on the thread that called send().
    if (a->offset >= a->encoded.size() && !a->ended) {
        a->ended = true;
        if (a->handed)
            a->handed();
    }
    return static_cast<size_t>(n);
}

int seekAttachment(void* arg, curl_off_t offset, int origin)
{
    auto* a = static_cast<Attachment*>(arg);
    // Lets libcurl go back to resend the part. Only positions counted from the start are taken;
    // the very end is allowed and makes the next read return 0.
    if (origin != SEEK_SET || offset < 0 || offset > a->encoded.size())
        return CURL_SEEKFUNC_FAIL;
    a->offset = static_cast<qsizetype>(offset);
    return CURL_SEEKFUNC_OK;
}

// What the server said, line by line (the lines the library sends are not kept: one holds the login).
int keepReplies(CURL*, curl_infotype type, char* data, size_t size, void* arg)
{
    if (type == CURLINFO_HEADER_IN) {
        // The data has no closing zero, so its length must come from size; trimming takes off the
        // line break.
        const QString line = QString::fromUtf8(data, static_cast<qsizetype>(size)).trimmed();
        if (!line.isEmpty())
            static_cast<QStringList*>(arg)->append(line);
    }
    return 0;
}

// The reply that decided: the last line of the code the library reports (not the "221 Bye" of its QUIT).
QString decisive(const QStringList& lines, long code)
{
    // Searched from the end: for code 550 and the lines "250 OK", "550 unknown user", "221 Bye",
    // the second is returned. Without a code, or without a match, the last line is used, and no
    // lines at all give an empty text.
    const QString prefix = QString::number(code);
    for (qsizetype i = lines.size() - 1; i >= 0; --i)
        if (code > 0 && lines[i].startsWith(prefix))
            return lines[i];
    return lines.isEmpty() ? QString() : lines.last();
}

} // namespace

// Owns the handle for the sender's lifetime. Being a finished member, it is also cleaned up when
// the constructor throws later on.
struct MailSender::Curl
{
    CURL* handle = nullptr;
    ~Curl()
    {
        if (handle)
            curl_easy_cleanup(handle);
    }
};

MailSender::MailSender(const MailSettings& settings) : m_settings(settings), m_curl(std::make_unique<Curl>())
{
    if (!MailAddress::parse(settings.from, &m_fromName, &m_fromAddress))
        throw EUserError(QStringLiteral("O remetente 'from=%1' em [mail] não é um endereço de e-mail válido.")
                             .arg(settings.from));
    // Optional: left empty, the reply address stays empty and send() writes no Reply-To header.
    if (!settings.replyTo.isEmpty() && !MailAddress::parse(settings.replyTo, &m_replyName, &m_replyAddress))
        throw EUserError(QStringLiteral("O endereço de resposta 'reply_to=%1' em [mail] não é um endereço de e-mail "
                                        "válido.")
                             .arg(settings.replyTo));
    m_password = settings.password();
    // Has to come before the first handle is created.
    globalInit();
    m_curl->handle = curl_easy_init();
    if (!m_curl->handle)
        throw EUserError(QStringLiteral("Não foi possível iniciar o envio de e-mail (libcurl)."));
}

MailSender::~MailSender()
{
    m_password.fill(u'\0');
}

MailSender::Result MailSender::send(const MailMessage& message, const std::function<void()>& handed)
{
    CURL* curl = m_curl->handle;
    // Clears the options of the previous message, some of which point at locals that are gone, but
    // keeps the open connection, so the next message can use it again.
    curl_easy_reset(curl);
    Result result;
    // Permanent, because another try would meet the same address. It is tested before anything is
    // built, as mailbox() requires a valid one.
    if (!MailAddress::valid(message.toAddress)) {
        result.kind = Result::Kind::Permanent;
        result.reply = QStringLiteral("endereço de e-mail inválido: %1").arg(message.toAddress);
        return result;
    }
    const QByteArray url = m_settings.url().toUtf8();
    const QByteArray from = '<' + m_fromAddress.toLatin1() + '>';
    const QByteArray user = m_settings.user.toUtf8();
    QByteArray password = m_password.toUtf8();
    const QByteArray caFile = QFile::encodeName(m_settings.caFile);
    Slist recipients;
    append(recipients, '<' + message.toAddress.toLatin1() + '>');
    Slist headers;
    append(headers, "From: " + MailAddress::mailbox(m_fromName, m_fromAddress));
    append(headers, "To: " + MailAddress::mailbox(message.toName, message.toAddress));
    if (!m_replyAddress.isEmpty())
        append(headers, "Reply-To: " + MailAddress::mailbox(m_replyName, m_replyAddress));
    append(headers, "Subject: " + MailAddress::encodeText(message.subject));
    // This format uses English day and month names whatever the user's locale, as a mail header
    // needs.
    append(headers, "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1());
    append(headers, "Message-ID: " + message.messageId);

    Mime mime(curl_mime_init(curl));
    curl_mimepart* text = curl_mime_addpart(mime.get());
    QByteArray body = message.body.toUtf8();
    // Both kinds of line break become a bare "\n" first, so an existing "\r\n" does not turn into
    // "\r\r\n".
    body.replace("\r\n", "\n").replace('\n', "\r\n");
    curl_mime_data(text, body.constData(), static_cast<size_t>(body.size()));
    curl_mime_type(text, "text/plain; charset=UTF-8");
    // Keeps accented text within ASCII and its lines short, whatever the server can carry.
    curl_mime_encoder(text, "quoted-printable");

    Attachment attachment;
    attachment.handed = handed;
    {
        QFile file(message.attachmentPath);
        if (!file.open(QIODevice::ReadOnly)) {
            // The server has not been contacted yet; an unreadable file settles this message only
            // and says nothing about the others.
            result.kind = Result::Kind::Permanent;
            result.reply = QStringLiteral("o arquivo '%1' não pôde ser lido").arg(message.attachmentPath);
            return result;
        }
        attachment.encoded = base64Lines(file.readAll());
    }
    curl_mimepart* pdf = curl_mime_addpart(mime.get());
    // The size is that of the encoded text, since that is what the callback delivers. No free
    // function is given, because the attachment belongs to this method.
    curl_mime_data_cb(pdf, static_cast<curl_off_t>(attachment.encoded.size()), readAttachment, seekAttachment, nullptr,
                      &attachment);
    curl_mime_type(pdf, "application/pdf");
    Slist encoding;
    append(encoding, "Content-Transfer-Encoding: base64");
    // The bytes are base64 already, so the header is written by hand; setting an encoder would
    // encode them twice. The 1 passes the list to libcurl, hence release().
    curl_mime_headers(pdf, encoding.release(), 1);
    curl_mime_filename(pdf, message.attachmentName.toLatin1().constData());

    QStringList replies;
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    // libcurl copies the strings it is given, but not this list, the headers or the parts: their
    // owners must stay alive through the transfer.
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime.get());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(m_settings.timeoutSeconds));
    // The limit for the whole transfer, connecting included: 30 s to connect allows 150 s in all.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(m_settings.timeoutSeconds) * 5);
    // Keeps libcurl from using signals for its timeouts, which would not suit a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Needed for the replies: libcurl calls the debug function only in verbose mode.
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, keepReplies);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &replies);
    // ALL makes encryption a condition: if the server does not offer it, the transfer fails rather
    // than going on in plain text.
    if (m_settings.security == MailSettings::Security::StartTls)
        curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    // Left alone, both checks are on, the default that the reset above restored.
    if (!m_settings.checkCertificate) {
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    }
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    if (!user.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    const CURLcode code = curl_easy_perform(curl);
    password.fill('\0');
    long response = 0;
    // The last reply code of the server, or 0 when none came.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response);
    result.code = static_cast<int>(response);
    const QString reply = decisive(replies, response);
    result.reply = reply;
    if (code == CURLE_OK) {
        result.kind = Result::Kind::Sent;
        return result;
    }
    const QString why = QString::fromUtf8(curl_easy_strerror(code));
    switch (code) {
    // Name lookup, connection, encryption and login fail alike for every message, so these count
    // against the server and not the recipient.
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_LOGIN_DENIED:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
        result.kind = Result::Kind::Unreachable;
        // Apart from a refused login, libcurl's own description tells more than the last line the
        // server happened to send.
        result.reply = reply.isEmpty() || code != CURLE_LOGIN_DENIED ? why : reply;
        if (code == CURLE_LOGIN_DENIED)
            result.reply = QStringLiteral("o servidor recusou o usuário ou a senha (%1)").arg(reply);
        return result;
    default:
        break;
    }
    // 550 is final for this message, 450 may pass later. A login refused with 535 has already
    // returned as Unreachable above.
    if (response >= 500 && response < 600)
        result.kind = Result::Kind::Permanent;
    else if (response >= 400 && response < 500)
        result.kind = Result::Kind::Temporary;
    else if (response == 0 && code == CURLE_OPERATION_TIMEDOUT)
        result.kind = Result::Kind::Unreachable; // nothing came back at all
    else
        result.kind = Result::Kind::Temporary; // the connection dropped under the message
    // The last code may be a good one, such as 250 or 354, when the connection breaks; its text
    // would mislead, so the reason for the break replaces it.
    if (result.kind == Result::Kind::Temporary && !(response >= 400 && response < 500))
        result.reply = QStringLiteral("a conexão caiu durante o envio (%1)").arg(why);
    // A timeout without a single reply gets here with no text, and the caller needs a reason to
    // show.
    if (result.reply.isEmpty())
        result.reply = why;
    return result;
}
