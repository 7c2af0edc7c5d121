/*
 * A radio button that raises OnClick when it becomes checked, by user or by code, and lets Qt see
 * only the keys Controls::keyDown leaves over.
 */
#include "TRadioButton.h"
#include "TEdit.h"

#include <QKeyEvent>

TRadioButton::TRadioButton(QWidget* parent) : QRadioButton(parent), TWinControl(this)
{
    connect(this, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            Dispatch::raise(OnClick, this);
    });
}

void TRadioButton::keyPressEvent(QKeyEvent* event)
{
    if (!Controls::keyDown(this, event))
        QRadioButton::keyPressEvent(event);
}
