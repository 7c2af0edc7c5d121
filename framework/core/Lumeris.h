#pragma once
#include "FrameworkExport.h"
#include "core/TDBPicture.h"

#include <QString>

// The session the host gives every screen: the branch the user works in and the code pictures.
namespace Lumeris {
// Picture types; only product codes exist so far.
enum TPictType { ptProduto = 0 };

FRAMEWORK_EXPORT QString FiliProc();
FRAMEWORK_EXPORT void setFilial(const QString& branch);

FRAMEWORK_EXPORT QString DBPict(int pictType);
FRAMEWORK_EXPORT TDBPicture* DBPictObj(int pictType);
FRAMEWORK_EXPORT void setPicture(int pictType, const QString& picture);
} // namespace Lumeris
