#pragma once
#include "FrameworkExport.h"

#include <QObject>

class TADOIBQuery;

// Links a dataset to the controls and pickers that show it.
class FRAMEWORK_EXPORT TDataSource : public QObject
{
    Q_OBJECT
public:
    explicit TDataSource(QObject* owner = nullptr) : QObject(owner) {}
    TADOIBQuery* DataSet = nullptr;
};
