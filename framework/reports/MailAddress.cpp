#include "MailAddress.h"

#include <QRegularExpression>
#include <optional>

namespace {

// Line breaks, tabs and other control characters have no place in a one-line header value.
QString oneLine(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        out += c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
                       c == QChar::ParagraphSeparator
                   ? u' '
                   : c;
    return out.simplified();
}

bool plainAscii(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return !text.contains(QStringLiteral("=?"));
}

// Encoded words of at most 75 characters, each holding whole UTF-8 characters.
QByteArray encodedWords(const QString& text)
{
    QByteArray out;
    QByteArray chunk;
    const auto flush = [&] {
        if (chunk.isEmpty())
            return;
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString one(text[i]);
        if (text[i].isHighSurrogate() && i + 1 < text.size())
            one += text[++i];
        const QByteArray bytes = one.toUtf8();
        // 45 bytes give 60 base64 characters: with "=?UTF-8?B?" and "?=" a word stays within 75.
        if (chunk.size() + bytes.size() > 45)
            flush();
        chunk += bytes;
    }
    flush();
    return out;
}

// Plain ASCII folded at its blanks, no line over 76 characters (a header line may not pass 998); none when a
// word is too long for a line of its own.
std::optional<QByteArray> folded(const QString& line)
{
    QByteArray out, current;
    for (const QString& word : line.split(u' ')) {
        if (word.size() > 75)
            return std::nullopt;
        if (current.isEmpty())
            current = word.toLatin1();
        else if (current.size() + 1 + word.size() <= 76)
            current += ' ' + word.toLatin1();
        else {
            out += current + "\r\n";
            current = ' ' + word.toLatin1();
        }
    }
    return out + current;
}

} // namespace

namespace MailAddress {

bool valid(const QString& address)
{
    static const QRegularExpression form(QStringLiteral(
        "^[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*"
        "@([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?\\.)+[A-Za-z]{2,63}$"));
    return address.size() <= 254 && address.indexOf(u'@') <= 64 && form.match(address).hasMatch();
}

bool parse(const QString& text, QString* name, QString* address)
{
    const QString t = text.trimmed();
    const qsizetype open = t.lastIndexOf(u'<');
    QString n;
    QString a = t;
    if (open >= 0 && t.endsWith(u'>')) {
        n = t.left(open).trimmed();
        if (n.size() >= 2 && n.startsWith(u'"') && n.endsWith(u'"'))
            n = n.mid(1, n.size() - 2);
        a = t.mid(open + 1, t.size() - open - 2).trimmed();
    }
    if (!valid(a))
        return false;
    if (name)
        *name = n;
    if (address)
        *address = a;
    return true;
}

QByteArray encodeText(const QString& text)
{
    const QString line = oneLine(text);
    if (plainAscii(line))
        if (const std::optional<QByteArray> f = folded(line))
            return *f;
    return encodedWords(line);
}

QByteArray mailbox(const QString& name, const QString& address)
{
    const QString line = oneLine(name);
    if (line.isEmpty())
        return address.toLatin1();
    QByteArray shown;
    if (plainAscii(line) && line.size() <= 64) { // a longer name goes as encoded words, folded
        QString quoted = line;
        quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        shown = '"' + quoted.toLatin1() + '"';
    } else {
        shown = encodedWords(line);
    }
    // A fold before the address where the name's last line leaves no room for it.
    const QByteArray angle = '<' + address.toLatin1() + '>';
    const qsizetype last = shown.size() - (shown.lastIndexOf('\n') + 1);
    return shown + (last + 1 + angle.size() > 76 ? "\r\n " : " ") + angle;
}

} // namespace MailAddress
