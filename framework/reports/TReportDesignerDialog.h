#pragma once
#include "FrameworkExport.h"
#include "data/TParams.h"

#include <QObject>
#include <functional>

// The report designer component of a report window: before every run of a report query it raises
// BeforeGetQueryParams with the query's parameters, so that the window fills them.
class FRAMEWORK_EXPORT TReportDesignerDialog : public QObject
{
    Q_OBJECT
public:
    explicit TReportDesignerDialog(QObject* owner = nullptr) : QObject(owner) {}

    using TGetQueryParamsEvent = std::function<void(TParams& params, bool& handled)>;
    TGetQueryParamsEvent BeforeGetQueryParams;

    // Raises the event (errors pass to the caller: the run that asked for the parameters).
    void raiseBeforeGetQueryParams(TParams& params)
    {
        bool handled = false;
        if (BeforeGetQueryParams)
            BeforeGetQueryParams(params, handled);
    }
};

// Whether the list holds a parameter of that name (letter case ignored, as ParamByName).
FRAMEWORK_EXPORT bool ExistParam(const TParams& params, const QString& name);
