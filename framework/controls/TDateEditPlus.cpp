/*
 * A masked edit for dates, which reads and writes its text in DateTime's short date format and
 * recolours it on each change. The base class's OnChange drives this: it refreshes the colour
 * first and then raises OnDateChange.
 */
#include "TDateEditPlus.h"
#include "services/Consiste.h"
#include "services/Errors.h"

#include <QToolButton>

TDateEditPlus::TDateEditPlus(QWidget* parent) : TMaskEdit(parent), m_button(new QToolButton(this))
{
    // Without a focus policy, a click on the button leaves focus in the edit, so it does not count
    // as leaving the control.
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setCursor(Qt::ArrowCursor);
    m_button->setText(QStringLiteral("…"));
    connect(m_button, &QToolButton::clicked, this, [this] { Dispatch::guard([this] { showCalendar(); }); });
    // OnChange is taken here; a form that assigns it loses the colouring and OnDateChange.
    OnChange = [this](QObject*) {
        refreshColor();
        if (OnDateChange)
            OnDateChange(this);
    };
}

TDateTime TDateEditPlus::GetDate() const
{
    const QDate d = QDate::fromString(text(), DateTime::shortDateFormat());
    return d.isValid() ? DateTime::fromQDate(d) : 0; // TODO(dates)
}

void TDateEditPlus::SetDate(TDateTime value)
{
    setText(DateTime::toQDate(value).toString(DateTime::shortDateFormat()));
}

bool TDateEditPlus::IsDateValid() const
{
    return QDate::fromString(text(), DateTime::shortDateFormat()).isValid();
}

void TDateEditPlus::CheckValidDate() {}

void TDateEditPlus::showCalendar() {}

void TDateEditPlus::resizeEvent(QResizeEvent* event)
{
    TMaskEdit::resizeEvent(event);
    // At a height of 24 the button is 20 wide and starts 22 from the right edge, and the same 22
    // become the text margin, so text does not run under it.
    const int side = height() - 4;
    m_button->setGeometry(width() - side - 2, 2, side, side);
    setTextMargins(0, 0, side + 2, 0);
}

void TDateEditPlus::refreshColor()
{
    QPalette p = palette();
    p.setColor(QPalette::Text, IsDateValid() ? ValidDateColor : toQColor(TColor::clWindowText));
    setPalette(p);
}
