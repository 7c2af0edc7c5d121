#include "ReportActions.h"
#include "data/DBGeral.h"
#include "reports/PageSpool.h"
#include "reports/PdfFileSink.h"
#include "reports/ReportExport.h"
#include "reports/ReportStore.h"
#include "reports/ReportWorker.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/dialogs/StatusMessages.h"
#include "ui/printing/PrinterSink.h"
#include "ui/reports/ReportDesigner.h"
#include "ui/reports/ReportPreview.h"
#include "ui/reports/TfrmDadosGerRel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QPrinter>
#include <QProgressDialog>

namespace {
const auto kRunName = QStringLiteral("runRelatorio");

QString notFoundText(const TfrmDadosGerRel& window)
{
    QString text = window.msgPadrao->Msg(QStringLiteral("Arq_Rel_Err"));
    for (const QString& value : {window.reportCode(), QDir::toNativeSeparators(window.reportStore().folder())}) {
        const qsizetype at = text.indexOf(QStringLiteral("%s"));
        if (at >= 0)
            text.replace(at, 2, value);
    }
    return text;
}

QString chosenPath(const TfrmDadosGerRel& window)
{
    const QString path = window.cbbReportNames->currentData().toString();
    if (path.isEmpty())
        throw EUserError(notFoundText(window));
    return path;
}

QString noDataText(const TfrmDadosGerRel& window)
{
    return window.msgPadrao->contains(QStringLiteral("N_Dados")) ? window.msgPadrao->Msg(QStringLiteral("N_Dados"))
                                                                   : QStringLiteral("Não há dados para gerar o relatório.");
}

QString number(qint64 n)
{
    static const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    return brazil.toString(n);
}

QString counted(qint64 n, const char* one, const char* many)
{
    return number(n) + u' ' + QString::fromUtf8(n == 1 ? one : many);
}

QString timeLeft(qint64 seconds)
{
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(std::max<qint64>(seconds, 1));
    if (seconds < 3600)
        return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60, 2, 10, QChar(u'0'));
    return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds / 60 % 60, 2, 10, QChar(u'0'));
}

// The progress of one run: "Consultando o banco de dados…" until the first row, then rows and pages,
// and the share done with the time left once the total is counted.
class RunProgress
{
public:
    RunProgress(TfrmDadosGerRel& window, const Report::Definition& d)
        : m_title(d.title), m_dialog(QStringLiteral("Consultando o banco de dados…"), QStringLiteral("Cancelar"), 0, 0, &window)
    {
        m_dialog.setObjectName(QStringLiteral("dlgProgresso"));
        m_dialog.setWindowTitle(QStringLiteral("Relatório: %1").arg(d.title));
        // The window takes no input while it runs: what the user types or clicks meanwhile is dropped,
        // never applied once the run ends.
        m_dialog.setWindowModality(Qt::WindowModal);
        // The window stays the active one, its focus where it was: blocked, it drops what it is given.
        m_dialog.setAttribute(Qt::WA_ShowWithoutActivating);
        m_dialog.setMinimumDuration(0);
        m_dialog.setAutoReset(false);
        m_dialog.setAutoClose(false);
        m_clock.start();
        m_focus = QApplication::focusWidget();
    }
    ~RunProgress() { close(); }
    QProgressDialog& dialog() { return m_dialog; }
    // Hides the progress and gives the focus back where the user left it, before any message.
    void close()
    {
        if (!m_dialog.isVisible())
            return;
        m_dialog.hide();
        if (m_focus) {
            m_focus->window()->activateWindow();
            m_focus->setFocus();
        }
    }
    void rows(qint64 rows, int pages)
    {
        if (rows <= 0 && pages <= 0)
            return;
        m_rows = rows;
        m_pages = pages;
        show();
    }
    void total(qint64 total)
    {
        m_total = total;
        if (m_rows > 0)
            show();
    }
    void text(const QString& text) { m_dialog.setLabelText(text); }

private:
    void show()
    {
        qint64 secondsLeft = -1;
        if (m_total > 0) {
            const qint64 done = std::min(m_rows, m_total);
            m_dialog.setRange(0, 100);
            m_dialog.setValue(static_cast<int>(done * 100 / m_total));
            if (done > 0 && done < m_total)
                secondsLeft = m_clock.elapsed() * (m_total - done) / done / 1000;
        }
        m_dialog.setLabelText(ReportActions::progressText(m_title, m_rows, m_pages, m_total, secondsLeft));
    }

    QString m_title;
    QProgressDialog m_dialog;
    QElapsedTimer m_clock;
    QPointer<QWidget> m_focus;
    qint64 m_rows = 0, m_total = 0;
    int m_pages = 0;
};

using Job = Report::Worker::Job;

// Runs a job on the request's worker with the window's progress up; the window keeps painting. Returns
// the rows; false (after telling the user) when there were none. The job's error is thrown again; a
// cancel is told once and ends in EAbort. afterRun runs in the GUI thread with the progress still up.
bool runInWorker(TfrmDadosGerRel& window, const Report::Request& request, const Job& job,
                 const std::function<void(Report::Worker&)>& started = {},
                 const std::function<void(RunProgress&, Report::Worker&)>& afterRun = {})
{
    if (window.findChild<Report::Worker*>(kRunName, Qt::FindDirectChildrenOnly))
        throw EAbort(); // one run per window
    RunProgress progress(window, request.definition);
    Report::Worker run(request, DBGeral::connectionName());
    run.setObjectName(kRunName);
    run.setParent(&window);
    const auto unparent = qScopeGuard([&] { run.setParent(nullptr); });
    QEventLoop loop;
    QObject::connect(&run, &Report::Worker::progressed, &progress.dialog(), [&](qint64 rows, int pages) {
        if (!run.cancelled())
            progress.rows(rows, pages);
    });
    QObject::connect(&run, &Report::Worker::counted, &progress.dialog(), [&](qint64 total) {
        if (!run.cancelled())
            progress.total(total);
    });
    QObject::connect(&run, &Report::Worker::finished, &loop, &QEventLoop::quit);
    bool userCancelled = false; // not when the preview was closed: that needs no word
    QObject::connect(&progress.dialog(), &QProgressDialog::canceled, &run, [&] {
        userCancelled = true;
        run.cancel();
        // A cancelled progress dialog hides itself: it stays up, and the window blocked, until the
        // worker has stopped.
        progress.text(QStringLiteral("Cancelando…"));
        progress.dialog().show();
    });
    progress.dialog().show();
    // The total only serves the progress: a run no one watches (headless) does not count it.
    run.start(job, Dialogs::service().showsProgress() ? Report::Worker::Alongside::Count
                                                      : Report::Worker::Alongside::Nothing);
    if (started)
        started(run);
    loop.exec();
    qint64 rows = 0;
    try {
        rows = run.result();
        if (rows > 0 && afterRun)
            afterRun(progress, run);
    } catch (const EAbort&) {
        if (userCancelled) {
            progress.close();
            Dialogs::service().showInfo(QStringLiteral("Relatório cancelado."));
        }
        throw;
    }
    progress.close();
    if (rows == 0) {
        Dialogs::service().showInfo(noDataText(window));
        return false;
    }
    return true;
}

// The window's filters as one request: its BeforeGetQueryParams reads the controls here, in the GUI
// thread, once; every job of the run takes the request as it is.
Report::Request requestOf(TfrmDadosGerRel& window, const Report::Definition& d)
{
    return Report::Request::build(d, Report::paramsFrom(window.rpddPadrao), DBGeral::connectionName());
}

void runExport(TfrmDadosGerRel& window, const Report::Request& request, Report::ExportFormat format,
               const QString& file)
{
    if (runInWorker(window, request,
                    [format, file](const Report::Request& r, const QString& connection, const Report::Progress& step) {
                        return Report::exportRows(r, connection, format, file, step);
                    }))
        StatusMessages::show(QStringLiteral("Dados de \"%1\" exportados para %2").arg(request.definition.title, file));
}

void runPreview(TfrmDadosGerRel& window, const Report::Definition& d)
{
    const Report::Request request = requestOf(window, d);
    QPointer<Report::ReportPreview> preview = new Report::ReportPreview(d, &window);
    preview->setRunning(true);
    // The window shows with the first page, before the rest is laid out.
    preview->onFirstPage = [preview, owner = QPointer<TfrmDadosGerRel>(&window)] {
        if (!preview || preview->closeRequested())
            return;
        preview->show();
        // The progress, with its Cancelar, stays above the pages it is making.
        if (auto* progress = owner ? owner->findChild<QProgressDialog*>(QStringLiteral("dlgProgresso")) : nullptr)
            progress->raise();
    };
    // The export from the preview reads the rows again with the request its pages were made with.
    preview->setExporter([window = QPointer<TfrmDadosGerRel>(&window), request](Report::ExportFormat format,
                                                                                const QString& file) {
        if (window)
            runExport(*window, request, format, file);
    });
    Report::PageSpool* spool = &preview->spool();
    bool ok = false;
    try {
        ok = runInWorker(
            window, request,
            [spool](const Report::Request& r, const QString& connection, const Report::Progress& step) {
                return Report::run(r, connection, *spool, step).rows;
            },
            [preview](Report::Worker& run) {
                // Closing the preview while it is laid out stops the run.
                QObject::connect(preview, &Report::ReportPreview::closeRequestedWhileRunning, &run,
                                 &Report::Worker::cancel);
            });
    } catch (...) {
        if (preview) {
            preview->setRunning(false);
            delete preview;
        }
        throw;
    }
    preview->setRunning(false);
    if (!ok || preview->closeRequested()) {
        delete preview;
        return;
    }
    preview->show();
    preview->raise();
    preview->activateWindow();
}

void select(TfrmDadosGerRel& window, const QString& path)
{
    const int index = window.cbbReportNames->findData(path);
    if (index >= 0)
        window.cbbReportNames->setCurrentIndex(index);
}

} // namespace

namespace ReportActions {

QString progressText(const QString& title, qint64 rows, int pages, qint64 total, qint64 secondsLeft)
{
    QString text = QStringLiteral("Gerando \"%1\": ").arg(title);
    if (total > 0) {
        const qint64 done = std::min(rows, total);
        text += number(done) + QStringLiteral(" de ") + counted(total, "item", "itens") +
                QStringLiteral(" (%1%)").arg(done * 100 / total);
    } else {
        text += counted(rows, "item", "itens");
    }
    if (pages > 0)
        text += QStringLiteral(" · ") + counted(pages, "página", "páginas");
    if (secondsLeft >= 0)
        text += QStringLiteral(" · cerca de ") + timeLeft(secondsLeft) +
                (secondsLeft <= 1 ? QStringLiteral(" restante") : QStringLiteral(" restantes"));
    return text + u'…';
}

bool running()
{
    // A run is a child of its window while it lasts.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->findChild<Report::Worker*>(kRunName))
            return true;
    return false;
}

void setDirectory(const QString& directory)
{
    Report::Store::setDefaultFolder(directory);
}

QString directory()
{
    return Report::Store::defaultFolder();
}

void fillReportList(TfrmDadosGerRel& window)
{
    const QString previous = window.cbbReportNames->currentData().toString();
    QStringList errors;
    const std::vector<Report::Store::Entry> entries = window.reportStore().definitions(window.reportCode(), &errors);
    window.cbbReportNames->clear();
    for (const Report::Store::Entry& e : entries)
        window.cbbReportNames->addItem(e.title, e.path);
    select(window, previous);
    // A broken copy does not stop the others from running: it is told, and left out of the list.
    for (const QString& e : errors)
        entries.empty() ? Dialogs::service().showError(e) : Dialogs::service().showWarning(e);
    if (entries.empty())
        Dialogs::service().showError(notFoundText(window));
}

void print(TfrmDadosGerRel& window)
{
    const Report::Definition d = Report::load(chosenPath(window));
    QPrinter printer(QPrinter::HighResolution);
    Report::setUpPrinter(printer, d);
    if (!Dialogs::service().choosePrinter(printer))
        return;
    const Report::Request request = requestOf(window, d);
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        // The PDF is written in the worker, under a temporary name until the last page.
        const QString file = printer.outputFileName();
        if (runInWorker(window, request,
                        [file](const Report::Request& r, const QString& connection, const Report::Progress& step) {
                            Report::PdfFileSink sink(file, r.definition);
                            return Report::run(r, connection, sink, step).rows;
                        }))
            StatusMessages::pdfWritten(d.title, file);
        return;
    }
    // A printer belongs to the GUI thread: the worker lays the pages out into a spool, played to the
    // printer here afterwards.
    auto spool = std::make_shared<Report::PageSpool>(Report::pageSizeInUnits(d));
    const bool printed = runInWorker(
        window, request,
        [spool](const Report::Request& r, const QString& connection, const Report::Progress& step) {
            return Report::run(r, connection, *spool, step).rows;
        },
        {},
        [&](RunProgress& progress, Report::Worker&) {
            printer.setResolution(Report::PageSpool::resolution());
            Report::PrinterSink sink(printer, d);
            const int pages = spool->count();
            spool->replay(sink, [&](int page) {
                progress.text(QStringLiteral("Imprimindo a página %1 de %2…").arg(number(page), number(pages)));
                QCoreApplication::processEvents();
                if (progress.dialog().wasCanceled())
                    throw EAbort(); // told by runInWorker
            });
        });
    if (printed)
        StatusMessages::printed(d.title, printer.printerName());
}

void preview(TfrmDadosGerRel& window)
{
    runPreview(window, Report::load(chosenPath(window)));
}

void exportToFile(TfrmDadosGerRel& window, Report::ExportFormat format, const QString& file)
{
    const Report::Definition d = Report::load(chosenPath(window));
    runExport(window, requestOf(window, d), format, file);
}

void previewDefinition(TfrmDadosGerRel& window, const Report::Definition& definition)
{
    runPreview(window, definition);
}

void saveAs(TfrmDadosGerRel& window)
{
    Report::Definition d = Report::load(chosenPath(window));
    QString title = d.title;
    if (!Dialogs::service().askText(window.msgPadrao->Msg(QStringLiteral("NovoCaption")),
                                    window.msgPadrao->Msg(QStringLiteral("NovoPrompt")), title))
        return;
    title = title.simplified();
    if (title.isEmpty()) {
        Dialogs::service().showError(QStringLiteral("Informe o título do relatório."));
        return;
    }
    d.title = title;
    const QString path = window.reportStore().saveCopy(window.reportCode(), d);
    fillReportList(window);
    select(window, path);
    StatusMessages::show(QStringLiteral("Relatório salvo como \"%1\" em %2").arg(title, path));
}

void edit(TfrmDadosGerRel& window)
{
    const QString path = chosenPath(window);
    const Report::Definition d = Report::load(path);
    if (auto* open = window.findChild<Report::ReportDesigner*>(QStringLiteral("frmReportDesigner"))) {
        if (open->path() == path) {
            open->raise();
            open->activateWindow();
            return;
        }
    }
    auto* designer = new Report::ReportDesigner(window, d, path);
    designer->show();
}

} // namespace ReportActions

namespace ReportActions {

QString chosenDefinition(const TfrmDadosGerRel& window)
{
    return chosenPath(window);
}

Report::Request windowRequest(TfrmDadosGerRel& window, const Report::Definition& d)
{
    return requestOf(window, d);
}

bool runJob(TfrmDadosGerRel& window, const Report::Request& request, const Report::Worker::Job& job)
{
    return runInWorker(window, request, job);
}

} // namespace ReportActions
