/*
 * A button whose click first probes its data source for one row, then either tells the user there
 * is nothing to choose or opens the lookup dialog.
 */
#include "TButtonFlat.h"
#include "data/ProductData.h"
#include "data/SqlFetch.h"
#include "data/TADOIBQuery.h"
#include "data/TDataSource.h"
#include "services/Dialogs.h"
#include "services/Errors.h"

#include <QSqlQuery>

TBtnPesquisa::TBtnPesquisa(QWidget* parent) : TButtonFlat(parent)
{
    // The search occupies OnClick itself, so assigning another handler replaces it; code that
    // reacts to a choice belongs in OnAfterPesq.
    OnClick = [this](QObject*) { Pesquisar(); };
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
