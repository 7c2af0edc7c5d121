#include "ProductLookup.h"

namespace ProductLookup {
bool exec(QWidget*, TDataSource*, const QString&)
{
    return false; // TODO(lookup)
}
} // namespace ProductLookup
