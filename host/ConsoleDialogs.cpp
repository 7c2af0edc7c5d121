#include "ConsoleDialogs.h"
#include "Log.h"

#include <QPrinter>
#include <cstdio>

ConsoleDialogs::ConsoleDialogs(QString output, QString title)
    : m_output(std::move(output)), m_title(std::move(title))
{
    m_previous = Dialogs::install(this);
}

ConsoleDialogs::~ConsoleDialogs()
{
    Dialogs::install(m_previous);
}

void ConsoleDialogs::tell(const QString& text)
{
    const QString shown = Log::scrub(text);
    std::fprintf(stderr, "%s\n", shown.toLocal8Bit().constData());
    Log::screenMessage(shown);
}

void ConsoleDialogs::showError(const QString& text)
{
    refused = true;
    tell(text);
}

void ConsoleDialogs::showInfo(const QString& text)
{
    refused = true;
    tell(text);
}

bool ConsoleDialogs::confirm(const QString& text)
{
    tell(text + QStringLiteral(" (respondido: não)"));
    return false;
}

bool ConsoleDialogs::askText(const QString&, const QString&, QString& value)
{
    if (m_title.isEmpty())
        return false;
    value = m_title;
    return true;
}

bool ConsoleDialogs::pickList(TDataSource*, const QString&, const QString&, QString& list)
{
    if (picks.empty())
        return false;
    list = picks.front();
    picks.pop_front();
    return true;
}

bool ConsoleDialogs::lookup(TDataSource*, const QString&)
{
    return false;
}

QString ConsoleDialogs::saveFileName(const QString&, const QString&, const QString&)
{
    return m_output;
}

bool ConsoleDialogs::choosePrinter(QPrinter& printer)
{
    if (m_output.isEmpty())
        return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(m_output);
    return true;
}
