/*
 * Splits a report into one PDF per supplier and mails each its own. send loads the chosen
 * definition, runs the split as a job into a temporary folder, previews what would go to whom,
 * asks the user, and then runs the batch on a worker thread while a local event loop keeps the
 * progress window alive. The mail settings are shared by all windows and must be set before
 * sending. An empty result means that nothing was sent, because the user cancelled or it was a dry
 * run; problems with the settings or the report are thrown.
 */
#include "DeliveryActions.h"
#include "core/Errors.h"
#include "core/Lumeris.h"
#include "core/WorkerThread.h"
#include "data/TParams.h"
#include "reports/ReportDefinition.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/dialogs/StatusMessages.h"
#include "ui/reports/ReportActions.h"
#include "ui/reports/TfrmDadosGerRel.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLocale>
#include <QPointer>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <memory>


namespace {

std::optional<MailSettings> g_mail;
QString g_iniFile;
QString g_mailProblem;

// Brazilian grouping: 1234 becomes "1.234".
QString number(qint64 n)
{
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(n);
}

// The filters a request ran with, as the log keys them: every parameter and its value, by name.
QString filtersOf(const TParams& params)
{
    QStringList parts;
    for (int k = 0; k < params.Count(); ++k)
        parts << params[k].Name().toUpper() + u'=' + params[k].AsString();
    // Sorting makes the text independent of the order of the parameters, and a parameter that
    // occurs twice with the same value counts once: b=2, a=1, A=1 gives "A=1;B=2".
    parts.sort();
    parts.removeDuplicates();
    return parts.join(u';');
}

std::optional<Report::BurstResult> runBurst(TfrmDadosGerRel& window, const Report::Definition& d,
                                            const QString& folder)
{
    if (!d.deliveryGroup())
        throw EUserError(QStringLiteral("O relatório \"%1\" não tem grupo de envio: marque no editor de relatórios o "
                                        "grupo cujos valores recebem cada um o seu documento.")
                             .arg(d.title));
    // The job holds its own copy of the folder and a share of the result, so neither hangs on this
    // function's locals. When runJob returns false the result is dropped and the caller gets none.
    auto result = std::make_shared<Report::BurstResult>();
    if (!ReportActions::runJob(window, ReportActions::windowRequest(window, d),
                               [folder, result](const Report::Request& request, const QString& connection,
                                                const Report::Progress& step) {
                                   *result = Report::burst(request, connection, folder, step);
                                   return result->rows;
                               }))
        return std::nullopt;
    return *result;
}

} // namespace

namespace DeliveryActions {

// The three values are replaced together. A problem that is not empty makes send refuse with that
// text, before it looks at the settings.
void setMailSettings(const MailSettings& settings, const QString& iniFile, const QString& problem)
{
    g_mail = settings;
    g_iniFile = iniFile;
    g_mailProblem = problem;
}

std::optional<Report::BurstResult> burst(TfrmDadosGerRel& window, const QString& folder)
{
    const Report::Definition d = Report::load(ReportActions::chosenDefinition(window));
    return runBurst(window, d, folder);
}

// The first line holds the counts and the others one supplier each: problems first, then those to
// be sent, then those sent before. previewText and send rely on that first line being there, even
// for an empty plan. In a plan, the outcome Sent means that the message would go.
QStringList previewLines(const std::vector<MailBatch::Result>& planned)
{
    const auto count = [&](MailBatch::Outcome o) {
        return std::count_if(planned.begin(), planned.end(), [&](const MailBatch::Result& r) { return r.outcome == o; });
    };
    const qint64 going = count(MailBatch::Outcome::Sent);
    const qint64 without = count(MailBatch::Outcome::NoAddress) + count(MailBatch::Outcome::BadAddress);
    const qint64 before = count(MailBatch::Outcome::AlreadySent);
    QStringList problems, sending, sent;
    for (const MailBatch::Result& r : planned) {
        const QString who = QStringLiteral("%1 (%2)").arg(r.recipient.name.simplified(), r.recipient.supplier);
        const QString pages = r.recipient.pages == 1 ? QStringLiteral("1 página")
                                                     : QStringLiteral("%1 páginas").arg(number(r.recipient.pages));
        switch (r.outcome) {
        case MailBatch::Outcome::Sent:
            sending << QStringLiteral("Enviar: %1 <%2>, %3").arg(who, r.recipient.address, pages);
            break;
        case MailBatch::Outcome::NoAddress: problems << QStringLiteral("Sem endereço de e-mail: %1").arg(who); break;
        case MailBatch::Outcome::BadAddress:
            problems << QStringLiteral("Endereço de e-mail inválido: %1: '%2'").arg(who, r.recipient.address.simplified());
            break;
        case MailBatch::Outcome::AlreadySent: sent << QStringLiteral("Já enviado: %1").arg(who); break;
        default: break;
        }
    }
    return QStringList{QStringLiteral("%1 %2 o pedido; %3 sem endereço de e-mail válido; %4 já %5 antes.")
                           .arg(number(going),
                                going == 1 ? QStringLiteral("fornecedor receberá") : QStringLiteral("fornecedores receberão"),
                                number(without), number(before),
                                before == 1 ? QStringLiteral("enviado") : QStringLiteral("enviados"))} +
           problems + sending + sent;
}

QString previewText(const std::vector<MailBatch::Result>& planned, int limit)
{
    QStringList lines = previewLines(planned);
    // The line of counts is not a supplier. With 12 suppliers and a limit of 5, six lines are kept
    // and "… e mais 7." follows; a limit of 0 lists them all.
    const qsizetype listed = lines.size() - 1;
    if (limit > 0 && listed > limit) {
        lines = lines.mid(0, limit + 1);
        lines << QStringLiteral("… e mais %1.").arg(number(listed - limit));
    }
    return lines.join(u'\n');
}

std::optional<MailBatch::Summary> send(TfrmDadosGerRel& window, const SendOptions& options)
{
    if (!g_mailProblem.isEmpty())
        throw EUserError(g_mailProblem);
    if (!g_mail || !g_mail->configured())
        throw EUserError(QStringLiteral("O envio por e-mail não está configurado: indique o servidor na seção [mail] "
                                        "de %1.")
                             .arg(g_iniFile.isEmpty() ? QStringLiteral("suphost.ini") : g_iniFile));
    // A copy, because event loops run further down and the shared settings could be replaced
    // meanwhile.
    const MailSettings settings = *g_mail;
    const Report::Definition d = Report::load(ReportActions::chosenDefinition(window));
    // Holds the PDFs to attach and is deleted with them on return, so it must live until the
    // worker is joined.
    QTemporaryDir folder;
    if (!folder.isValid())
        throw EUserError(QStringLiteral("Não foi possível criar uma pasta temporária para os pedidos."));
    const std::optional<Report::BurstResult> split = runBurst(window, d, folder.path());
    if (!split)
        return std::nullopt;
    std::vector<MailBatch::Recipient> recipients;
    for (const Report::BurstFile& f : split->files)
        recipients.push_back({f.code, f.name, f.email, f.path, Report::burstFileName(f.code, f.name), f.pages});
    const QString period = split->files.empty() ? QString() : split->files.front().period;
    QString buyer = settings.buyer;
    // Without a buyer's name, the display name of the sender is used: "Compras" in quotes followed
    // by an address in angle brackets gives Compras. A sender without a bracket is taken whole.
    if (buyer.isEmpty())
        buyer = settings.from.section(u'<', 0, 0).trimmed().remove(u'"');
    MailBatch batch(settings, {d.code + u'/' + d.title, filtersOf(split->params), period},
                    {period, Lumeris::FiliProc(), buyer});
    bool again = options.sendAgain;
    std::vector<MailBatch::Result> planned = batch.preview(recipients, again);
    // Asked only when the caller wants the question, a repeat was not already ordered, and this is
    // no dry run. Messages whose sending was never confirmed count as received here.
    if (options.offerAgain && !again && !options.dryRun) {
        const auto before = std::count_if(planned.begin(), planned.end(), [](const MailBatch::Result& r) {
            return r.outcome == MailBatch::Outcome::AlreadySent || r.outcome == MailBatch::Outcome::Unconfirmed;
        });
        if (before > 0 &&
            Dialogs::service().confirmAgain(
                (before == 1 ? QStringLiteral("1 fornecedor já recebeu este pedido (mesmos filtros e período).")
                             : QStringLiteral("%1 fornecedores já receberam este pedido (mesmos filtros e período).")
                                   .arg(number(before))) +
                QStringLiteral("\nEnviar de novo a %1?").arg(before == 1 ? QStringLiteral("ele") : QStringLiteral("eles")))) {
            again = true;
            // The plan depends on the answer, so it is made anew; the counts and the list below
            // would otherwise still show these suppliers as skipped.
            planned = batch.preview(recipients, again);
        }
    }
    if (options.dryRun) {
        Dialogs::service().showWarning(QStringLiteral("Simulação, nada foi enviado.\n") + previewText(planned, 0));
        return std::nullopt;
    }
    // Nothing would go (every supplier sent before or without an address): nothing to confirm; the batch
    // records the addresses it lacks and its outcome says so.
    const bool going = std::any_of(planned.begin(), planned.end(),
                                   [](const MailBatch::Result& r) { return r.outcome == MailBatch::Outcome::Sent; });
    QStringList lines = previewLines(planned);
    // The counts go into the question, the suppliers into the list under it.
    const QString counts = lines.takeFirst();
    if (going && !Dialogs::service().confirmList(QStringLiteral("Enviar aos fornecedores?\n") + counts, lines,
                                                 QStringLiteral("Enviar")))
        return std::nullopt;

    // The messages go from a thread of their own; the window shows each one and can stop between them.
    QProgressDialog progress(QStringLiteral("Conectando ao servidor de e-mail…"), QStringLiteral("Cancelar"), 0, 0, &window);
    progress.setObjectName(QStringLiteral("dlgEnvio"));
    progress.setWindowTitle(QStringLiteral("Envio: %1").arg(d.title));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    // By default the dialog would reset and close on reaching its maximum, while the last steps
    // may still be running.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // Written by the window's thread and read by the worker.
    std::atomic<bool> cancelled{false};
    QObject::connect(&progress, &QProgressDialog::canceled, &progress, [&] {
        cancelled = true;
        progress.setLabelText(QStringLiteral("Cancelando depois da mensagem em andamento…"));
        // Cancelling hides a progress dialog. It is shown again because the message under way is
        // still finished, and the user should see that.
        progress.show();
    });
    QPointer<QProgressDialog> shown(&progress);
    QEventLoop loop;
    MailBatch::Summary summary;
    std::exception_ptr error;
    MailBatch::Options run;
    run.sendAgain = again;
    run.cancelled = [&] { return cancelled.load(); };
    run.progress = [&](int n, int total, const QString& name) {
        const QString text = MailBatch::progressText(n, total, name);
        // The batch calls this on the worker thread, where widgets may not be touched; the call is
        // queued to the dialog's thread. It carries copies, since it runs after this function has
        // returned.
        QMetaObject::invokeMethod(&progress, [shown, text, n, total] {
            if (!shown)
                return;
            shown->setRange(0, total);
            // n is the message now being sent, so n - 1 are done: at the third of ten the bar
            // stands at 2.
            shown->setValue(n - 1);
            shown->setLabelText(text);
        });
    };
    progress.show();
    WorkerThread worker([&] {
        try {
            summary = batch.run(recipients, run);
        } catch (...) {
            // An exception must not leave the thread's function; it is kept and thrown again in
            // the caller's thread after the join.
            error = std::current_exception();
        }
        // Queued, so that a batch that ends before loop.exec starts still ends the loop: the call
        // waits until the loop handles events.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    loop.exec();
    // Only after the join may summary and error be read here, and the locals that the worker
    // refers to go away.
    worker.join();
    progress.hide();
    if (error)
        std::rethrow_exception(error);
    return summary;
}

void sendCommand(TfrmDadosGerRel& window)
{
    SendOptions options;
    options.offerAgain = true;
    // None means that the user cancelled, so there is nothing to report.
    const std::optional<MailBatch::Summary> summary = send(window, options);
    if (!summary)
        return;
    QStringList lines = summary->report();
    if (summary->status() == 0) {
        Dialogs::service().showInfo(lines.join(u'\n'));
        return;
    }
    // The counts and why the batch stopped in the message; the suppliers, as many as there are, in its
    // details, where they scroll and can be copied.
    const qsizetype head = 1 + (summary->unreachable ? 1 : 0) + (summary->cancelled ? 1 : 0);
    const QStringList suppliers = lines.mid(head);
    lines = lines.mid(0, head);
    if (!suppliers.isEmpty())
        lines << (suppliers.size() == 1 ? QStringLiteral("1 fornecedor sem o pedido enviado: veja os detalhes.")
                                        : QStringLiteral("%1 fornecedores sem o pedido enviado: veja os detalhes.")
                                              .arg(number(suppliers.size())));
    Dialogs::service().showError(lines.join(u'\n'), suppliers.join(u'\n'));
}

} // namespace DeliveryActions
