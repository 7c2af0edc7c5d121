#pragma once
#include "ui/dialogs/Dialogs.h"

#include <QString>
#include <deque>

// The dialog service of runs without a user: messages go to standard error, questions are answered
// from what the command line gave (the output file, the new title, the codes to pick), the rest is
// cancelled; nothing ever waits for a click. Installs itself for its lifetime.
class ConsoleDialogs final : public IDialogService
{
public:
    ConsoleDialogs(QString output = {}, QString title = {});
    ~ConsoleDialogs() override;

    static void tell(const QString& text);

    // The run's exit status so far: set by the first error or notice (the command did not produce
    // what was asked): 3 for a failure of the database, 2 for codes the picker does not offer, else 1.
    int status = 0;
    bool refused() const { return status != 0; }
    void fail(int exitStatus);
    // The codes each picker is answered with, in the order the pickers open.
    std::deque<QStringList> picks;
    // The picks answered so far (a pick left over means the button opened no list).
    int picksAnswered = 0;
    QString pickButton; // the button being answered, for messages
    // The field being set and what it holds ("Produto inicial: 01.01.001.9999"): an error shown
    // meanwhile says it first, as the window's focus would show a user.
    QString subject;
    // How a question is answered: no, unless the request itself is the yes (send without --dry-run).
    bool confirmAnswer = false;

    void showError(const QString& text) override;
    void showInfo(const QString& text) override;
    // Told on standard error; the run goes on and its status stays as it was.
    void showWarning(const QString& text) override;
    bool confirm(const QString& text) override;
    // Doing again what was done is never a run's own choice: its options ask for it (--send-again).
    bool confirmAgain(const QString& text) override;
    bool askText(const QString& caption, const QString& prompt, QString& value) override;
    bool pickList(TDataSource* source, const QString& keyField, const QString& caption,
                  QString& list) override;
    bool lookup(TDataSource* source, const QString& title) override;
    bool showsProgress() const override { return false; } // nothing shows it: standard error tells the end
    QString saveFileName(const QString& caption, const QString& filter, const QString& suggested) override;
    bool choosePrinter(QPrinter& printer) override;

private:
    IDialogService* m_previous = nullptr;
    QString m_output;
    QString m_title;
};
