#pragma once
#include "FrameworkExport.h"
#include "reports/DeliveryLog.h"
#include "reports/MailSettings.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// Sends each supplier its request, one message after the other, at the configured pace, through the
// delivery log: what the log says was sent is not sent again (unless asked), a temporary failure is
// tried again after a growing wait, a refusal is kept per supplier, and an unreachable server stops the
// batch with the rest still to send.
class FRAMEWORK_EXPORT MailBatch
{
public:
    struct Recipient
    {
        QString supplier; // its code: the log's key
        QString name;
        QString address;
        QString pdf;            // the supplier's own request
        QString attachmentName; // the name the supplier sees
        int pages = 0;
    };
    struct Texts
    {
        QString period;
        QString branch;
        QString buyer;
    };
    enum class Outcome {
        Sent,
        AlreadySent, // by an earlier run
        Unconfirmed, // an earlier run ended after handing over the whole message: taken as sent
        NoAddress,
        BadAddress,
        Refused,     // a permanent reply of the server
        GaveUp,      // temporary failures, every try
        NotSent,     // the batch stopped first (server unreachable, cancelled)
    };
    struct Result
    {
        Recipient recipient;
        Outcome outcome = Outcome::NotSent;
        QString reply;
    };
    struct Summary
    {
        std::vector<Result> results;
        bool unreachable = false;
        bool cancelled = false;
        QString failure; // why the server could not be reached
        // 0 all sent, 1 some refused or without an address, 3 the server unreachable.
        int status() const;
        int count(Outcome outcome) const;
        // The lines a user reads: what went, and every supplier that did not get its request, with why.
        QStringList report() const;
    };
    struct Options
    {
        bool sendAgain = false;
        // Before each message: its number among those to send now, their count and the supplier's name.
        std::function<void(int, int, const QString&)> progress;
        // Asked between messages and while waiting; true stops the batch there.
        std::function<bool()> cancelled;
    };

    MailBatch(MailSettings settings, DeliveryLog::Request request, Texts texts);

    // What a run would do, without sending: each recipient with Sent (it would go now), AlreadySent,
    // NoAddress or BadAddress.
    std::vector<Result> preview(const std::vector<Recipient>& recipients, bool sendAgain) const;
    // Sends; throws EUserError when the settings or the log cannot be used (nothing sent then).
    Summary run(const std::vector<Recipient>& recipients, const Options& options);

    // "Enviando 12 de 37: <fornecedor>"
    static QString progressText(int number, int total, const QString& supplier);
    // The subject or body of a supplier's message: the template with {periodo}, {filial}, {comprador},
    // {fornecedor} and {codigo} filled in.
    QString fill(const QString& pattern, const Recipient& recipient) const;

private:
    QByteArray messageId(const QString& supplier, int round, const QString& from) const;
    MailSettings m_settings;
    DeliveryLog::Request m_request;
    Texts m_texts;
};
