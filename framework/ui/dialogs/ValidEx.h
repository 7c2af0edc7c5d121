#pragma once
#include "FrameworkExport.h"
#include "data/ProductData.h"

// Checks a code against the list of a data source with a keyed look-up (never a scan): returns true
// when the code is there. Otherwise it shows the message (empty: "Produto não cadastrado.") and, with
// abort, throws EAbort; without abort it returns false. The code comes back without outer blanks.
FRAMEWORK_EXPORT bool ValidEx(TDataSource* source, int pictType, QString& code, const TValidOptions& options,
                              const QString& message, bool abort);
// The same look-up, telling nothing: the message ValidEx would show, empty when the code is there.
FRAMEWORK_EXPORT QString ValidExMessage(TDataSource* source, int pictType, QString& code,
                                        const QString& message);
