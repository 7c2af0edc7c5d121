#pragma once
#include "FrameworkExport.h"
#include "TEdit.h"
#include "services/DateTime.h"

#include <QStringList>

class QToolButton;

// A date edit: a masked date text under the user's short date format, with a calendar button.
// OnDateChange follows the change rule of every edit: it runs before a write returns, and only
// when the text really changes.
class FRAMEWORK_EXPORT TDateEditPlus : public TMaskEdit
{
    Q_OBJECT
public:
    explicit TDateEditPlus(QWidget* parent = nullptr);

    // The date the text stands for; see the .cpp for what an empty or invalid text reports.
    TDateTime GetDate() const;
    // Shows the date (only its day part unless SaveTime).
    void SetDate(TDateTime value);
    // True when the text is a valid date.
    bool IsDateValid() const;
    // Deals with an invalid typed date before the text is read; throws EAbort after telling the user.
    void CheckValidDate();

    QColor ValidDateColor = Qt::blue;
    bool SaveTime = false;
    QStringList NomeSemana;

    TNotifyEvent OnDateChange;

    // Opens the calendar popup (what the calendar button does).
    void showCalendar();
    QToolButton* calendarButton() const { return m_button; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshColor();
    QToolButton* m_button;
};
