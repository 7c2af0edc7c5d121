#pragma once
#include <QString>

// The demo's report folder holds copies of the shipped definitions, which the user may change or
// add to. A shipped definition the user never changed follows the shipped one when it changes; one
// the user changed is kept as it is.
namespace DemoReports {
// Seeds `folder` from `shipped`. The checksums of the shipped files last copied are kept in
// "<folder>/.shipped" so that an untouched copy can be told from one the user edited.
void refresh(const QString& shipped, const QString& folder);
} // namespace DemoReports
