/*
 * Keeps the latest status text in one shared object and signals it; the text is stored first, so a
 * listener already finds it in last().
 */
#include "StatusMessages.h"

StatusMessages& StatusMessages::instance()
{
    static StatusMessages messages;
    return messages;
}

void StatusMessages::show(const QString& text)
{
    StatusMessages& m = instance();
    m.m_last = text;
    emit m.shown(text);
}

void StatusMessages::pdfWritten(const QString& title, const QString& file)
{
    // Both values go in with one call, so a "%2" inside the title is left as it is.
    show(QStringLiteral("Relatório \"%1\" gravado em PDF: %2").arg(title, file));
}

void StatusMessages::printed(const QString& title, const QString& printer)
{
    show(QStringLiteral("Relatório \"%1\" enviado para a impressora %2").arg(title, printer));
}
