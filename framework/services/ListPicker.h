#pragma once
#include "FrameworkExport.h"

#include <QString>

class QWidget;
class TDataSource;

namespace ListPicker {
// The multi-selection dialog behind PesquisaLista; false when cancelled (list unchanged).
FRAMEWORK_EXPORT bool exec(QWidget* parent, TDataSource* source, const QString& keyField,
                           const QString& caption, QString& list);
} // namespace ListPicker

// Multi-selection over the rows of a data source's query. The title is "caption|notice": the
// caption heads the picker, the notice is shown instead when the query has no rows. The list string
// comes in pre-selecting its codes and goes out holding the picked ones (see ListFormat.h); cancel
// leaves it as it was. The Boolean is reserved and ignored.
FRAMEWORK_EXPORT void PesquisaLista(TDataSource* source, const QString& keyField, const QString& title,
                                    bool reserved, QString& list);
