#include "TButtonFlat.h"
#include "services/Dialogs.h"
#include "services/Errors.h"

TBtnPesquisa::TBtnPesquisa(QWidget* parent) : TButtonFlat(parent)
{
    OnClick = [this](QObject*) { Pesquisar(); };
}

void TBtnPesquisa::Pesquisar()
{
    if (!DataSource)
        return;
    // TODO(lookup): EmptyError for an empty list
    if (Dialogs::service().lookup(DataSource, Title) && OnAfterPesq)
        OnAfterPesq(this);
}
