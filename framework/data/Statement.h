#pragma once
#include "FrameworkExport.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <utility>
#include <vector>

class QSqlQuery;

namespace Statement {
using Binds = std::vector<std::pair<QString, QVariant>>; // parameter name without ':', value

// The one way the data layer runs a statement: on an open connection, forward only, every value
// bound. Any failure throws EDatabaseError in one wording, naming the database and the statement.
FRAMEWORK_EXPORT std::unique_ptr<QSqlQuery> run(const QString& connectionName, const QString& name,
                                                const QString& text, const Binds& binds);
// That wording, for a failure found before the statement reaches the database.
FRAMEWORK_EXPORT QString errorText(const QString& connectionName, const QString& name, const QString& detail);
} // namespace Statement
