#pragma once
#include "FrameworkExport.h"

#include <QIcon>
#include <QPixmap>

// The framework's small button images, drawn rather than shipped.
namespace Glyphs {
// A magnifier: enabled and disabled images side by side, for TButtonFlat::setGlyph.
FRAMEWORK_EXPORT QPixmap search();
FRAMEWORK_EXPORT QIcon calendar();
FRAMEWORK_EXPORT QIcon print();
FRAMEWORK_EXPORT QIcon preview();
FRAMEWORK_EXPORT QIcon saveAs();
FRAMEWORK_EXPORT QIcon editReport();
} // namespace Glyphs
