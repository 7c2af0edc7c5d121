#pragma once
#include "FrameworkExport.h"
#include "core/Errors.h"

#include <QString>
#include <QStringList>

class QPrinter;
class QWidget;
class TDataSource;

// Every message, picker, lookup, prompt and file or printer choice goes through this service, so that
// tests can install a recording double and answer as a user would.
class FRAMEWORK_EXPORT IDialogService
{
public:
    virtual ~IDialogService() = default;

    virtual void showError(const QString& text) = 0;
    // An error with the system's own text beside its sentence (EUserError::detail), for the user to read
    // on request; a service with one text for both shows them joined.
    virtual void showError(const QString& sentence, const QString& detail)
    {
        showError(ErrorDetail::join(sentence, detail));
    }
    virtual void showInfo(const QString& text) = 0;
    // Something the user should know that does not stop the operation (a broken copy of a report
    // beside the one in use); shown as an error where nothing tells the two apart.
    virtual void showWarning(const QString& text) { showError(text); }
    // A yes/no question; true for yes.
    virtual bool confirm(const QString& text) = 0;
    // A yes/no question whose safe answer is no (Enter answers no): doing again what was done.
    virtual bool confirmAgain(const QString& text) { return confirm(text); }
    // A question over a list the user reads before answering (what a batch will do to each of many),
    // answered by the yes button's text or "Cancelar"; true for yes. Where one text is all a service
    // shows, the question and the first lines of the list, as confirm.
    virtual bool confirmList(const QString& question, const QStringList& lines, const QString& yes)
    {
        (void)yes;
        constexpr qsizetype kShown = 40;
        QStringList text = lines.mid(0, kShown);
        if (lines.size() > kShown)
            text << QStringLiteral("… e mais %1.").arg(lines.size() - kShown);
        return confirm(question + QStringLiteral("\n\n") + text.join(u'\n'));
    }
    // Asks for one line of text; false when cancelled (value then unchanged).
    virtual bool askText(const QString& caption, const QString& prompt, QString& value) = 0;
    // Multi-selection over the rows of a data source; writes the picked codes into list.
    virtual bool pickList(TDataSource* source, const QString& keyField, const QString& caption,
                          QString& list) = 0;
    // Single pick over a (large) data source; on true the dataset stands on the picked row.
    virtual bool lookup(TDataSource* source, const QString& title) = 0;
    // A file to write; empty when cancelled.
    virtual QString saveFileName(const QString& caption, const QString& filter,
                                 const QString& suggested) = 0;
    // The printer dialog; false when cancelled.
    virtual bool choosePrinter(QPrinter& printer) = 0;
    // Whether someone sees a run's progress: what only serves the progress (its total) is not worked
    // out where no one does (a headless run).
    virtual bool showsProgress() const { return true; }
};

namespace Dialogs {
FRAMEWORK_EXPORT IDialogService& service();
// Installs a service (tests, headless runs); nullptr restores the Qt dialogs. Not owned.
// Returns the service installed before, so that a scoped one can put it back.
FRAMEWORK_EXPORT IDialogService* install(IDialogService* service);
// The window dialogs should be parented to: the active window, if any.
FRAMEWORK_EXPORT QWidget* parentWindow();
} // namespace Dialogs
