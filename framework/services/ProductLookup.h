#pragma once
#include "FrameworkExport.h"

#include <QString>

class QWidget;
class TDataSource;

namespace ProductLookup {
// The single-pick lookup dialog behind TBtnPesquisa; true when a row was picked, the data source's
// dataset then standing on it.
FRAMEWORK_EXPORT bool exec(QWidget* parent, TDataSource* source, const QString& title);
} // namespace ProductLookup
