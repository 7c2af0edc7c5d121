#pragma once
#include "FrameworkExport.h"

#include <QObject>
#include <QPointer>

class QWidget;

// Raises exit events by the window's rules: the exit of the control being left runs when the focus
// moves to another control of the same window, with the control being entered already focused; a
// failed exit takes the focus back and the entered control runs no exit of its own for that move.
// Window deactivation, popups, dialogs and closing windows raise no exit.
class FRAMEWORK_EXPORT FocusTracker : public QObject
{
    Q_OBJECT
public:
    static void install();

private:
    FocusTracker();
    void onFocusChanged(QWidget* old, QWidget* now);

    bool m_inExit = false;
    QPointer<QWidget> m_backTo;       // where an aborted exit put the focus, until the window is active
    QPointer<QWidget> m_throughFrame; // left for the MDI frame of its own window, on the way back in
};
