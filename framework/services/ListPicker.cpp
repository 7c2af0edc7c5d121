/*
 * Leaves the list string untouched in both functions; exec() reports this as false.
 */
#include "ListPicker.h"

namespace ListPicker {
bool exec(QWidget*, TDataSource*, const QString&, const QString&, QString&)
{
    return false; // TODO(dates)
}
} // namespace ListPicker

void PesquisaLista(TDataSource*, const QString&, const QString&, bool, QString&)
{
    // TODO(dates)
}
