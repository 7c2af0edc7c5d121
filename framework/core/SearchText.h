#pragma once
#include "FrameworkExport.h"

#include <QString>

namespace SearchText {
// What searches compare: the text without accents and with its letter case folded.
FRAMEWORK_EXPORT QString fold(const QString& text);
} // namespace SearchText
