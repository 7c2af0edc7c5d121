#pragma once
#include "FrameworkExport.h"
#include "data/SqlDialect.h"
#include "data/SqlText.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// A statement's text for one dialect, lexed once, with all the lexer tells of it: its parameters, why it
// may not run, the text the driver binds. Made once (from a query's or a definition's chosen text) and
// reused to bind, check, run and count; a value, cheap to copy, that may go to another thread with a copy
// of the connection it was made for.
class FRAMEWORK_EXPORT SqlStatement
{
public:
    SqlStatement(); // the empty text
    SqlStatement(const QString& text, SqlDialect dialect);
    // For the connection's dialect.
    static SqlStatement on(const QString& connectionName, const QString& text);

    const QString& text() const { return m_d->lexed.text; }
    SqlDialect dialect() const { return m_d->lexed.dialect; }
    const SqlText::Lexed& lexed() const { return m_d->lexed; }
    // Each once, in the order of first appearance (SqlText::parameterNames).
    const QStringList& parameterNames() const { return m_d->names; }
    // Why it may not run, empty when it may (SqlText::refusal).
    const QString& refusal() const { return m_d->refusal; }
    // The text with positional placeholders and the parameter of each (SqlText::bindable).
    const SqlText::Bindable& bindable() const { return m_d->bindable; }
    QString withLiterals(const std::function<QString(const QString& name)>& literalOf) const;
    QString withoutFinalOrderBy() const;

private:
    struct Data
    {
        SqlText::Lexed lexed;
        QStringList names;
        QString refusal;
        SqlText::Bindable bindable;
    };
    std::shared_ptr<const Data> m_d;
};
