#pragma once
#include "FrameworkExport.h"

#include <QString>
#include <QVariantList>
#include <functional>
#include <optional>
#include <vector>

class EUserError;
class QSqlError;

// The delivery log: one row per message of a request (definition, filters, period) and supplier, in a
// SQLite file, each change on disk before the step it announces. A run reads it to send only what was
// not sent; a run killed at any point leaves a state that says what the server can have.
class FRAMEWORK_EXPORT DeliveryLog
{
public:
    enum class State {
        ToSend,  // planned, or back after a temporary failure
        Sending, // the message is being handed to the server: incomplete, the server cannot hold it
        Handed,  // the whole message went out; the server's reply is not recorded yet
        Sent,    // accepted, with the server's reply and the message id
        Failed,  // refused or not sendable (no address), with the reason
    };
    struct Request
    {
        QString definition;
        QString filters;
        QString period;
        QString key() const; // stable over runs: a digest of the three
    };
    struct Entry
    {
        QString supplier;
        QString name;
        QString address;
        State state = State::ToSend;
        QString reply;
        QString messageId;
        int attempts = 0;
        int round = 0; // raised by each "send again"
        QString updated;
    };

    // Opens (creates) the log in the folder and takes its lock: a second run at the same time is refused
    // with EUserError, as is a log that cannot be opened.
    explicit DeliveryLog(const QString& folder);
    ~DeliveryLog();
    DeliveryLog(const DeliveryLog&) = delete;
    DeliveryLog& operator=(const DeliveryLog&) = delete;

    QString file() const { return m_file; }

    // The request's row for the supplier, added as ToSend when there is none; the name and address of a
    // row not sent yet follow what the data says now.
    Entry plan(const Request& request, const QString& supplier, const QString& name, const QString& address);
    void mark(const Request& request, const QString& supplier, State state, const QString& reply = {},
              const QString& messageId = {});
    // A try of the message begins: Sending, counted, with its id, in one write.
    void sending(const Request& request, const QString& supplier, const QString& messageId);
    // The whole message went to the server, in one write not synced (see the .cpp for why).
    void handed(const Request& request, const QString& supplier);
    // Runs the work as one transaction, one write to disk for all its changes (planning a whole batch).
    void transaction(const std::function<void()>& work);
    // After a run that ended without recording its outcome: Sending goes back to ToSend (the server
    // never had all of it); Handed is taken as sent, unconfirmed. Returns the suppliers so taken.
    std::vector<Entry> recover(const Request& request);
    // "Send again": the request's sent rows become ToSend, in a new round (a new message id).
    void sendAgain(const Request& request);
    std::vector<Entry> entries(const Request& request) const;
    std::optional<Entry> entry(const Request& request, const QString& supplier) const;

    static QString stateName(State state);
    // The reply recover() records for a message taken as sent without the server's word.
    static QString unconfirmedReply();

private:
    static constexpr int kFormat = 1; // PRAGMA user_version of the logs this version writes
    void checkReadable() const;
    int version() const;
    EUserError damaged(const QString& why) const;
    EUserError unusable(const QSqlError& error) const;
    void exec(const QString& sql, const QVariantList& values) const;
    void unsynced(const QString& sql, const QVariantList& values) const;
    std::vector<Entry> select(const QString& where, const QVariantList& values) const;
    QString m_connection;
    QString m_file;
    int m_lock = -1;
};
