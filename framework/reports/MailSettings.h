#pragma once
#include "FrameworkExport.h"

#include <QString>

class QSettings;

// How requests go out by e-mail: the INI section [mail].
//
//   server, port         the company's SMTP server (port: 25, 587 with starttls, 465 with tls)
//   security             none | starttls | tls; the server's certificate is checked unless
//   check_certificate    is false; ca_file adds the authority that signed it
//   user, password_file  the login; the password comes from a file only its owner can read
//   from, reply_to       the sender's address ("Nome <endereço>" or the address alone)
//   subject, body        templates: {periodo} {filial} {comprador} {fornecedor} {codigo}
//   pace                 messages per minute at most
//   retries, retry_seconds  temporary failures: tries after the first, the first wait (doubled each time)
//   log_folder           where the delivery log is kept (default: the user's state folder)
struct FRAMEWORK_EXPORT MailSettings
{
    enum class Security { None, StartTls, Tls };
    QString server;
    int port = 0; // 0: the security's own port
    Security security = Security::StartTls;
    bool checkCertificate = true;
    QString caFile;
    QString user;
    QString passwordFile;
    QString from;
    QString replyTo;
    QString subject;
    QString body;
    int pace = 30;
    int retries = 3;
    int retrySeconds = 30;
    int timeoutSeconds = 60;
    QString logFolder;
    QString buyer; // who signs the body: [mail] buyer, else the sender's name

    // Reads [mail]; relative paths are relative to the INI's folder. A value out of its range, a password
    // in the file itself, or a login over a connection without TLS throws EUserError.
    static MailSettings fromSettings(QSettings& ini);
    // Whether [mail] names a server at all.
    bool configured() const { return !server.isEmpty(); }
    // The password, read from password_file (empty without a user).
    QString password() const;
    int effectivePort() const;
    // smtp://server:port or smtps://server:port.
    QString url() const;

    static QString defaultSubject();
    static QString defaultBody();
    static QString defaultLogFolder();
};
