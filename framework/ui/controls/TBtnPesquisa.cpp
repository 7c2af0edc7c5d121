#include "TButtonFlat.h"
#include "data/ProductData.h"
#include "data/TDataSource.h"
#include "ui/dialogs/Dialogs.h"
#include "core/Errors.h"

#include <QSqlQuery>

TBtnPesquisa::TBtnPesquisa(QWidget* parent) : TButtonFlat(parent)
{
    OnClick = [this](QObject*) { Pesquisar(); };
}

void TBtnPesquisa::Pesquisar()
{
    if (!DataSource || !DataSource->DataSet)
        return;
    // One row read, never the list: an empty list gets its notice instead of an empty dialog.
    if (!ListSql::select(DataSource->DataSet, QString(), {}, QString(), 1)->next()) {
        Dialogs::service().showInfo(EmptyError.isEmpty() ? QStringLiteral("Não há registros cadastrados.")
                                                         : EmptyError);
        return;
    }
    if (Dialogs::service().lookup(DataSource, Title) && OnAfterPesq)
        OnAfterPesq(this);
}
