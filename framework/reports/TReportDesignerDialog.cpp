/*
 * Tells whether a parameter list holds a name, from FindParam's null.
 */
#include "TReportDesignerDialog.h"

bool ExistParam(const TParams& params, const QString& name)
{
    return params.FindParam(name) != nullptr;
}
