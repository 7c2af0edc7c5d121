#pragma once
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <vector>

// The SMTP server scripts/test starts (tests/mail/smtp_server.py), as the tests see it: where it listens,
// its login, and the messages it accepted, read back from its folder.
namespace MailServer {
enum class Listener { Plain, StartTls, Tls };
// Why the server cannot be used (its variables are not set); empty when it can.
QString missing();
int port(Listener listener);
QString caFile();
QString user();
QString passwordFile();
// A recipient address of its own for a test: "<fault>x<unique>@fornecedor.com.br" (fault: "", "temp2-",
// "perm-", "drop-", "hold-").
QString address(const QString& fault = {});
// The messages accepted so far whose envelope names the address.
std::vector<QJsonObject> received(const QString& address);
// Waits up to the seconds for the server's "hold" of the address (the whole message came and is held).
bool waitHeld(const QString& address, int seconds);
// Lets a held message go on.
void release(const QString& address);
// A free TCP port on 127.0.0.1 where nothing listens.
int deadPort();
// The text of an attachment (pdftotext) and its page count (qpdf).
QString pdfText(const QString& path);
int pdfPages(const QString& path);
// An INI [mail] section for the listener, logged in when it needs it; extra lines are appended.
QString iniFor(Listener listener, const QString& logFolder, const QStringList& extra = {});
} // namespace MailServer
