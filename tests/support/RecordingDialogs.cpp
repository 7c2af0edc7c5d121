/*
 * Takes the place of the installed dialog service and opens no window: a request is logged
 * together with the current focus, then answered from the front of its queue. Logging comes before
 * the answer, so a request with nothing scripted still leaves an entry. Messages have no answer
 * and call onShown instead, if it is set. The service found at construction is put back at
 * destruction, so nested instances must end in the reverse order of their creation.
 */
#include "RecordingDialogs.h"
#include "ui/controls/TControl.h"
#include "data/TADOIBQuery.h"
#include "data/TDataSource.h"

#include <QApplication>
#include <QWidget>

namespace {
// Leaves out untouched when the queue is empty, so the caller's initial value becomes the default
// answer: false in confirm, a null string in saveFileName.
template <class T>
bool pop(std::deque<T>& queue, T& out)
{
    if (queue.empty())
        return false;
    out = std::move(queue.front());
    queue.pop_front();
    return true;
}
} // namespace

QString RecordingDialogs::focusName()
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return {};
    if (TWinControl* control = TWinControl::owning(focus))
        return control->widget()->objectName();
    return focus->objectName();
}

RecordingDialogs::RecordingDialogs()
{
    m_previous = Dialogs::install(this);
}

RecordingDialogs::~RecordingDialogs()
{
    Dialogs::install(m_previous);
}

QStringList RecordingDialogs::texts(const QString& kind) const
{
    QStringList result;
    for (const Shown& s : shown)
        if (kind.isEmpty() || s.kind == kind)
            result << s.text;
    return result;
}

const RecordingDialogs::Shown& RecordingDialogs::record(const QString& kind, const QString& text)
{
    shown.push_back({kind, text, focusName()});
    return shown.back();
}

void RecordingDialogs::showError(const QString& text)
{
    // A copy, because onShown may clear or grow the vector, which would leave a reference to its
    // last element dangling.
    const Shown s = record(QStringLiteral("error"), text);
    if (onShown)
        onShown(s);
}

void RecordingDialogs::showInfo(const QString& text)
{
    const Shown s = record(QStringLiteral("info"), text);
    if (onShown)
        onShown(s);
}

bool RecordingDialogs::confirm(const QString& text)
{
    record(QStringLiteral("confirm"), text);
    bool answer = false;
    pop(confirmAnswers, answer);
    return answer;
}

bool RecordingDialogs::askText(const QString& caption, const QString& prompt, QString& value)
{
    record(QStringLiteral("askText"), caption + u'|' + prompt);
    return pop(textAnswers, value);
}

bool RecordingDialogs::pickList(TDataSource*, const QString&, const QString& caption, QString& list)
{
    record(QStringLiteral("pickList"), caption);
    return pop(pickListAnswers, list);
}

bool RecordingDialogs::lookup(TDataSource* source, const QString& title)
{
    record(QStringLiteral("lookup"), title);
    std::function<bool(TDataSource*)> answer;
    // With nothing queued, && stops before the empty std::function is called, which would throw.
    return pop(lookupAnswers, answer) && answer(source);
}

QString RecordingDialogs::saveFileName(const QString& caption, const QString&, const QString&)
{
    record(QStringLiteral("saveFile"), caption);
    QString answer;
    pop(saveFileAnswers, answer);
    return answer;
}

bool RecordingDialogs::choosePrinter(QPrinter& printer)
{
    record(QStringLiteral("printer"), QString());
    std::function<bool(QPrinter&)> answer;
    return pop(printerAnswers, answer) && answer(printer);
}

std::function<bool(TDataSource*)> RecordingDialogs::pickRow(const QString& field, const QString& value)
{
    // Captured by value, since the function runs later, when the arguments may be gone.
    return [field, value](TDataSource* source) {
        // The test stands in for the user's choice in the dialog; the dialog itself is tested apart.
        TADOIBQuery* list = source->DataSet;
        // Reopening restarts the walk, and returning from inside the loop leaves the dataset on
        // the matching row, which is the pick.
        list->Close();
        for (list->Open(); !list->Eof(); list->Next())
            if (list->FieldByName(field)->AsString() == value)
                return true;
        return false;
    };
}
