#pragma once
#include "FrameworkExport.h"

#include <QObject>
#include <QString>

// Says that something worked (a file written) where desktop programs say it: the host's status bar.
// The framework says it; the host shows it; tests listen. A run without a host says it to no one.
class FRAMEWORK_EXPORT StatusMessages : public QObject
{
    Q_OBJECT
public:
    static StatusMessages& instance();
    static void show(const QString& text);
    // A report's pages written: to a PDF file, or to a printer.
    static void pdfWritten(const QString& title, const QString& file);
    static void printed(const QString& title, const QString& printer);
    QString last() const { return m_last; }

signals:
    void shown(const QString& text);

private:
    QString m_last;
};
