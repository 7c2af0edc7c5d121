#include "TRadioButton.h"
#include "TEdit.h"

#include <QKeyEvent>

TRadioButton::TRadioButton(QWidget* parent) : QRadioButton(parent), TWinControl(this)
{
    refreshTabStops();
    connect(this, &QRadioButton::toggled, this, [this](bool checked) {
        refreshTabStops();
        if (checked)
            Dispatch::raise(OnClick, this);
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
    for (TRadioButton* b : group)
        if (b->autoExclusive())
            b->setFocusPolicy(b->isChecked() || !anyChecked ? Qt::StrongFocus : Qt::ClickFocus);
}

void TRadioButton::keyPressEvent(QKeyEvent* event)
{
    Controls::keyPress(this, event, [this](QKeyEvent* e) { QRadioButton::keyPressEvent(e); });
}
