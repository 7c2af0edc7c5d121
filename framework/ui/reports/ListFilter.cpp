#include "ListFilter.h"
#include "core/Errors.h"
#include "core/ListFormat.h"
#include "core/TMessages.h"
#include "data/TADOIBQuery.h"
#include "ui/controls/TButtonFlat.h"
#include "ui/controls/TControl.h"
#include "ui/controls/TRadioButton.h"
#include "ui/dialogs/ListPicker.h"

#include <QJsonArray>
#include <QLabel>
#include <QScopeGuard>
#include <stdexcept>

ListFilter::ListFilter(const Row& row, QString& list, const TMessages* catalogue,
                       std::function<void()> changed)
    : m_row(row), m_list(&list), m_catalogue(catalogue), m_changed(std::move(changed))
{
}

void ListFilter::chooseAll()
{
    m_row.search->setEnabled(false);
    *m_list = QStringLiteral("T");
    show();
}

void ListFilter::chooseList()
{
    m_list->clear();
    m_row.search->setEnabled(true);
    show();
}

void ListFilter::pick()
{
    {
        // Reopened at every pick, so that rows added since the last one show; closed after it, so that
        // no statement stays open on the database while the window waits.
        const auto release = qScopeGuard([this] { m_row.query->Close(); });
        m_row.query->Close();
        m_row.query->Open();
        const QString title = m_catalogue->Msg(QString::fromLatin1(m_row.titleKey)) + u'|' +
                              m_catalogue->Msg(QString::fromLatin1(m_row.emptyKey));
        PesquisaLista(m_row.source, QString::fromLatin1(m_row.keyField), title, false, *m_list);
    }
    m_names = namesOf();
    show();
}

// The focus alone (a click released off the radio) does not choose "Lista": the report would filter
// by a pick the window does not show.
void ListFilter::keyDown(int key)
{
    if (key == VK::F9 && m_row.lista->isChecked())
        pick();
}

RuleCheck ListFilter::check(bool obrigatorio) const
{
    // Empty means nothing at all: "T" and any pick count as given.
    if (obrigatorio && m_row.lista->isChecked() && m_list->isEmpty())
        return RuleFailure{QString::fromLatin1(m_row.requiredKey), m_row.lista, {}, true};
    return std::nullopt;
}

QStringList ListFilter::parameterNames() const
{
    const QString base = QString::fromLatin1(m_row.parameter);
    QStringList names{base};
    for (int i = 1; i <= m_row.copies; ++i)
        names << base + QString::number(i);
    return names;
}

// The names of the listed codes; read after a pick, the query closed again at once.
QMap<QString, QString> ListFilter::namesOf() const
{
    TADOIBQuery* query = m_row.query;
    const TADOIBStringField* key = query->FieldByName(QString::fromLatin1(m_row.keyField));
    const TADOIBStringField* name = query->FieldByName(QString::fromLatin1(m_row.nameField));
    if (!key || !name) // the window's declaration, not the user's doing
        throw std::logic_error("the list query " + query->objectName().toStdString() + " declares no field " +
                               (key ? m_row.nameField : m_row.keyField));
    const auto release = qScopeGuard([query] { query->Close(); });
    query->Close();
    query->Open();
    QMap<QString, QString> names;
    for (query->First(); !query->Eof(); query->Next())
        names.insert(key->AsString(), name->AsString());
    return names;
}

// The count and the first codes beside "Todas"/"Todos", the names in the tooltip.
void ListFilter::show()
{
    QLabel* label = m_row.picked;
    const QStringList codes = ListFormat::decode(*m_list);
    if (codes.isEmpty()) {
        label->clear();
        label->setToolTip(QString());
        label->setAccessibleDescription(QString());
    } else {
        const QString full =
            QString::number(codes.size()) + QStringLiteral(": ") + codes.join(QStringLiteral(", "));
        label->setText(label->fontMetrics().elidedText(full, Qt::ElideRight, label->width()));
        QStringList lines;
        for (const QString& code : codes)
            lines << code + QStringLiteral(" — ") + m_names.value(code);
        label->setToolTip(lines.join(u'\n'));
        label->setAccessibleDescription(QString::number(codes.size()) + QStringLiteral(" escolhidos: ") +
                                        lines.join(QStringLiteral("; ")));
    }
    if (m_changed)
        m_changed();
}

QJsonObject ListFilter::state() const
{
    if (ListFormat::isAll(*m_list))
        return {{QStringLiteral("mode"), QStringLiteral("all")}};
    return {{QStringLiteral("mode"), QStringLiteral("list")},
            {QStringLiteral("codes"), QJsonArray::fromStringList(ListFormat::decode(*m_list))}};
}

void ListFilter::apply(const QJsonObject& state)
{
    // Checked by code, a radio runs its handler only when it was not checked; the handler runs here
    // either way, so that the row starts from its choice's own state.
    if (state.value(QStringLiteral("mode")).toString() != QLatin1String("list")) {
        m_row.all->setChecked(true);
        chooseAll();
        return;
    }
    m_row.lista->setChecked(true);
    chooseList();
    m_names = namesOf();
    QStringList kept, gone;
    for (const QJsonValue& v : state.value(QStringLiteral("codes")).toArray())
        (m_names.contains(v.toString()) ? kept : gone) << v.toString();
    *m_list = ListFormat::encode(kept); // the codes still there are kept
    show();
    if (!gone.isEmpty())
        throw EUserError(QStringLiteral("não existe(m) mais %1").arg(gone.join(QStringLiteral(", "))));
}
