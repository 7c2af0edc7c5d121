/*
 * Keeps a row per request and supplier in a SQLite file that tells how far a message got, so that
 * an interrupted run can go on without sending twice. The constructor takes a lock against other
 * runs, checks the file and only then writes to it. plan() makes the row, sending() and handed()
 * move it along while the message goes out, and mark() records the outcome. recover() settles rows
 * that an ended run left halfway, so it belongs before this run's first sending(). The writing
 * methods pass through exec(), which turns a database error into an EUserError.
 */
#include "DeliveryLog.h"
#include "core/Errors.h"
#include "core/SafeFile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The position is the value of State, as stateOf() and stateName() cast between them, so the order
// must follow the enum. The words themselves are stored in the file and spelled out in the SQL
// below: a word changed here no longer matches the rows already written.
const char* const kStates[] = {"to_send", "sending", "handed", "sent", "failed"};

DeliveryLog::State stateOf(const QString& name)
{
    for (int i = 0; i < 5; ++i)
        if (name == QLatin1String(kStates[i]))
            return static_cast<DeliveryLog::State>(i);
    // A word that is none of the five reads as ToSend.
    return DeliveryLog::State::ToSend;
}

// A null text binds as NULL; the log's columns hold "" for "nothing".
QString text(const QString& s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

QString now()
{
    // UTC, so the times stay comparable when the machine's time zone or daylight saving changes.
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

} // namespace

// Identifies the request in the table. The length before each part keeps the borders apart: "ab",
// "c" and an empty period hash as "2:ab1:c0:", while "a", "bc" and an empty period hash as
// "1:a2:bc0:". A null part counts as an empty one. Another order or format of the parts would give
// new keys, and the rows of requests already sent would not be found.
QString DeliveryLog::Request::key() const
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& part : {definition, filters, period}) {
        const QByteArray bytes = part.toUtf8();
        hash.addData(QByteArray::number(bytes.size()) + ':' + bytes);
    }
    return QString::fromLatin1(hash.result().toHex());
}

// Stored by recover() as the reply of a message it closes as sent without having the server's
// answer.
QString DeliveryLog::unconfirmedReply()
{
    return QStringLiteral("sem confirmação: a execução terminou depois de entregar a mensagem inteira ao servidor");
}

QString DeliveryLog::stateName(State state)
{
    return QLatin1String(kStates[static_cast<int>(state)]);
}

// The order of the steps matters: the lock first, so that no second run is at work on the file,
// then checkReadable(), and after it the first statement that writes. The switch to WAL already
// changes the file.
DeliveryLog::DeliveryLog(const QString& folder)
{
    // Qt's connection names hold for the whole process, and adding a name again replaces the
    // connection that had it. The counter gives each log its own.
    static std::atomic<int> serial{0};
    m_connection = QStringLiteral("delivery-log-%1").arg(++serial);
    if (!QDir().mkpath(folder))
        throw EUserError(QStringLiteral("Não foi possível criar a pasta do registro de envios '%1'.").arg(folder));
    m_file = QDir(folder).filePath(QStringLiteral("envios.sqlite"));
    const QByteArray lock = QFile::encodeName(m_file + QStringLiteral(".lock"));
    // The lock sits on a file beside the database, apart from the locks SQLite takes on its own.
    // O_CLOEXEC matters because an flock lasts as long as a copy of the descriptor is open: a
    // program started from here would otherwise hold it beyond this run.
    m_lock = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_lock < 0)
        throw EUserError(QStringLiteral("Não foi possível abrir o registro de envios '%1': %2.")
                             .arg(m_file, systemErrorText(errno)));
    // LOCK_NB refuses at once instead of waiting. A second log on the same folder is refused
    // within this process too, as the lock belongs to the opened file and not to the process. The
    // system drops it when a process dies, so a .lock file left behind blocks nobody.
    if (::flock(m_lock, LOCK_EX | LOCK_NB) != 0) {
        ::close(m_lock);
        m_lock = -1;
        throw EUserError(QStringLiteral("Outro envio aos fornecedores está em andamento (registro '%1'). Espere "
                                        "que ele termine.")
                             .arg(m_file));
    }
    {
        // The block ends the life of this handle: Qt wants no QSqlDatabase copy around when the
        // destructor removes the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(m_file);
        if (!db.open())
            throw EUserError(QStringLiteral("Não foi possível abrir o registro de envios '%1': %2.")
                                 .arg(m_file, db.lastError().text()));
    }
    // A log that is damaged, not a log, or of a newer format is left exactly as it is: what it says was
    // sent must not be sent again, nor its rows written over.
    checkReadable();
    // Every change is on disk before the step that follows it: a killed run loses none.
    exec(QStringLiteral("PRAGMA journal_mode=WAL"), {});
    // In WAL mode FULL syncs at every commit, NORMAL does not. Unlike the journal mode, this
    // setting is not stored in the file, so each opening sets it again.
    exec(QStringLiteral("PRAGMA synchronous=FULL"), {});
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS delivery ("
                        " request TEXT NOT NULL, definition TEXT NOT NULL, filters TEXT NOT NULL,"
                        " period TEXT NOT NULL, supplier TEXT NOT NULL, name TEXT NOT NULL,"
                        " address TEXT NOT NULL, state TEXT NOT NULL, reply TEXT NOT NULL DEFAULT '',"
                        " message_id TEXT NOT NULL DEFAULT '', attempts INTEGER NOT NULL DEFAULT 0,"
                        " round INTEGER NOT NULL DEFAULT 0, updated TEXT NOT NULL,"
                        " PRIMARY KEY (request, supplier))"),
         {});
    // SQLite gives a new file the version 0. The number is set after the table exists, so a file
    // that carries kFormat has its table.
    if (version() == 0)
        exec(QStringLiteral("PRAGMA user_version = %1").arg(kFormat), {});
}

int DeliveryLog::version() const
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        throw unusable(q.lastError());
    return q.value(0).toInt();
}

EUserError DeliveryLog::damaged(const QString& why) const
{
    return EUserError(QStringLiteral("O registro de envios '%1' está danificado ou não é um registro de envios, e "
                                     "foi deixado como está. Restaure a cópia de segurança dele; sem ele, os pedidos "
                                     "já enviados seriam enviados de novo.")
                          .arg(m_file),
                      why);
}

// Chooses the message for an error met while the file is checked. The low byte of an SQLite code
// is its primary code: the extended code 267 is 11 + 256 and counts as 11, a damaged file. 26 is a
// file that is no database. An error without a number becomes 0 and takes the second message.
EUserError DeliveryLog::unusable(const QSqlError& error) const
{
    // SQLite's own word for a damaged file or one that is no database; anything else is the file's place.
    const int code = error.nativeErrorCode().toInt() & 0xff;
    if (code == 11 || code == 26)
        return damaged(error.databaseText());
    return EUserError(QStringLiteral("O registro de envios '%1' não pode ser usado: a pasta dele ou o arquivo não "
                                     "aceita gravação, ou não pôde ser aberto. Nada foi enviado; dê a permissão "
                                     "de gravação na pasta e envie de novo.")
                          .arg(m_file),
                      error.databaseText());
}

// quick_check answers with the single row "ok" for a sound file and otherwise with a row per
// problem, which are gathered as the detail of the error. A new, empty file passes: it is "ok" and
// has version 0.
void DeliveryLog::checkReadable() const
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(QStringLiteral("PRAGMA quick_check")))
        throw unusable(q.lastError());
    QStringList problems;
    while (q.next())
        if (const QString line = q.value(0).toString(); line != u"ok")
            problems << line;
    if (!problems.isEmpty())
        throw damaged(problems.join(u'\n'));
    if (const int v = version(); v > kFormat)
        throw EUserError(QStringLiteral("O registro de envios '%1' é de uma versão mais nova do programa (formato %2; "
                                        "esta lê até o %3) e foi deixado como está. Envie com a versão que o "
                                        "gravou.")
                             .arg(m_file)
                             .arg(v)
                             .arg(kFormat));
    // Makes sure that no read is open when the constructor goes on to change the journal mode,
    // which SQLite refuses in the middle of one.
    q.finish();
}

// The database is closed before the lock goes, so the next run cannot get the lock while this one
// still has the file open. Closing the descriptor is what releases the lock.
DeliveryLog::~DeliveryLog()
{
    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
    if (m_lock >= 0)
        ::close(m_lock);
}

// Binds the values to the question marks in their order. An UPDATE that matches no row is no error
// here, so plan() must have made the row before sending(), handed() or mark() can change it.
void DeliveryLog::exec(const QString& sql, const QVariantList& values) const
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.prepare(sql))
        throw EUserError(QStringLiteral("O registro de envios '%1' não pôde ser gravado: %2.")
                             .arg(m_file, q.lastError().text()));
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw EUserError(QStringLiteral("O registro de envios '%1' não pôde ser gravado: %2.")
                             .arg(m_file, q.lastError().text()));
}

// Can be called again for a supplier already in the log: the state stays as it is, and name and
// address are renewed only for a row waiting or failed. A sent row thus keeps the address its
// message went to. The entry returned is what the log holds, so its state tells the caller whether
// there is anything left to send.
DeliveryLog::Entry DeliveryLog::plan(const Request& request, const QString& supplier, const QString& name,
                                     const QString& address)
{
    exec(QStringLiteral("INSERT INTO delivery (request, definition, filters, period, supplier, name, address, state,"
                        " updated) VALUES (?, ?, ?, ?, ?, ?, ?, 'to_send', ?)"
                        " ON CONFLICT (request, supplier) DO UPDATE SET name = excluded.name,"
                        " address = excluded.address WHERE state NOT IN ('sent', 'handed', 'sending')"),
         {request.key(), text(request.definition), text(request.filters), text(request.period), supplier, text(name),
          text(address), now()});
    // The insert has either made the row or met it, so there is an entry to take.
    return *entry(request, supplier);
}

void DeliveryLog::mark(const Request& request, const QString& supplier, State state, const QString& reply,
                       const QString& messageId)
{
    // An empty messageId keeps the one sending() stored. It is bound twice because the question
    // marks go by position, and through text() because NULL = '' is not true in SQL: a NULL would
    // reach the ELSE and be refused by the NOT NULL column.
    exec(QStringLiteral("UPDATE delivery SET state = ?, reply = ?, message_id = CASE WHEN ? = '' THEN message_id"
                        " ELSE ? END, updated = ? WHERE request = ? AND supplier = ?"),
         {stateName(state), text(reply), text(messageId), text(messageId), now(), request.key(), supplier});
}

// The commit goes to the WAL without a sync; the next commit under FULL syncs the WAL and this
// write with it. SQLite does not change the setting inside a transaction, so sending() and
// handed() do not belong in the work given to transaction().
void DeliveryLog::unsynced(const QString& sql, const QVariantList& values) const
{
    exec(QStringLiteral("PRAGMA synchronous=NORMAL"), {});
    exec(sql, values);
    exec(QStringLiteral("PRAGMA synchronous=FULL"), {});
}

// The attempt is counted at its start, so one that is cut short counts as well. The message id
// replaces the old one even when empty, unlike in mark().
void DeliveryLog::sending(const Request& request, const QString& supplier, const QString& messageId)
{
    // Not synced: lost, the row is ToSend, which is what recover() makes of Sending anyway.
    unsynced(QStringLiteral("UPDATE delivery SET state = 'sending', attempts = attempts + 1, message_id = ?, updated = ?"
                            " WHERE request = ? AND supplier = ?"),
             {text(messageId), now(), request.key(), supplier});
}

void DeliveryLog::handed(const Request& request, const QString& supplier)
{
    // Not synced either: a sync here would stand between the message's last bytes and its end-of-data, and a
    // process killed in it (SIGKILL included) would leave Handed for a message the server never completed.
    // A killed process keeps the write without it; only a crash of the machine in that instant loses it, and
    // the message is then sent again. The outcome that follows is synced, and this write with it.
    unsynced(QStringLiteral("UPDATE delivery SET state = 'handed', updated = ? WHERE request = ? AND supplier = ?"),
             {now(), request.key(), supplier});
}

// Makes several changes one commit, with one sync for all of them and either all or none in the
// file. The work joins in because exec() uses the same named connection. It must not call
// transaction() again, as SQLite does not nest them.
void DeliveryLog::transaction(const std::function<void()>& work)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        throw EUserError(QStringLiteral("O registro de envios '%1' não pôde ser gravado: %2.")
                             .arg(m_file, db.lastError().text()));
    try {
        work();
    } catch (...) {
        db.rollback();
        throw;
    }
    if (!db.commit())
        throw EUserError(QStringLiteral("O registro de envios '%1' não pôde ser gravado: %2.")
                             .arg(m_file, db.lastError().text()));
}

// A row in Sending had not handed over its whole message, so it goes back to ToSend. One in Handed
// may have reached the supplier, and a second message would be a duplicate, so it becomes Sent.
// The Handed rows are read before the updates, after which they could not be told from other sent
// ones, and are returned as they were, with the state Handed.
std::vector<DeliveryLog::Entry> DeliveryLog::recover(const Request& request)
{
    std::vector<Entry> taken;
    for (const Entry& e : entries(request))
        if (e.state == State::Handed)
            taken.push_back(e);
    exec(QStringLiteral("UPDATE delivery SET state = 'to_send', updated = ? WHERE request = ? AND state = 'sending'"),
         {now(), request.key()});
    exec(QStringLiteral("UPDATE delivery SET state = 'sent', reply = ?, updated = ? WHERE request = ? AND"
                        " state = 'handed'"),
         {unconfirmedReply(), now(), request.key()});
    return taken;
}

// Reopens the sent rows alone: one sent at the second attempt of round 0 becomes ToSend with round
// 1 and attempts 0, while a failed row keeps its round and attempts. Handed rows are not touched,
// so recover() has to come first if they are to be included. Once reopened, a row takes a new
// address from plan() again.
void DeliveryLog::sendAgain(const Request& request)
{
    exec(QStringLiteral("UPDATE delivery SET state = 'to_send', round = round + 1, attempts = 0, updated = ?"
                        " WHERE request = ? AND state = 'sent'"),
         {now(), request.key()});
}

namespace {

// The numbers are the positions in select()'s column list; a column added or moved there has to be
// changed here as well.
DeliveryLog::Entry entryOf(const QSqlQuery& q)
{
    DeliveryLog::Entry e;
    e.supplier = q.value(0).toString();
    e.name = q.value(1).toString();
    e.address = q.value(2).toString();
    e.state = stateOf(q.value(3).toString());
    e.reply = q.value(4).toString();
    e.messageId = q.value(5).toString();
    e.attempts = q.value(6).toInt();
    e.round = q.value(7).toInt();
    e.updated = q.value(8).toString();
    return e;
}

} // namespace

// The condition becomes part of the SQL text, so it should be fixed text with question marks, and
// what varies goes into values. The order by rowid is the order in which plan() first inserted the
// suppliers, as later updates leave the rowid alone.
std::vector<DeliveryLog::Entry> DeliveryLog::select(const QString& where, const QVariantList& values) const
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT supplier, name, address, state, reply, message_id, attempts, round, updated"
                             " FROM delivery WHERE ") +
              where + QStringLiteral(" ORDER BY rowid"));
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw EUserError(QStringLiteral("O registro de envios '%1' não pôde ser lido: %2.")
                             .arg(m_file, q.lastError().text()));
    std::vector<Entry> out;
    while (q.next())
        out.push_back(entryOf(q));
    return out;
}

// Empty for a request that was not planned yet.
std::vector<DeliveryLog::Entry> DeliveryLog::entries(const Request& request) const
{
    return select(QStringLiteral("request = ?"), {request.key()});
}

std::optional<DeliveryLog::Entry> DeliveryLog::entry(const Request& request, const QString& supplier) const
{
    std::vector<Entry> found = select(QStringLiteral("request = ? AND supplier = ?"), {request.key(), supplier});
    if (found.empty())
        return std::nullopt;
    // Request and supplier are the table's primary key, so there is no second row to choose from.
    return found.front();
}
