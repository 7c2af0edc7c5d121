#pragma once
// The dialogs of a benchmarked window, answered without a screen: the printer dialog with a PDF file,
// every message only kept (printed by the benchmark afterwards), every question declined.
#include "ui/dialogs/Dialogs.h"

#include <QPrinter>
#include <QStringList>

class BenchAnswers final : public IDialogService
{
public:
    QString pdf;
    QStringList said;
    void showError(const QString& text) override { said << text; }
    void showInfo(const QString& text) override { said << text; }
    bool confirm(const QString&) override { return false; }
    bool askText(const QString&, const QString&, QString&) override { return false; }
    bool pickList(TDataSource*, const QString&, const QString&, QString&) override { return false; }
    bool lookup(TDataSource*, const QString&) override { return false; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    bool choosePrinter(QPrinter& printer) override
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    }
};
