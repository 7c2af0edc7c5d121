/*
 * Opens the lookup over DataSource, from a click or from a key pressed in the associated edit.
 * Both routes end in Pesquisar, which reads one row first, then shows either a notice or the
 * dialog, and raises OnAfterPesq only when the dialog returns true.
 */
#include "core/Errors.h"
#include "data/ProductData.h"
#include "data/SqlFetch.h"
#include "data/TADOIBQuery.h"
#include "data/TDataSource.h"
#include "ui/controls/TButtonFlat.h"
#include "ui/dialogs/Dialogs.h"

#include <QKeyEvent>
#include <QSqlQuery>

TBtnPesquisa::TBtnPesquisa(QWidget* parent) : TButtonFlat(parent)
{
    OnClick = [this](QObject*) { Pesquisar(); };
}

void TBtnPesquisa::setAssociate(QWidget* edit)
{
    // The old edit loses the filter first; otherwise its events would still pass through this
    // button. A null edit just detaches.
    if (m_associate)
        m_associate->removeEventFilter(this);
    m_associate = edit;
    if (edit)
        edit->installEventFilter(this);
}

bool TBtnPesquisa::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_associate && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool lookupKey = key->key() == Qt::Key_F9 ||
                               (key->key() == Qt::Key_Down && key->modifiers().testFlag(Qt::AltModifier));
        if (lookupKey) {
            Click(); // the click's own path: nothing while the button is disabled
            // Returning true stops the key here, so the edit does not act on it as well.
            return true;
        }
    }
    return TButtonFlat::eventFilter(watched, event);
}

void TBtnPesquisa::Pesquisar()
{
    if (!DataSource || !DataSource->DataSet)
        return;
    // One row read, never the list: an empty list gets its notice instead of an empty dialog.
    TADOIBQuery* list = DataSource->DataSet;
    const auto first = ListSql::select(list, QString(), {}, QString(), 1);
    if (!SqlFetch::next(*first, list->description(), list->connectionName())) {
        Dialogs::service().showInfo(EmptyError.isEmpty() ? QStringLiteral("Não há registros cadastrados.")
                                                         : EmptyError);
        return;
    }
    if (Dialogs::service().lookup(DataSource, Title) && OnAfterPesq)
        OnAfterPesq(this);
}
