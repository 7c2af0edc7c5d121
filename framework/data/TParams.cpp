/*
 * Holds the values a query binds and finds them by name. Names lexed from a text or given ready
 * pass through add(), so spellings that differ only in case share one entry; binds() then hands
 * the name and value pairs on in that order.
 */
#include "TParams.h"
#include "SqlText.h"
#include "core/Errors.h"

void TParam::SetAsString(const QString& value)
{
    m_kind = Kind::String;
    m_value = value;
}

void TParam::SetAsDateTime(TDateTime value)
{
    m_kind = Kind::DateTime;
    // The calendar day alone: a date-time at the client's midnight would reach a server in another
    // zone as another day. No date (an empty edit) binds as a null.
    const QDate date = DateTime::toQDate(value);
    // The null keeps the QDate type, so it is still a date and not an untyped null.
    m_value = date.isValid() ? QVariant(date) : QVariant(QMetaType(QMetaType::QDate));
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

TParams TParams::parse(const QString& sql, SqlDialect dialect)
{
    return named(parseNames(sql, dialect));
}

TParams TParams::named(const QStringList& names)
{
    TParams params;
    // Names A, b, a give two entries, A and b: the first spelling stays.
    for (const QString& name : names)
        params.add(name);
    return params;
}

std::vector<std::pair<QString, QVariant>> TParams::binds() const
{
    std::vector<std::pair<QString, QVariant>> all;
    // Unassigned parameters go out too, with an invalid QVariant.
    for (const TParam& p : m_items)
        all.emplace_back(p.Name(), p.Value());
    return all;
}

QStringList TParams::parseNames(const QString& sql, SqlDialect dialect)
{
    return SqlText::parameterNames(sql, dialect);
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
    // Sound only while the other overload does not change m_items.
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
    // Growing a deque at its end leaves references handed out earlier valid.
    return m_items.emplace_back(name);
}
