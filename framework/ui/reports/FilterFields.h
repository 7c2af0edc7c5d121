#pragma once
#include "FrameworkExport.h"
#include "core/FilterVariants.h"

#include <QJsonObject>
#include <QStringList>
#include <functional>
#include <vector>

class ListFilter;
class QObject;
class TDataSource;
class TDateEditPlus;
class TEdit;
class TMaskEdit;
class TRadioButton;
class TSpinEdit;

// The fields a filter window declares to its base window, which saves and loads its variants from them
// and counts again when one changes. A part left null is one the window does not have.
class FRAMEWORK_EXPORT FilterFields
{
public:
    std::vector<ListFilter*> lists;
    // The validity period.
    TDateEditPlus* validFrom = nullptr;
    TDateEditPlus* validTo = nullptr;
    // The product range: the code edits, the name boxes beside them, the list the codes must be in.
    TMaskEdit* productFrom = nullptr;
    TMaskEdit* productTo = nullptr;
    TEdit* productFromName = nullptr;
    TEdit* productToName = nullptr;
    TDataSource* products = nullptr;
    // The ordering: by code, or alphabetical within a level of the code.
    TRadioButton* byCode = nullptr;
    TRadioButton* alphabetical = nullptr;
    TSpinEdit* level = nullptr;

    // The fields as a variant's state, with the validity rule asked for; and back, returning what could
    // not be loaded, one sentence per part (the rest loads).
    QJsonObject state(const FilterVariants::Validity& rule) const;
    QStringList apply(const QJsonObject& state) const;

    // Calls changed whenever what a field holds changes; the lists tell through their own rows.
    void watch(QObject* context, const std::function<void()>& changed) const;
};
