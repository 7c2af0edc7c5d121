// The address check and the header encoding on any text: what is taken as an address is one plain
// address, and what goes into a header is ASCII on lines of its own, encoded words that decode back to
// the text given on one line.
#include "reports/MailAddress.h"

#include <QList>
#include <cstdint>
#include <cstdlib>

namespace {
void require(bool condition)
{
    if (!condition)
        std::abort();
}

// Each line printable ASCII; folds are CRLF and a blank, nothing else breaks a line.
void oneHeaderValue(const QByteArray& value, qsizetype longest)
{
    for (const QByteArray& line : value.split('\n')) {
        const QByteArray rest = line.endsWith('\r') ? line.chopped(1) : line;
        require(rest.size() <= longest);
        for (const char c : rest)
            require(c >= 0x20 && c <= 0x7e);
    }
    require(value.count('\n') == value.count("\r\n "));
}

// The text the encoded words of value stand for, or the value itself when it has none.
QString decoded(const QByteArray& value)
{
    if (!value.startsWith("=?UTF-8?B?"))
        return QString::fromLatin1(QByteArray(value).replace("\r\n", ""));
    QByteArray bytes;
    for (const QByteArray& word : value.split('\n')) {
        QByteArray w = word.trimmed();
        require(w.startsWith("=?UTF-8?B?") && w.endsWith("?=") && w.size() <= 75);
        bytes += QByteArray::fromBase64(w.mid(10, w.size() - 12));
    }
    return QString::fromUtf8(bytes);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString name, address;
    if (MailAddress::parse(text, &name, &address)) {
        require(MailAddress::valid(address));
        for (const QChar c : address)
            require(c.unicode() > 0x20 && c.unicode() < 0x7f && c != u'<' && c != u'>' && c != u',' &&
                    c != u'"');
        require(address.count(u'@') == 1);
        const QByteArray box = MailAddress::mailbox(name, address);
        oneHeaderValue(box, 998);
        require(box == address.toLatin1() || box.endsWith(" <" + address.toLatin1() + '>'));
    }
    const QByteArray header = MailAddress::encodeText(text);
    oneHeaderValue(header, 76);
    // Nothing of the text is lost but what cannot be on one line.
    QString line;
    for (const QChar c : text)
        line += c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
                        c == QChar::ParagraphSeparator
                    ? u' '
                    : c;
    line = line.simplified();
    require(decoded(header) == line);
    return 0;
}
