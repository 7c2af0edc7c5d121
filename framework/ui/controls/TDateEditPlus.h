#pragma once
#include "FrameworkExport.h"
#include "core/DateTime.h"
#include "ui/controls/TEdit.h"

#include <QStringList>
#include <limits>

class QCalendarWidget;
class QTableView;
class QToolButton;

// A date edit: a masked text under the user's short date format (dd/MM/yyyy for pt_BR; days and
// months always with two digits, years with four), with a calendar button that takes no focus and
// opens a popup calendar (F4 or Alt+Down do the same). The text is ValidDateColor while it holds a
// valid date. OnDateChange follows the change rule of every edit: it runs before a write returns,
// and only when the text really changes.
//
// Empty and invalid texts:
//   - GetDate() of an empty or invalid text is NoDate (a NaN): DateTime::toQDate gives an invalid
//     QDate for it, so Consiste::NomeSemana gives "", DateTime::DateToStr gives "", a date-time
//     parameter binds as NULL, and every comparison with it is false.
//   - IsDateValid() is true for an empty edit (no date is not a wrong date) and for a valid date;
//     false for anything else typed (31/02, 00/00/0000, year 0000, a half-typed date).
//   - CheckValidDate() passes an empty or valid edit. Otherwise it puts the focus in the edit, shows
//     a message naming the text and the expected format, and throws EAbort; the text stays as typed.
class FRAMEWORK_EXPORT TDateEditPlus : public TMaskEdit
{
    Q_OBJECT
public:
    static constexpr TDateTime NoDate = std::numeric_limits<double>::quiet_NaN();
    static bool isNoDate(TDateTime value);

    explicit TDateEditPlus(QWidget* parent = nullptr);
    ~TDateEditPlus() override;

    TDateTime GetDate() const;
    // Shows the date; NoDate (or a date out of range) empties the edit. The text holds the day
    // only: with SaveTime, GetDate gives back the time of the last SetDate while that day is shown.
    void SetDate(TDateTime value);
    bool IsDateValid() const;
    void CheckValidDate();

    QColor ValidDateColor = Qt::blue;
    bool SaveTime = false;
    QStringList NomeSemana;

    TNotifyEvent OnDateChange;

    // The format of the text (the short date format with two-digit days and months).
    static QString displayFormat();

    void showCalendar();
    QToolButton* calendarButton() const { return m_button; }
    QCalendarWidget* calendar() const { return m_calendar; }
    // The week number the calendar shows on a row of its table (row 0 holds the day names).
    QString calendarWeekLabel(int row) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QDate typedDate() const;
    void refreshColor();
    void calendarPicked(const QDate& date);
    void closeCalendar();
    QTableView* calendarTable() const;

    QToolButton* m_button;
    QCalendarWidget* m_calendar = nullptr;
    double m_time = 0;  // SaveTime: the time of the last SetDate ...
    QString m_timeText; // ... while this text is shown
};
