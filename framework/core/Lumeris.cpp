/*
 * Holds the session's branch and product picture in process-wide variables; the picture functions
 * share one lookup, which throws std::invalid_argument for an unknown type.
 */
#include "Lumeris.h"

#include <stdexcept>

namespace {
QString g_filial;
TDBPicture g_productPicture;

TDBPicture& picture(int pictType)
{
    if (pictType != Lumeris::ptProduto)
        throw std::invalid_argument("unknown picture type " + std::to_string(pictType));
    return g_productPicture;
}
} // namespace

namespace Lumeris {

QString FiliProc()
{
    return g_filial;
}

void setFilial(const QString& branch)
{
    g_filial = branch;
}

QString DBPict(int pictType)
{
    return picture(pictType).editMask();
}

TDBPicture* DBPictObj(int pictType)
{
    // Points at the global itself, so a later setPicture shows through it.
    return &picture(pictType);
}

void setPicture(int pictType, const QString& pictureText)
{
    picture(pictType) = TDBPicture(pictureText);
}

} // namespace Lumeris
