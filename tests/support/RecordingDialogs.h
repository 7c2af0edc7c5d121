#pragma once
#include "ui/dialogs/Dialogs.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

// A dialog service for tests: records what was shown, with the objectName of the widget that had the
// keyboard focus at that moment, and answers as the test scripted (defaults: cancel / no).
// Installs itself for its lifetime.
class RecordingDialogs : public IDialogService
{
public:
    struct Shown
    {
        QString kind; // "error", "info", "confirm", "askText", "pickList", "lookup", "saveFile", "printer"
        QString text; // the message, caption or title
        QString focus; // objectName of the focused widget's framework control (or widget), "" for none
    };

    RecordingDialogs();
    ~RecordingDialogs() override;

    std::vector<Shown> shown;
    QStringList texts(const QString& kind = QString()) const; // texts shown, of one kind or all

    // Scripted answers, used in order; an empty queue answers "cancel".
    std::deque<bool> confirmAnswers;
    std::deque<QString> textAnswers;                            // askText: accepted with this text
    std::deque<QString> pickListAnswers;                        // pickList: accepted with this list
    std::deque<std::function<bool(TDataSource*)>> lookupAnswers; // lookup: position the dataset
    // A lookup answer: the user picks the row whose field holds the value (false when none does).
    // The focus owner's framework control name (or widget name), "" for none: what shown[].focus holds.
    static QString focusName();
    static std::function<bool(TDataSource*)> pickRow(const QString& field, const QString& value);
    std::deque<QString> saveFileAnswers;
    std::deque<std::function<bool(QPrinter&)>> printerAnswers;
    // Called inside each showError/showInfo, e.g. to check state while the message is up.
    std::function<void(const Shown&)> onShown;
    // Whether a user watches the progress (false: as a headless run).
    bool watched = true;

    void showError(const QString& text) override;
    void showInfo(const QString& text) override;
    bool confirm(const QString& text) override;
    bool askText(const QString& caption, const QString& prompt, QString& value) override;
    bool pickList(TDataSource* source, const QString& keyField, const QString& caption, QString& list) override;
    bool lookup(TDataSource* source, const QString& title) override;
    QString saveFileName(const QString& caption, const QString& filter, const QString& suggested) override;
    bool choosePrinter(QPrinter& printer) override;
    bool showsProgress() const override { return watched; }

private:
    IDialogService* m_previous = nullptr;
    const Shown& record(const QString& kind, const QString& text);
};

// The real Qt dialogs for the lifetime of the scope (for the few tests that drive them).
class RealDialogs
{
public:
    RealDialogs() : m_previous(Dialogs::install(nullptr)) {}
    ~RealDialogs() { Dialogs::install(m_previous); }
    RealDialogs(const RealDialogs&) = delete;
    RealDialogs& operator=(const RealDialogs&) = delete;

private:
    IDialogService* m_previous;
};
