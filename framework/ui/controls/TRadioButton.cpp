/*
 * Raises OnClick from the toggled signal, so a check set by code and one made by the user take the
 * same path. Toggling and showing also recompute which radio buttons of the parent Tab can reach.
 * When an arrow key checks another button, that button's toggled handler leaves the focus chosen
 * by OnClick in g_focusByHandler, and keyPressEvent() of the button that got the key applies it
 * after Qt's own move.
 */
#include "TRadioButton.h"
#include "ui/controls/TEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

namespace {
// Where a click handler run by an arrow key put the focus: Qt focuses the arrowed-to button only after
// its click, which would undo the handler's move.
QPointer<QWidget> g_focusByHandler;
} // namespace

TRadioButton::TRadioButton(QWidget* parent) : QRadioButton(parent), TWinControl(this)
{
    refreshTabStops();
    connect(this, &QRadioButton::toggled, this, [this](bool checked) {
        refreshTabStops();
        if (!checked)
            return;
        QWidget* before = QApplication::focusWidget();
        Dispatch::raise(OnClick, this);
        QWidget* after = QApplication::focusWidget();
        if (after != before && after != this)
            g_focusByHandler = after;
    });
}

void TRadioButton::showEvent(QShowEvent* event)
{
    refreshTabStops();
    QRadioButton::showEvent(event);
}

void TRadioButton::refreshTabStops()
{
    if (!autoExclusive() || !parentWidget())
        return;
    const QList<TRadioButton*> group =
        parentWidget()->findChildren<TRadioButton*>(Qt::FindDirectChildrenOnly);
    const bool anyChecked = std::any_of(group.begin(), group.end(),
                                        [](TRadioButton* b) { return b->autoExclusive() && b->isChecked(); });
    // With one of three buttons checked, Tab reaches that one; with none checked, all three stay
    // reachable, or Tab could not enter the group.
    for (TRadioButton* b : group)
        if (b->autoExclusive())
            b->setFocusPolicy(b->isChecked() || !anyChecked ? Qt::StrongFocus : Qt::ClickFocus);
}

void TRadioButton::keyPressEvent(QKeyEvent* event)
{
    // Drops a target left by an earlier mouse click or by code, which this key must not apply.
    g_focusByHandler.clear();
    Controls::keyPress(this, event, [this](QKeyEvent* e) { QRadioButton::keyPressEvent(e); });
    if (QWidget* target = g_focusByHandler.data()) {
        g_focusByHandler.clear();
        target->setFocus(Qt::OtherFocusReason);
    }
}
