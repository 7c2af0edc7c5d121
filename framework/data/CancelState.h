#pragma once
// Inside the data layer only: what the statement runner asks of a connection's cancel handle.
#include <QString>

namespace CancelState {
// Whether a handle taken on the connection was cancelled: its statements then end in EAbort.
bool cancelled(const QString& connectionName);
// Throws EAbort when the connection's handle was cancelled.
void throwIfCancelled(const QString& connectionName);
} // namespace CancelState
