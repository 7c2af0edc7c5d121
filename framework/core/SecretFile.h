#pragma once
#include "FrameworkExport.h"

#include <QString>

namespace SecretFile {
// The secret a password file holds (its final newline is no part of it). The file must be a regular
// file of this user that nobody else can read or write; else, or when it cannot be read, throws
// EUserError naming the file and whose password it holds ("do banco de dados X").
FRAMEWORK_EXPORT QString read(const QString& path, const QString& whose);
} // namespace SecretFile
