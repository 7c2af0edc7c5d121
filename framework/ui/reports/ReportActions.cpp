#include "ReportActions.h"
#include "TfrmDadosGerRel.h"
#include "core/SafeFile.h"
#include "data/DBGeral.h"
#include "reports/ReportExport.h"
#include "reports/ReportOutput.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/printing/PrinterSink.h"
#include "ui/reports/ReportDesigner.h"
#include "ui/reports/ReportPreview.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QPrinter>
#include <QProgressDialog>
#include <cerrno>

namespace {
QString g_directory;
bool g_running = false; // one report run at a time: the progress loop must not start another

struct Entry
{
    QString title;
    QString path;
};

bool isDefinitionFile(const QString& code, const QString& fileName)
{
    return fileName.compare(code + QStringLiteral(".xml"), Qt::CaseInsensitive) == 0 ||
           (fileName.startsWith(code + u'-', Qt::CaseInsensitive) && fileName.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive));
}

// The standard definition first, then the copies by title. Files that fail to load are reported in errors.
std::vector<Entry> definitions(const QString& code, QStringList* errors)
{
    std::vector<Entry> standard, copies;
    const QDir dir(g_directory);
    for (const QFileInfo& info : dir.entryInfoList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
        if (!isDefinitionFile(code, info.fileName()))
            continue;
        try {
            const Report::Definition d = Report::load(info.filePath());
            if (d.code.compare(code, Qt::CaseInsensitive) != 0)
                continue;
            const bool isStandard = info.fileName().compare(code + QStringLiteral(".xml"), Qt::CaseInsensitive) == 0;
            (isStandard ? standard : copies).push_back({d.title, info.filePath()});
        } catch (const Report::EDefinitionError& e) {
            if (errors)
                *errors << e.text();
        }
    }
    std::sort(copies.begin(), copies.end(),
              [](const Entry& a, const Entry& b) { return a.title.localeAwareCompare(b.title) < 0; });
    standard.insert(standard.end(), copies.begin(), copies.end());
    return standard;
}

QString notFoundText(const TfrmDadosGerRel& window)
{
    QString text = window.msgPadrao->Msg(QStringLiteral("Arq_Rel_Err"));
    for (const QString& value : {window.reportCode(), QDir::toNativeSeparators(g_directory)}) {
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

// Runs a job that reads a report's rows with a progress window that can cancel; false (after telling
// the user) when the query returns no rows. The run keeps the application's windows painting.
bool withProgress(TfrmDadosGerRel& window, const Report::Definition& d,
                  const std::function<qint64(const Report::Progress&)>& job,
                  const std::function<bool()>& cancelled = {})
{
    if (g_running)
        throw EAbort();
    g_running = true;
    const auto done = qScopeGuard([] { g_running = false; });
    QProgressDialog progress(QStringLiteral("Gerando \"%1\"...").arg(d.title), QStringLiteral("Cancelar"), 0, 0, &window);
    progress.setObjectName(QStringLiteral("dlgProgresso"));
    progress.setWindowTitle(QStringLiteral("Relatório"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(400);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    const auto step = [&](qint64 rows, int pages) {
        progress.setLabelText(
            pages > 0
                ? QStringLiteral("Gerando \"%1\": %2 linhas, %3 páginas...").arg(d.title).arg(rows).arg(pages)
                : QStringLiteral("Gerando \"%1\": %2 linhas...").arg(d.title).arg(rows));
        progress.setValue(0);
        QCoreApplication::processEvents();
        if (progress.wasCanceled() || (cancelled && cancelled()))
            throw EAbort();
    };
    if (job(step) == 0) {
        progress.close();
        Dialogs::service().showInfo(noDataText(window));
        return false;
    }
    return true;
}

bool runInto(TfrmDadosGerRel& window, const Report::Definition& d, Report::PageSink& sink,
             const std::function<bool()>& cancelled = {}, const Report::ParamFill& fill = {})
{
    return withProgress(
        window, d,
        [&](const Report::Progress& step) {
            return Report::run(d, fill ? fill : Report::paramsFrom(window.rpddPadrao),
                               DBGeral::connectionName(), sink, step)
                .rows;
        },
        cancelled);
}

void runPreview(TfrmDadosGerRel& window, const Report::Definition& d)
{
    QPointer<Report::ReportPreview> preview = new Report::ReportPreview(d, &window);
    preview->setRunning(true);
    // The window shows with the first page, before the rest is laid out.
    preview->spool().onPage = [preview, inner = preview->spool().onPage](int count) {
        inner(count);
        if (count == 1 && preview && !preview->closeRequested())
            preview->show();
    };
    // The export from the preview reads the rows again with the parameters its pages were made with.
    auto kept = std::make_shared<TParams>();
    const Report::ParamFill fill = [&window, kept](TParams& params) {
        Report::paramsFrom(window.rpddPadrao)(params);
        *kept = params;
    };
    preview->setExporter([window = QPointer<TfrmDadosGerRel>(&window), d, kept](Report::ExportFormat format,
                                                                                const QString& file) {
        if (!window)
            return;
        withProgress(*window, d, [&](const Report::Progress& step) {
            return Report::exportRows(d, Report::paramsKept(*kept), DBGeral::connectionName(), format, file,
                                      step);
        });
    });
    bool ok = false;
    try {
        ok = runInto(
            window, d, preview->spool(), [preview] { return !preview || preview->closeRequested(); }, fill);
    } catch (...) {
        preview->setRunning(false);
        delete preview;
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

// Letters without accents and digits; everything else becomes a single '-'.
QString slug(const QString& title)
{
    QString out;
    for (const QChar c : title.normalized(QString::NormalizationForm_KD)) {
        if (c.isMark())
            continue;
        if (c.unicode() < 128 && c.isLetterOrNumber())
            out += c.toLower();
        else if (!out.endsWith(u'-'))
            out += u'-';
    }
    while (out.startsWith(u'-'))
        out.remove(0, 1);
    out = out.left(60);
    while (out.endsWith(u'-'))
        out.chop(1);
    return out.isEmpty() ? QStringLiteral("copia") : out;
}

[[noreturn]] void writeFailed(const QString& reason)
{
    throw EUserError(QStringLiteral("Não foi possível gravar o relatório no diretório '%1': %2.")
                         .arg(QDir::toNativeSeparators(g_directory), reason));
}

// Writes a new file under a name that no file has yet: the text goes to a temporary file that then
// takes the name, never replacing a file that has it.
QString writeNew(const Report::Definition& d, const QString& code)
{
    const QDir dir(g_directory);
    const QByteArray text = Report::serialize(d);
    const QString base = ReportActions::copyFileName(code, d.title).chopped(4);
    for (int n = 1; n < 1000; ++n) {
        const QString name = n == 1 ? base + QStringLiteral(".xml") : QStringLiteral("%1-%2.xml").arg(base).arg(n);
        const QString target = dir.filePath(name);
        if (QFileInfo::exists(target))
            continue;
        SafeFile file(target, SafeFile::Target::New);
        if (file.create() && file.write(text) == text.size() && file.commit())
            return target;
        if (file.error() != EEXIST)
            writeFailed(file.reason());
    }
    writeFailed(systemErrorText(EEXIST));
}

void select(TfrmDadosGerRel& window, const QString& path)
{
    const int index = window.cbbReportNames->findData(path);
    if (index >= 0)
        window.cbbReportNames->setCurrentIndex(index);
}

} // namespace

namespace ReportActions {

bool running()
{
    return g_running;
}

void setDirectory(const QString& directory)
{
    g_directory = directory;
}

QString directory()
{
    return g_directory;
}

void fillReportList(TfrmDadosGerRel& window)
{
    const QString previous = window.cbbReportNames->currentData().toString();
    QStringList errors;
    const std::vector<Entry> entries = definitions(window.reportCode(), &errors);
    window.cbbReportNames->clear();
    for (const Entry& e : entries)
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
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        Report::PdfFileSink sink(printer.outputFileName(), d);
        runInto(window, d, sink);
    } else {
        Report::PrinterSink sink(printer, d);
        runInto(window, d, sink);
    }
}

void preview(TfrmDadosGerRel& window)
{
    runPreview(window, Report::load(chosenPath(window)));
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
    const QString path = saveCopy(window.reportCode(), d);
    fillReportList(window);
    select(window, path);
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

QString saveCopy(const QString& code, const Report::Definition& definition)
{
    // One writer at a time from the check to the new file: two runs saving one title must not
    // both find it free.
    const FolderLock lock(g_directory, lockFileName(code));
    if (titleTaken(code, definition.title))
        throw EUserError(QStringLiteral("Já existe um relatório com o título \"%1\".").arg(definition.title));
    return writeNew(definition, code);
}

QString lockFileName(const QString& code)
{
    return QStringLiteral(".%1.lock").arg(code);
}

bool titleTaken(const QString& code, const QString& title, const QString& exceptPath)
{
    for (const Entry& e : definitions(code, nullptr))
        if (e.title.compare(title, Qt::CaseInsensitive) == 0 && QFileInfo(e.path) != QFileInfo(exceptPath))
            return true;
    return false;
}

QString copyFileName(const QString& code, const QString& title)
{
    return code + u'-' + slug(title) + QStringLiteral(".xml");
}

} // namespace ReportActions
