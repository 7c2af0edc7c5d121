#include "TParams.h"
#include "core/Errors.h"

void TParam::SetAsString(const QString& value)
{
    m_kind = Kind::String;
    m_value = value;
}

void TParam::SetAsDateTime(TDateTime value)
{
    m_kind = Kind::DateTime;
    m_value = QDateTime(DateTime::toQDate(value), QTime(0, 0));
}

void TParam::SetAsInteger(int value)
{
    m_kind = Kind::Integer;
    m_value = value;
}

void TParam::SetAsVariant(const QVariant& value)
{
    m_kind = Kind::Variant;
    m_value = value;
}

QString TParam::AsString() const
{
    return m_value.toString();
}

TParams TParams::parse(const QString& sql)
{
    TParams params;
    for (const QString& name : parseNames(sql))
        params.add(name);
    return params;
}

QStringList TParams::parseNames(const QString& sql)
{
    QStringList names;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') { // a literal or a quoted identifier: skip to its end
            for (++i; i < n && sql[i] != c; ++i) {
            }
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            while (i < n && sql[i] != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 1;
        } else if (c == u':') {
            if (i + 1 < n && sql[i + 1] == u':') { // a PostgreSQL cast
                ++i;
                continue;
            }
            qsizetype j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == u'_'))
                ++j;
            if (j > i + 1) {
                const QString name = sql.mid(i + 1, j - i - 1);
                if (!names.contains(name, Qt::CaseInsensitive))
                    names << name;
            }
            i = j - 1;
        }
    }
    return names;
}

TParam* TParams::FindParam(const QString& name)
{
    for (TParam& p : m_items)
        if (p.Name().compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

const TParam* TParams::FindParam(const QString& name) const
{
    return const_cast<TParams*>(this)->FindParam(name);
}

TParam& TParams::ParamByName(const QString& name)
{
    if (TParam* p = FindParam(name))
        return *p;
    throw EUserError(QStringLiteral("Parâmetro '%1' não encontrado.").arg(name));
}

TParam& TParams::add(const QString& name)
{
    if (TParam* p = FindParam(name))
        return *p;
    return m_items.emplace_back(name);
}
