#pragma once
#include "FrameworkExport.h"

#include <QString>
#include <QVariantList>

class TDataSource;

enum class TValidOption { voAllowPartial };
using TValidOptions = QList<TValidOption>;

// Checks a code against the list of a data source with a keyed look-up (never a scan): returns when
// the code is there, else tells the user and throws EAbort. The code may come back normalised.
FRAMEWORK_EXPORT void ValidEx(TDataSource* source, int pictType, QString& code, const TValidOptions& options,
                              const QString& message, bool abort);

namespace Lib00210 {
// The product's data by its tree code: element 0 is its name. Throws EUserError when it is not there.
FRAMEWORK_EXPORT QVariantList Dados_Produto(const QString& code);
} // namespace Lib00210
