#pragma once
#include "FrameworkExport.h"
#include "ui/controls/TControl.h"

#include <QRadioButton>

// A radio button whose OnClick runs when it becomes checked, by the user or by code, and never when
// the already checked button is clicked again. As on Windows, Tab enters a group of radio buttons
// at its checked button only (Qt alone would stop at whichever button last had the focus), and the
// arrow keys move the check within the group.
class FRAMEWORK_EXPORT TRadioButton : public QRadioButton, public TWinControl
{
    Q_OBJECT
public:
    explicit TRadioButton(QWidget* parent = nullptr);

    bool Checked() const { return isChecked(); }
    void setChecked_(bool value) { setChecked(value); }

    TNotifyEvent OnClick;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refreshTabStops();
};
