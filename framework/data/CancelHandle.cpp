#include "CancelHandle.h"
#include "CancelState.h"
#include "SqlDialect.h"
#include "core/Errors.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>
#include <atomic>
#include <ibase.h>
#include <libpq-fe.h>
#include <mutex>
#include <sys/socket.h>
#include <sqlite3.h>

struct CancelHandle::State
{
    enum class Kind { SQLite, PostgreSQL, Firebird };
    QString connection;
    Kind kind = Kind::SQLite;
    std::mutex mutex; // cancel() against release(): the native handle is never used once freed
    std::atomic<bool> cancelled{false};
    bool released = false;
    sqlite3* sqlite = nullptr;
    PGcancel* postgres = nullptr;
    int postgresSocket = -1;
    isc_db_handle firebird = 0;
};

namespace {

std::mutex& registryMutex()
{
    static std::mutex m;
    return m;
}

// The handle taken on each connection, until it is released.
QHash<QString, std::weak_ptr<CancelHandle>>& registry()
{
    static QHash<QString, std::weak_ptr<CancelHandle>> map;
    return map;
}

// SQLite's interrupt only reaches statements running at the time; the progress handler also stops one
// that starts after cancel(), so that no cancel is ever lost between two statements.
int sqliteProgress(void* flag)
{
    return static_cast<std::atomic<bool>*>(flag)->load(std::memory_order_relaxed) ? 1 : 0;
}

} // namespace

CancelHandle::CancelHandle(std::unique_ptr<State> state) : m_state(std::move(state)) {}

CancelHandle::~CancelHandle()
{
    release();
}

std::shared_ptr<CancelHandle> CancelHandle::of(const QString& connectionName)
{
    {
        std::lock_guard lock(registryMutex());
        if (auto existing = registry().value(connectionName).lock())
            return existing;
    }
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (!db.isOpen() || !db.driver())
        throw EUserError(QStringLiteral("A conexão '%1' não está aberta: não há consulta para interromper.")
                             .arg(connectionName));
    auto state = std::make_unique<State>();
    state->connection = connectionName;
    const QVariant handle = db.driver()->handle();
    const QString driver = db.driverName();
    const SqlDialect dialect = SqlDialects::of(db);
    bool ok = handle.isValid();
    if (ok && dialect == SqlDialect::SQLite && qstrcmp(handle.typeName(), "sqlite3*") == 0) {
        state->kind = State::Kind::SQLite;
        state->sqlite = *static_cast<sqlite3* const*>(handle.constData());
        ok = state->sqlite != nullptr;
        if (ok) // every 1000 virtual machine steps: well under a millisecond
            sqlite3_progress_handler(state->sqlite, 1000, sqliteProgress, &state->cancelled);
    } else if (ok && dialect == SqlDialect::PostgreSQL && qstrcmp(handle.typeName(), "pg_conn*") == 0) {
        state->kind = State::Kind::PostgreSQL;
        PGconn* conn = *static_cast<PGconn* const*>(handle.constData());
        state->postgres = conn ? PQgetCancel(conn) : nullptr;
        state->postgresSocket = conn ? PQsocket(conn) : -1;
        ok = state->postgres != nullptr;
    } else if (ok && dialect == SqlDialect::Firebird && handle.metaType() == QMetaType::fromType<isc_db_handle>()) {
        state->kind = State::Kind::Firebird;
        state->firebird = *static_cast<const isc_db_handle*>(handle.constData());
        ok = state->firebird != 0;
    } else {
        ok = false;
    }
    if (!ok)
        throw EUserError(QStringLiteral("As consultas da conexão '%1' (%2) não podem ser interrompidas.")
                             .arg(connectionName, driver));
    std::shared_ptr<CancelHandle> made(new CancelHandle(std::move(state)));
    std::lock_guard lock(registryMutex());
    registry().insert(connectionName, made);
    return made;
}

void CancelHandle::cancel()
{
    std::lock_guard lock(m_state->mutex);
    m_state->cancelled = true;
    if (m_state->released)
        return;
    switch (m_state->kind) {
    case State::Kind::SQLite:
        sqlite3_interrupt(m_state->sqlite);
        break;
    case State::Kind::PostgreSQL: {
        char error[256];
        PQcancel(m_state->postgres, error, sizeof error); // a failed request leaves the statement to finish
        break;
    }
    case State::Kind::Firebird: {
        ISC_STATUS_ARRAY status;
        fb_cancel_operation(status, &m_state->firebird, fb_cancel_raise);
        break;
    }
    }
}

void CancelHandle::abort()
{
    if (m_state->kind == State::Kind::SQLite)
        return cancel();
    std::lock_guard lock(m_state->mutex);
    m_state->cancelled = true;
    if (m_state->released)
        return;
    if (m_state->kind == State::Kind::Firebird) {
        ISC_STATUS_ARRAY status;
        fb_cancel_operation(status, &m_state->firebird, fb_cancel_abort);
    } else if (m_state->postgresSocket >= 0) {
        // A cancel that reached the server before its statement did is lost, and the client would then
        // drain the whole stream: the cancel is sent again for the server, and the socket is shut down so
        // that the client's wait ends at once. The descriptor is the connection's until release(), which
        // the mutex orders.
        char error[256];
        PQcancel(m_state->postgres, error, sizeof error);
        ::shutdown(m_state->postgresSocket, SHUT_RDWR);
    }
}

bool CancelHandle::cancelled() const
{
    return m_state->cancelled;
}

void CancelHandle::release()
{
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->released)
            return;
        m_state->released = true;
        if (m_state->kind == State::Kind::SQLite)
            sqlite3_progress_handler(m_state->sqlite, 0, nullptr, nullptr);
        if (m_state->postgres)
            PQfreeCancel(m_state->postgres);
        m_state->postgres = nullptr;
    }
    std::lock_guard lock(registryMutex());
    const auto it = registry().find(m_state->connection);
    if (it != registry().end()) {
        const auto registered = it->lock();
        if (!registered || registered.get() == this)
            registry().erase(it);
    }
}

namespace CancelState {

bool cancelled(const QString& connectionName)
{
    std::shared_ptr<CancelHandle> handle;
    {
        std::lock_guard lock(registryMutex());
        handle = registry().value(connectionName).lock();
    }
    return handle && handle->cancelled();
}

void throwIfCancelled(const QString& connectionName)
{
    if (cancelled(connectionName))
        throw EAbort();
}

} // namespace CancelState
