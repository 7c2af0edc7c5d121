/*
 * Packs picked codes into one comma-delimited string and unpacks them, escaping on the way in and
 * undoing it on the way out.
 */
#include "ListFormat.h"

namespace {
QString escape(QString code)
{
    // '%' goes first, or the '%' of a new "%2C" would be escaped again.
    return code.replace(u'%', QStringLiteral("%25")).replace(u',', QStringLiteral("%2C"));
}

QString unescape(QString code)
{
    // Reverse order: "%252C" must give back "%2C", not a comma.
    return code.replace(QStringLiteral("%2C"), QStringLiteral(",")).replace(QStringLiteral("%25"), QStringLiteral("%"));
}
} // namespace

namespace ListFormat {

QString allCodes()
{
    return QStringLiteral("T");
}

bool isAll(const QString& list)
{
    return list == allCodes();
}

QString encode(const QStringList& codes)
{
    if (codes.isEmpty())
        return {};
    QString list = QStringLiteral(",");
    for (const QString& code : codes)
        list += escape(code) + u',';
    return list;
}

QStringList decode(const QString& list)
{
    if (isAll(list) || list.isEmpty())
        return {};
    QStringList codes;
    for (const QString& part : list.split(u',', Qt::SkipEmptyParts))
        codes << unescape(part);
    return codes;
}

bool contains(const QString& list, const QString& code)
{
    // With both commas, "1" is not found in ",12,".
    return isAll(list) || list.contains(u',' + escape(code) + u',');
}

} // namespace ListFormat
