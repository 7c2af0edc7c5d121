/*
 * Turns a filter window's controls into a JSON object and back, and reports changes to them. Each
 * group of controls is handled only when its pointers are set, so one object serves windows with
 * different fields. Saving reads the controls straight into the JSON; loading runs each group as a
 * separate step, collecting a sentence for each one refused. Loading also runs the controls' own
 * handlers, so that whatever depends on them follows the loaded values.
 */
#include "FilterFields.h"
#include "core/Consiste.h"
#include "core/Errors.h"
#include "core/Lumeris.h"
#include "data/ProductData.h"
#include "ui/controls/TDateEditPlus.h"
#include "ui/controls/TEdit.h"
#include "ui/controls/TRadioButton.h"
#include "ui/controls/TSpinEdit.h"
#include "ui/reports/ListFilter.h"

#include <QLineEdit>
#include <tuple>

namespace {

// An empty masked edit still shows its picture's separators: that is no code.
QString productCode(const TMaskEdit* edit)
{
    return Consiste::EmptyString(edit->Text()) ? QString() : edit->Text().trimmed();
}

// An empty or invalid edit gives a null QDate; the date is converted only once both tests have
// passed.
QDate fieldDate(TDateEditPlus* date)
{
    return Consiste::EmptyString(date->Text()) || !date->IsDateValid() ? QDate()
                                                                       : DateTime::toQDate(date->GetDate());
}

// Checked by code, a radio runs its handler only when it was not checked; it runs here either way, so
// that the controls it governs follow the choice.
void choose(TRadioButton* radio)
{
    radio->setChecked(true);
    if (radio->OnClick)
        radio->OnClick(radio);
}

} // namespace

QJsonObject FilterFields::state(const FilterVariants::Validity& rule) const
{
    QJsonObject state;
    for (const ListFilter* l : lists)
        state.insert(QString::fromLatin1(l->row().key), l->state());
    if (validFrom && validTo) {
        FilterVariants::Validity validity = rule;
        // Only a fixed period takes its dates from the edits; a rule of another kind is stored as
        // the caller passed it, whatever dates the window shows.
        if (validity.kind == FilterVariants::Validity::Kind::Fixed) {
            validity.from = fieldDate(validFrom);
            validity.to = fieldDate(validTo);
        }
        state.insert(QStringLiteral("validity"), FilterVariants::toJson(validity));
    }
    if (productFrom && productTo)
        state.insert(QStringLiteral("products"),
                     QJsonObject{{QStringLiteral("from"), productCode(productFrom)},
                                 {QStringLiteral("to"), productCode(productTo)}});
    // With neither radio checked the ordering is saved as "code", which is also what loading
    // chooses for a missing or unknown value.
    if (byCode && alphabetical)
        state.insert(QStringLiteral("ordering"),
                     alphabetical->isChecked() ? QStringLiteral("alpha") : QStringLiteral("code"));
    if (level)
        state.insert(QStringLiteral("level"), level->Value());
    return state;
}

QStringList FilterFields::apply(const QJsonObject& state) const
{
    QStringList notes;
    // A part that cannot be read is named and skipped; the rest loads.
    const auto part = [&](const QString& what, const std::function<void()>& load) {
        // Only EUserError becomes a note: a product 123 that is gone gives "Produto inicial: 123
        // não existe mais." Other exceptions, such as the std::logic_error of a list query lacking
        // a declared field, leave apply with the later parts not loaded.
        try {
            load();
        } catch (const EUserError& e) {
            notes << QStringLiteral("%1: %2.").arg(what, e.text());
        }
    };
    // A list absent from the state arrives as an empty object, which ListFilter::apply takes as
    // "all".
    for (ListFilter* l : lists)
        part(QString::fromUtf8(l->row().what),
             [&] { l->apply(state.value(QString::fromLatin1(l->row().key)).toObject()); });

    if (validFrom && validTo)
        part(QStringLiteral("Validade"), [&] {
            // The rule is resolved against the current date at each load, so a period that is not
            // fixed can give other dates than when it was saved.
            const auto [from, to] = FilterVariants::resolve(
                FilterVariants::validityFromJson(state.value(QStringLiteral("validity")).toObject()),
                DateTime::toQDate(DateTime::Date()));
            for (const auto& [date, edit] : {std::pair{from, validFrom}, std::pair{to, validTo}}) {
                if (date.isValid())
                    edit->SetDate(DateTime::fromQDate(date));
                else
                    edit->setText(QString());
                // What the window shows of a date (its week, its day) follows even when it did not change.
                if (edit->OnDateChange)
                    edit->OnDateChange(edit);
            }
        });

    if (productFrom && productTo) {
        const QJsonObject products_ = state.value(QStringLiteral("products")).toObject();
        // The two ends are separate parts: a first code that is refused does not keep the last one
        // from loading.
        for (const auto& [key, what, edit, name] :
             {std::tuple{QStringLiteral("from"), QStringLiteral("Produto inicial"), productFrom,
                         productFromName},
              std::tuple{QStringLiteral("to"), QStringLiteral("Produto final"), productTo, productToName}})
            part(what, [&, key = key, edit = edit, name = name] {
                // Files saved before empty codes were stored as "" hold the picture's separators instead.
                const QString code = products_.value(key).toString().trimmed();
                // Cleared before the checks, so that an empty or refused code does not leave the
                // previous product in the window.
                edit->setText(QString());
                name->setText(QString());
                if (Consiste::EmptyString(code))
                    return;
                // The lookup works on a copy; the edit and the name use the code as it was saved.
                QString found = code;
                if (!CodeInList(products, Lumeris::ptProduto, found))
                    throw EUserError(QStringLiteral("%1 não existe mais").arg(code));
                edit->setText(code);
                name->setText(Lib00210::Dados_Produto(code).value(0).toString());
            });
    }

    if (byCode && alphabetical)
        part(QStringLiteral("Ordenação"), [&] {
            choose(state.value(QStringLiteral("ordering")).toString() == QLatin1String("alpha") ? alphabetical
                                                                                                : byCode);
            if (!level)
                return;
            // A missing or non-numeric level reads as 0 and goes through the same range check.
            const int value = state.value(QStringLiteral("level")).toInt();
            // By now the ordering is already chosen and stays so; only the level keeps its old
            // value. With limits 1 to 5, a saved 7 gives "Ordenação: nível 7 fora de 1 a 5."
            if (value < level->MinValue() || value > level->MaxValue())
                throw EUserError(QStringLiteral("nível %1 fora de %2 a %3")
                                     .arg(value)
                                     .arg(level->MinValue())
                                     .arg(level->MaxValue()));
            level->setValue(value);
        });
    return notes;
}

// The connections end when context is destroyed. They also fire for values set by code, so one
// apply can call changed several times.
void FilterFields::watch(QObject* context, const std::function<void()>& changed) const
{
    for (TRadioButton* r : {byCode, alphabetical})
        if (r)
            QObject::connect(r, &QAbstractButton::toggled, context, changed);
    // Picking other codes while "Lista" stays checked toggles neither radio; that change is
    // reported by the callback ListFilter calls from show().
    for (const ListFilter* l : lists)
        for (TRadioButton* r : {l->row().all, l->row().lista})
            QObject::connect(r, &QAbstractButton::toggled, context, changed);
    // The casts give the list one element type and keep null pointers null. The level is watched
    // through its inner line edit.
    for (QLineEdit* e : {static_cast<QLineEdit*>(productFrom), static_cast<QLineEdit*>(productTo),
                         static_cast<QLineEdit*>(validFrom), static_cast<QLineEdit*>(validTo),
                         level ? level->findChild<QLineEdit*>() : nullptr})
        if (e)
            QObject::connect(e, &QLineEdit::textChanged, context, changed);
}
