#pragma once
#include "FrameworkExport.h"
#include "reports/MailSettings.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

// One message as it goes: the recipient, the texts and the PDF attached.
struct MailMessage
{
    QString toName;
    QString toAddress; // MailAddress::valid
    QString subject;
    QString body;
    QString attachmentPath;
    QString attachmentName; // ASCII, safe as a file name
    QByteArray messageId;   // "<...@...>", the same on every try of the message
};

// Sends messages through the configured SMTP server with libcurl (its SMTP and MIME code: none of the
// protocol is written here). One connection is kept for the messages that follow.
class FRAMEWORK_EXPORT MailSender
{
public:
    struct Result
    {
        enum class Kind {
            Sent,        // the server accepted the message
            Temporary,   // a 4xx reply or a dropped connection: worth another try later
            Permanent,   // a 5xx reply: this message will not go as it is
            Unreachable, // no server, refused login, a TLS failure: no message can go
        };
        Kind kind = Kind::Unreachable;
        int code = 0;  // the server's last reply code (0 when none came)
        QString reply; // the server's last reply line, or what failed
    };

    // Reads the password; throws EUserError when it cannot.
    explicit MailSender(const MailSettings& settings);
    ~MailSender();
    MailSender(const MailSender&) = delete;
    MailSender& operator=(const MailSender&) = delete;

    // Sends one message. handed() runs once the whole attachment went to the library: from then on
    // the server may hold the complete message, whatever the process does next.
    Result send(const MailMessage& message, const std::function<void()>& handed = {});

    // The sender's address of the settings' `from` (for Message-ID domains and the envelope).
    QString fromAddress() const { return m_fromAddress; }

private:
    struct Curl;
    MailSettings m_settings;
    QString m_password;
    QString m_fromName;
    QString m_fromAddress;
    QString m_replyName;
    QString m_replyAddress;
    std::unique_ptr<Curl> m_curl;
};
