#include "TDateEditPlus.h"
#include "ui/controls/Glyphs.h"
#include "core/Consiste.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/dialogs/Dispatch.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <cmath>

namespace {
// Characters with a meaning in a Qt input mask; a format's separators must be escaped from them.
const QString kMaskMeta = QStringLiteral("AaNnXx90DdHhBb#><!\\[]{};");

QString maskOf(const QString& format)
{
    QString mask;
    for (const QChar c : format) {
        if (c == u'd' || c == u'M' || c == u'y')
            mask += u'9';
        else
            mask += kMaskMeta.contains(c) ? QString(u'\\') + c : QString(c);
    }
    return mask + QStringLiteral(";_");
}

// The calendar's week column: the week numbers of the window (Consiste::NumeroSemana) instead of
// Qt's ISO ones, which put 1 January in a week of the year before.
class WeekColumn final : public QStyledItemDelegate
{
public:
    explicit WeekColumn(const TDateEditPlus* edit, QObject* parent) : QStyledItemDelegate(parent), m_edit(edit) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.row() > 0)
            option->text = m_edit->calendarWeekLabel(index.row());
    }

private:
    const TDateEditPlus* m_edit;
};

// "dd/MM/yyyy" as users read it: "dd/mm/aaaa".
QString formatForUsers(QString format)
{
    return format.replace(u'M', u'm').replace(u'y', u'a');
}
} // namespace

bool TDateEditPlus::isNoDate(TDateTime value)
{
    return !std::isfinite(value);
}

QString TDateEditPlus::displayFormat()
{
    QString format = DateTime::shortDateFormat();
    static const QRegularExpression days(QStringLiteral("d+")), months(QStringLiteral("M+"));
    // A fixed width per field, so that a mask can hold every date.
    format.replace(days, QStringLiteral("dd"));
    format.replace(months, QStringLiteral("MM"));
    return format;
}

TDateEditPlus::TDateEditPlus(QWidget* parent) : TMaskEdit(parent), m_button(new QToolButton(this))
{
    setInputMask(maskOf(displayFormat()));
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setCursor(Qt::ArrowCursor);
    m_button->setIcon(Glyphs::calendar());
    m_button->setAutoRaise(true);
    m_button->setToolTip(QStringLiteral("Calendário (F4)"));
    connect(m_button, &QToolButton::clicked, this, [this] { Dispatch::guard([this] { showCalendar(); }); });
    OnChange = [this](QObject*) {
        refreshColor();
        if (OnDateChange)
            OnDateChange(this);
    };
}

TDateEditPlus::~TDateEditPlus() = default;

QDate TDateEditPlus::typedDate() const
{
    return QDate::fromString(text(), displayFormat());
}

TDateTime TDateEditPlus::GetDate() const
{
    const QDate d = typedDate();
    if (!d.isValid())
        return NoDate;
    const TDateTime day = DateTime::fromQDate(d);
    return SaveTime && text() == m_timeText ? day + m_time : day;
}

void TDateEditPlus::SetDate(TDateTime value)
{
    const QDate d = DateTime::toQDate(value);
    const QString shown = d.isValid() ? d.toString(displayFormat()) : QString();
    m_timeText = shown;
    m_time = d.isValid() ? value - std::floor(value) : 0;
    setText(shown);
}

bool TDateEditPlus::IsDateValid() const
{
    return Consiste::EmptyString(text()) || typedDate().isValid();
}

void TDateEditPlus::CheckValidDate()
{
    if (IsDateValid())
        return;
    SetFocus();
    Dialogs::service().showError(
        QStringLiteral("A data \"%1\" não é válida. Informe uma data existente no formato %2.")
            .arg(displayText(), formatForUsers(displayFormat())));
    throw EAbort();
}

void TDateEditPlus::showCalendar()
{
    if (!isEnabled() || isReadOnly())
        return;
    if (!m_calendar) {
        // A popup window: opening it moves the focus out of the form, which raises no exit.
        m_calendar = new QCalendarWidget(this);
        m_calendar->setObjectName(objectName() + QStringLiteral("_calendario"));
        m_calendar->setWindowFlags(Qt::Popup);
        m_calendar->setGridVisible(true);
        m_calendar->setLocale(DateTime::locale());
        // Rows run Monday to Sunday, as the weeks do.
        m_calendar->setFirstDayOfWeek(Qt::Monday);
        m_calendar->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
        if (QTableView* table = calendarTable())
            table->setItemDelegateForColumn(0, new WeekColumn(this, m_calendar));
        m_calendar->installEventFilter(this);
        connect(m_calendar, &QCalendarWidget::activated, this, &TDateEditPlus::calendarPicked);
        connect(m_calendar, &QCalendarWidget::clicked, this, &TDateEditPlus::calendarPicked);
    }
    const QDate shown = typedDate();
    m_calendar->setSelectedDate(shown.isValid() ? shown : QDate::currentDate());
    m_calendar->adjustSize();
    m_calendar->move(mapToGlobal(QPoint(0, height())));
    m_calendar->show();
    m_calendar->setFocus(Qt::PopupFocusReason);
}

QTableView* TDateEditPlus::calendarTable() const
{
    return m_calendar ? m_calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview")) : nullptr;
}

QString TDateEditPlus::calendarWeekLabel(int row) const
{
    QTableView* table = calendarTable();
    if (!table || row < 1)
        return {};
    // The table's first row holds the day names, its first column the weeks: the first day shown is
    // the first of the month, or a day of the month before.
    const QDate first(m_calendar->yearShown(), m_calendar->monthShown(), 1);
    const int day = table->model()->index(1, 1).data().toInt();
    const QDate before = first.addMonths(-1);
    const QDate shownFrom = day == 1 ? first : QDate(before.year(), before.month(), day);
    const QDate monday = shownFrom.addDays(7 * (row - 1));
    // A row across two months is labelled by its days of the month shown (one year, one week).
    QDate labelled = monday;
    for (int i = 0; i < 7; ++i)
        if (monday.addDays(i).month() == first.month()) {
            labelled = monday.addDays(i);
            break;
        }
    return QString::number(Consiste::NumeroSemana(DateTime::fromQDate(labelled)));
}

void TDateEditPlus::calendarPicked(const QDate& date)
{
    closeCalendar();
    Dispatch::guard([&] { SetDate(DateTime::fromQDate(date)); });
}

// The keyboard goes back to the edit: a hidden popup keeps the focus otherwise.
void TDateEditPlus::closeCalendar()
{
    m_calendar->hide();
    setFocus(Qt::PopupFocusReason);
}

bool TDateEditPlus::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_calendar && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        closeCalendar();
        return true;
    }
    return TMaskEdit::eventFilter(watched, event);
}

void TDateEditPlus::keyPressEvent(QKeyEvent* event)
{
    const bool calendarKey = event->key() == Qt::Key_F4 ||
                             (event->key() == Qt::Key_Down && event->modifiers().testFlag(Qt::AltModifier));
    if (calendarKey) {
        Dispatch::guard([this] { showCalendar(); });
        return;
    }
    TMaskEdit::keyPressEvent(event);
}

// An empty mask has nowhere to type but its start.
void TDateEditPlus::resizeEvent(QResizeEvent* event)
{
    TMaskEdit::resizeEvent(event);
    const int side = height() - 4;
    m_button->setGeometry(width() - side - 2, 2, side, side);
    setTextMargins(0, 0, side + 2, 0);
}

void TDateEditPlus::refreshColor()
{
    QPalette p = palette();
    const bool holdsDate = typedDate().isValid();
    p.setColor(QPalette::Text, holdsDate ? ValidDateColor : toQColor(TColor::clWindowText));
    setPalette(p);
}
