#pragma once
#include "FrameworkExport.h"

#include <QByteArray>
#include <QString>

// An e-mail address and the display name that goes with it, checked before anything is sent: what
// reaches a header or an SMTP command can never carry a line break or a second address.
namespace MailAddress {
// Whether the text is one plain address (local@domain, ASCII, no spaces, quotes, angle brackets or
// commas; a domain of letters, digits and hyphens with a dot).
FRAMEWORK_EXPORT bool valid(const QString& address);
// "Nome <endereço>" or the address alone, split; false when the address in it is not valid.
FRAMEWORK_EXPORT bool parse(const QString& text, QString* name, QString* address);
// A header's text, control characters taken out: ASCII as it is, anything else (accents, "=?", a word too
// long for a line) as RFC 2047 encoded words in UTF-8; either folded so that no line is longer than 76.
FRAMEWORK_EXPORT QByteArray encodeText(const QString& text);
// "name <address>" for From, To and Reply-To: the name as a quoted string or encoded words. The address
// must be valid().
FRAMEWORK_EXPORT QByteArray mailbox(const QString& name, const QString& address);
} // namespace MailAddress
