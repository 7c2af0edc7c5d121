/*
 * Turns a list of recipients into delivered messages, with the delivery log as the shared memory
 * between runs. run() first plans every row in the log, then sends the open ones one at a time,
 * writing each change of state as it happens, and last copies the outcomes in the recipients'
 * order. A row starts as NotSent and keeps that outcome when the batch stops before settling it.
 * preview() reads the same log but neither plans nor sends. The Summary turns the outcomes into an
 * exit status and the lines for the user.
 */
#include "MailBatch.h"
#include "core/Errors.h"
#include "reports/MailAddress.h"
#include "reports/MailSender.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QLocale>
#include <QThread>
#include <algorithm>
#include <set>

namespace {

// Waits, asking between short naps whether to stop; true when stopped.
bool wait(qint64 ms, const std::function<bool()>& cancelled)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        if (cancelled && cancelled())
            return true;
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(50, ms - clock.elapsed())));
    }
    // Asked once more, so a cancel during the last nap still counts; with ms at zero or below this
    // is the only question. An empty function never stops the wait.
    return cancelled && cancelled();
}

QString listed(const QString& name, const QString& supplier)
{
    // Both texts go in with one arg call, so a "%2" inside the name is left as it is.
    return QStringLiteral("%1 (%2)").arg(name.simplified(), supplier);
}

} // namespace

MailBatch::MailBatch(MailSettings settings, DeliveryLog::Request request, Texts texts)
    : m_settings(std::move(settings)), m_request(std::move(request)), m_texts(std::move(texts))
{
}

QString MailBatch::progressText(int number, int total, const QString& supplier)
{
    // The name goes in last, so a percent sign and digit in it are not taken for a place still to
    // fill.
    return QStringLiteral("Enviando %1 de %2: %3").arg(number).arg(total).arg(supplier.simplified());
}

QString MailBatch::fill(const QString& pattern, const Recipient& recipient) const
{
    QString text = pattern;
    // Each marker is replaced wherever it occurs; a marker not named here stays in the text as
    // written.
    text.replace(QStringLiteral("{periodo}"), m_texts.period)
        .replace(QStringLiteral("{filial}"), m_texts.branch)
        .replace(QStringLiteral("{comprador}"), m_texts.buyer)
        .replace(QStringLiteral("{fornecedor}"), recipient.name.simplified())
        .replace(QStringLiteral("{codigo}"), recipient.supplier);
    return text;
}

QByteArray MailBatch::messageId(const QString& supplier, int round, const QString& from) const
{
    // Request key, supplier and round alone make the left part of the id: a second try in the same
    // round gives the same id, a new round another one. The part after the @ is the sender's
    // domain.
    const QByteArray seed = (m_request.key() + u'|' + supplier + u'|' + QString::number(round)).toUtf8();
    const QByteArray digest = QCryptographicHash::hash(seed, QCryptographicHash::Sha256).toHex().left(40);
    return '<' + digest + '@' + from.section(u'@', 1).toLatin1() + '>';
}

std::vector<MailBatch::Result> MailBatch::preview(const std::vector<Recipient>& recipients, bool sendAgain) const
{
    std::set<QString> sent;
    // With sendAgain the set stays empty, so no recipient can come out as AlreadySent. Handed
    // counts like Sent, because the whole message had already left.
    if (!sendAgain) {
        DeliveryLog log(m_settings.logFolder);
        for (const DeliveryLog::Entry& e : log.entries(m_request))
            if (e.state == DeliveryLog::State::Sent || e.state == DeliveryLog::State::Handed)
                sent.insert(e.supplier);
    }
    std::vector<Result> out;
    for (const Recipient& r : recipients) {
        // Sent stands unless one of the tests below replaces it; the first that matches wins. The
        // reply stays empty, as no server is asked.
        Result result{r, Outcome::Sent, {}};
        if (r.address.trimmed().isEmpty())
            result.outcome = Outcome::NoAddress;
        else if (!MailAddress::valid(r.address.trimmed()))
            result.outcome = Outcome::BadAddress;
        else if (sent.count(r.supplier))
            result.outcome = Outcome::AlreadySent;
        out.push_back(result);
    }
    return out;
}

MailBatch::Summary MailBatch::run(const std::vector<Recipient>& recipients, const Options& options)
{
    Summary summary;
    // Built before the log is touched: its constructor throws on an unusable sender or reply
    // address, and then no row has been planned.
    MailSender sender(m_settings);
    DeliveryLog log(m_settings.logFolder);
    // This and sendAgain() must come before the planning, because the states plan() returns decide
    // who gets a message.
    log.recover(m_request);
    if (options.sendAgain)
        log.sendAgain(m_request);

    // Every row is planned before the first message, so a killed run leaves the whole batch in the log; in
    // one transaction, one write for the batch instead of one per supplier.
    std::vector<std::pair<Result, DeliveryLog::Entry>> work;
    int toSend = 0;
    log.transaction([&] {
        for (const Recipient& r : recipients) {
            Recipient clean = r;
            // The trimmed address serves the log, the check and the message alike; valid() accepts
            // no blanks, so a stray one at the end would make a good address fail.
            clean.address = r.address.trimmed();
            const DeliveryLog::Entry e = log.plan(m_request, r.supplier, r.name, clean.address);
            // NotSent marks the row as open: the sending loop passes over every row that gets
            // another outcome here.
            Result result{clean, Outcome::NotSent, e.reply};
            // A logged Sent settles the row before its address is looked at. Only the stored reply
            // tells a confirmed delivery from one taken as sent.
            if (e.state == DeliveryLog::State::Sent)
                result.outcome =
                    e.reply == DeliveryLog::unconfirmedReply() ? Outcome::Unconfirmed : Outcome::AlreadySent;
            else if (clean.address.isEmpty()) {
                result.outcome = Outcome::NoAddress;
                result.reply = QStringLiteral("sem endereço de e-mail");
                log.mark(m_request, r.supplier, DeliveryLog::State::Failed, result.reply);
            } else if (!MailAddress::valid(clean.address)) {
                result.outcome = Outcome::BadAddress;
                result.reply = QStringLiteral("endereço de e-mail inválido: %1").arg(clean.address);
                log.mark(m_request, r.supplier, DeliveryLog::State::Failed, result.reply);
            } else
                ++toSend;
            // Settled rows are kept too, so the results cover every recipient in the given order.
            // The entry is needed later for its round.
            work.emplace_back(result, e);
        }
    });

    // The pace as a timetable: message k starts at k intervals from the first, so a wait that overran (a
    // busy machine wakes a sleeper late) is taken from the next wait instead of adding up. Later than one
    // interval (a retry's back-off, a slow server), the timetable starts again from then: never a burst
    // to catch up.
    const qint64 interval = 60'000'000'000LL / m_settings.pace; // ns
    QElapsedTimer clock;
    clock.start();
    qint64 due = 0;
    int number = 0;
    for (auto& [result, entry] : work) {
        if (result.outcome != Outcome::NotSent)
            continue;
        // The loop runs on without sending, so the remaining rows keep NotSent and stay open in
        // the log.
        if (summary.unreachable || summary.cancelled)
            continue;
        // Rounded up to whole milliseconds so the wait does not end early: 1,500,000 ns left gives
        // 2 ms. The first message has nothing to wait for.
        if (number > 0 && wait((due - clock.nsecsElapsed() + 999'999) / 1'000'000, options.cancelled)) {
            summary.cancelled = true;
            continue;
        }
        // The first message skips the wait above, so the question has to be put here as well.
        if (options.cancelled && options.cancelled()) {
            summary.cancelled = true;
            continue;
        }
        ++number;
        if (options.progress)
            options.progress(number, toSend, result.recipient.name);
        // With an interval of 2 s, a message due at 2 and sent at 2.1 gives max(2, 0.1) + 2 = 4,
        // so the delay does not add up. One due at 4 but sent at 9 gives max(4, 7) + 2 = 9: at
        // most one interval of lateness is made up.
        due = std::max(due, clock.nsecsElapsed() - interval) + interval;
        const QString supplier = result.recipient.supplier;
        // Made once, outside the loop of tries, so every try carries the same id.
        const QByteArray id = messageId(supplier, entry.round, sender.fromAddress());
        MailMessage message;
        message.toName = result.recipient.name;
        message.toAddress = result.recipient.address;
        message.subject = fill(m_settings.subject, result.recipient);
        message.body = fill(m_settings.body, result.recipient);
        message.attachmentPath = result.recipient.pdf;
        message.attachmentName = result.recipient.attachmentName;
        message.messageId = id;
        for (int tryNumber = 0;; ++tryNumber) {
            // Logged before each try, so a run killed in the middle leaves a trace of the message
            // that was under way.
            log.sending(m_request, supplier, QString::fromLatin1(id));
            // The callback runs inside send(), when the last of the attachment is read and the
            // server has not yet confirmed the message.
            const MailSender::Result sent = sender.send(
                message, [&] { log.handed(m_request, supplier); });
            result.reply = sent.reply;
            if (sent.kind == MailSender::Result::Kind::Sent) {
                log.mark(m_request, supplier, DeliveryLog::State::Sent, sent.reply, QString::fromLatin1(id));
                result.outcome = Outcome::Sent;
                break;
            }
            if (sent.kind == MailSender::Result::Kind::Permanent) {
                log.mark(m_request, supplier, DeliveryLog::State::Failed, sent.reply);
                result.outcome = Outcome::Refused;
                break;
            }
            // Written before deciding what comes next: if the batch stops here or is killed during
            // the back-off, the supplier is still to be sent.
            log.mark(m_request, supplier, DeliveryLog::State::ToSend, sent.reply);
            // The next supplier would meet the same server, so there is no further try; the row
            // keeps NotSent.
            if (sent.kind == MailSender::Result::Kind::Unreachable) {
                summary.unreachable = true;
                summary.failure = sent.reply;
                break;
            }
            // The first try is number 0, so retries = 2 allows three tries. The Failed mark then
            // replaces the ToSend just written.
            if (tryNumber >= m_settings.retries) {
                log.mark(m_request, supplier, DeliveryLog::State::Failed, sent.reply);
                result.outcome = Outcome::GaveUp;
                break;
            }
            // Doubles with each try: 30 s gives 30, 60, 120. The shift stops at 10, a factor of
            // 1024, and the 64-bit product keeps long waits from overflowing.
            const qint64 backOff = qint64(m_settings.retrySeconds) * 1000 * (qint64(1) << std::min(tryNumber, 10));
            if (wait(backOff, options.cancelled)) {
                summary.cancelled = true;
                break;
            }
        }
    }
    for (auto& [result, entry] : work)
        summary.results.push_back(result);
    return summary;
}

int MailBatch::Summary::count(Outcome outcome) const
{
    return static_cast<int>(
        std::count_if(results.begin(), results.end(), [&](const Result& r) { return r.outcome == outcome; }));
}

int MailBatch::Summary::status() const
{
    // Goes before the rows: an unreachable server gives 3 even when some messages went out first.
    if (unreachable)
        return 3;
    // NotSent counts as a failure too, so a batch cancelled halfway gives 1. Unconfirmed passes
    // like AlreadySent, and an empty batch gives 0.
    for (const Result& r : results)
        if (r.outcome != Outcome::Sent && r.outcome != Outcome::AlreadySent && r.outcome != Outcome::Unconfirmed)
            return 1;
    return cancelled ? 1 : 0;
}

QStringList MailBatch::Summary::report() const
{
    const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    QStringList lines;
    // Unconfirmed rows are counted with those sent before and also get a line of their own below,
    // so the user can check them. The locale writes 1234 as 1.234.
    lines << QStringLiteral("Pedidos enviados: %1; já enviados antes: %2.")
                 .arg(br.toString(count(Outcome::Sent)), br.toString(count(Outcome::AlreadySent) + count(Outcome::Unconfirmed)));
    if (unreachable)
        lines << QStringLiteral("O servidor de e-mail não pôde ser usado: %1. Os pedidos não enviados ficam para a "
                                "próxima execução.")
                     .arg(failure);
    if (cancelled)
        lines << QStringLiteral("Envio cancelado: os pedidos não enviados ficam para a próxima execução.");
    for (const Result& r : results) {
        const QString who = listed(r.recipient.name, r.recipient.supplier);
        switch (r.outcome) {
        case Outcome::NoAddress: lines << QStringLiteral("Sem endereço de e-mail: %1").arg(who); break;
        case Outcome::BadAddress:
            lines << QStringLiteral("Endereço de e-mail inválido: %1: '%2'").arg(who, r.recipient.address.simplified());
            break;
        case Outcome::Refused: lines << QStringLiteral("Recusado pelo servidor: %1: %2").arg(who, r.reply); break;
        case Outcome::GaveUp:
            lines << QStringLiteral("Não enviado depois de várias tentativas: %1: %2").arg(who, r.reply);
            break;
        case Outcome::Unconfirmed:
            lines << QStringLiteral("Enviado sem confirmação do servidor (execução anterior interrompida), não "
                                    "reenviado: %1")
                         .arg(who);
            break;
        case Outcome::NotSent: lines << QStringLiteral("Não enviado: %1").arg(who); break;
        // Sent and AlreadySent need no action from the user and show only in the counts above.
        default: break;
        }
    }
    return lines;
}
