#include "SqlStatement.h"

SqlStatement::SqlStatement() : SqlStatement(QString(), SqlDialect::Standard) {}

SqlStatement::SqlStatement(const QString& text, SqlDialect dialect)
{
    auto d = std::make_shared<Data>();
    d->lexed = SqlText::lex(text, dialect);
    d->names = SqlText::parameterNames(d->lexed);
    d->refusal = SqlText::refusal(d->lexed);
    if (d->refusal.isEmpty())
        d->bindable = SqlText::bindable(d->lexed);
    m_d = std::move(d);
}

SqlStatement SqlStatement::on(const QString& connectionName, const QString& text)
{
    return SqlStatement(text, SqlDialects::ofConnection(connectionName));
}

QString SqlStatement::withLiterals(const std::function<QString(const QString& name)>& literalOf) const
{
    return SqlText::withLiterals(m_d->lexed, literalOf);
}

QString SqlStatement::withoutFinalOrderBy() const
{
    return SqlText::withoutFinalOrderBy(m_d->lexed);
}
