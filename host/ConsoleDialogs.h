#pragma once
#include "ui/dialogs/Dialogs.h"

#include <QString>
#include <deque>

// The dialog service of runs without a user: messages go to standard error, questions are answered
// from what the command line gave (the output file, the new title, the codes to pick), the rest is
// cancelled. Installs itself for its lifetime.
class ConsoleDialogs final : public IDialogService
{
public:
    ConsoleDialogs(QString output = {}, QString title = {});
    ~ConsoleDialogs() override;

    static void tell(const QString& text);

    // Set once an error or a notice was shown: the command did not produce what was asked.
    bool refused = false;
    std::deque<QString> picks;

    void showError(const QString& text) override;
    void showInfo(const QString& text) override;
    bool confirm(const QString& text) override;
    bool askText(const QString& caption, const QString& prompt, QString& value) override;
    bool pickList(TDataSource* source, const QString& keyField, const QString& caption, QString& list) override;
    bool lookup(TDataSource* source, const QString& title) override;
    QString saveFileName(const QString& caption, const QString& filter, const QString& suggested) override;
    bool choosePrinter(QPrinter& printer) override;

private:
    IDialogService* m_previous = nullptr;
    QString m_output;
    QString m_title;
};
