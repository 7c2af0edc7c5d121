#pragma once
#include "FrameworkExport.h"
#include "core/DateTime.h"
#include "data/SqlDialect.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <deque>
#include <utility>
#include <vector>

// One named query parameter and the kind it was last assigned in.
class FRAMEWORK_EXPORT TParam
{
public:
    enum class Kind { Unassigned, String, DateTime, Integer, Variant };

    explicit TParam(const QString& name) : m_name(name) {}

    QString Name() const { return m_name; }
    Kind kind() const { return m_kind; }

    void SetAsString(const QString& value);
    void SetAsDateTime(TDateTime value);
    void SetAsInteger(int value);
    void SetAsVariant(const QVariant& value);

    // The value to bind: a date-time binds as its day (a QDate, null when there is none), the others
    // as they were given.
    QVariant Value() const { return m_value; }
    QString AsString() const;
    bool IsNull() const { return m_kind == Kind::Unassigned || m_value.isNull(); }

private:
    QString m_name;
    Kind m_kind = Kind::Unassigned;
    QVariant m_value;
};

// The parameters of a query text, in the order of their first appearance.
// Names match regardless of letter case.
class FRAMEWORK_EXPORT TParams
{
public:
    TParams() = default;
    // Parameters of a SQL text: ":NAME" outside string literals, quoted identifiers and comments;
    // "::" (a PostgreSQL cast) is no parameter. The same lexer rewrites the text for the driver.
    static TParams parse(const QString& sql, SqlDialect dialect = SqlDialect::Standard);
    static QStringList parseNames(const QString& sql, SqlDialect dialect = SqlDialect::Standard);
    // Parameters of the names given (a statement's, already lexed).
    static TParams named(const QStringList& names);

    int Count() const { return static_cast<int>(m_items.size()); }
    TParam& operator[](int index) { return m_items.at(static_cast<size_t>(index)); }
    const TParam& operator[](int index) const { return m_items.at(static_cast<size_t>(index)); }

    TParam* FindParam(const QString& name);
    const TParam* FindParam(const QString& name) const;
    // Throws EUserError naming the parameter when there is none of that name.
    TParam& ParamByName(const QString& name);
    // Adds a parameter (or returns the existing one of that name).
    TParam& add(const QString& name);
    // Each parameter's name and value, in order, as a statement binds them.
    std::vector<std::pair<QString, QVariant>> binds() const;

private:
    std::deque<TParam> m_items; // stable addresses
};
