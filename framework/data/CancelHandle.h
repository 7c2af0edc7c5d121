#pragma once
#include "FrameworkExport.h"

#include <QString>
#include <memory>

// Stops the statement running on one connection, from any thread: SQLite sqlite3_interrupt, PostgreSQL
// PQcancel (a PGcancel taken with PQgetCancel), Firebird fb_cancel_operation(fb_cancel_raise), through the
// Qt driver's handle(). Taken in the thread that owns the open connection.
class FRAMEWORK_EXPORT CancelHandle
{
public:
    // The connection's handle (the one already taken and not released, or a new one); throws EUserError
    // when the connection is not open or its driver cannot be cancelled.
    static std::shared_ptr<CancelHandle> of(const QString& connectionName);
    ~CancelHandle();
    CancelHandle(const CancelHandle&) = delete;
    CancelHandle& operator=(const CancelHandle&) = delete;

    void cancel();           // any thread; safe when nothing runs or after release()
    // As cancel(), for a connection about to be thrown away, when a cancel did not stop the statement:
    // Firebird's server finishes a sort before it looks at a cancel, and a PostgreSQL cancel that arrives
    // before its statement is lost while the client drains the stream. The connection's client side is
    // closed (fb_cancel_abort; the socket shut down after a second PQcancel) and every later call on it fails.
    void abort();
    bool cancelled() const;  // the statement's failure after cancel() is then reported as EAbort
    void release();          // owning thread, before the connection closes

private:
    struct State;
    explicit CancelHandle(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};
