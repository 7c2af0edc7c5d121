#include "ProductData.h"

void ValidEx(TDataSource*, int, QString&, const TValidOptions&, const QString&, bool)
{
    // TODO(lookup)
}

namespace Lib00210 {
QVariantList Dados_Produto(const QString&)
{
    return {QString()}; // TODO(lookup)
}
} // namespace Lib00210
