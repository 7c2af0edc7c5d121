// Report runs in a worker thread: without any window, with "Página N de M" in one pass, cancelled at
// several moments on each backend, and from the window (its progress, its cancel, the input it drops).
#include "ReportFixture.h"
#include "data/DBGeral.h"
#include "reports/BackgroundRun.h"
#include "reports/PageSpool.h"
#include "reports/PdfFileSink.h"
#include "ui/dialogs/Dispatch.h"
#include "ui/reports/ReportActions.h"
#include "ui/reports/ReportPreview.h"

#include <QDir>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {
using TestDatabases::Backend;

// The height is always 5, so a band holding such an item has to be at least that tall; the bands
// below use 6 and 8.
Report::Item item(Report::ItemType type, const QString& name, double x, double width)
{
    Report::Item i;
    i.type = type;
    i.name = name;
    i.x = x;
    i.width = width;
    i.height = 5;
    return i;
}

// A definition of one detail band showing the column N, with "Página N de M" in its page footer.
Report::Definition numbered(const QString& query, const QString& interbaseQuery = QString())
{
    Report::Definition d;
    d.code = QStringLiteral("NUM");
    d.title = QStringLiteral("Numerado");
    d.queries.push_back({QString(), query});
    // Only slowDefinition passes a second query, for Firebird; the other definitions keep a single
    // entry.
    if (!interbaseQuery.isEmpty())
        d.queries.push_back({Dialect::key(Dialect::Variant::InterBase), interbaseQuery});
    Report::Band detail;
    detail.type = Report::BandType::Detail;
    // 250 rows of height 6 add up to 1500, which spreads the kCross report over several pages; the
    // tests ask for at least 3.
    detail.height = 6;
    detail.items.push_back(item(Report::ItemType::Field, QStringLiteral("N"), 0, 40));
    d.bands.push_back(detail);
    Report::Band footer;
    footer.type = Report::BandType::PageFooter;
    footer.height = 8;
    // The item's text is only the prefix. The total after it is unknown until the last row has
    // been laid out, which is what makes this footer worth testing.
    Report::Item pages = item(Report::ItemType::PageOfPages, QString(), 100, 60);
    pages.text = QStringLiteral("Página ");
    footer.items.push_back(pages);
    d.bands.push_back(footer);
    return d;
}

// Every product with every supplier link and supplier: 5 × 10 × 5 rows on every backend.
const QString kCross = QStringLiteral(
    "SELECT P.CDPRODUTO || '-' || PF.CDFORNEC || '-' || F.CDFORNEC AS N FROM PRODUTO P, PRODFORN PF, "
    "FORNECEDOR F ORDER BY 1");

// What each backend takes long over before its first row, and a stream of rows that goes on for long.
struct Slow
{
    QString beforeFirstRow, manyRows;
};

// The two queries reach different moments of a run: the first keeps the worker waiting inside the
// statement, the second keeps it fetching and laying out rows. Both must outlast the delay before
// the cancel by a wide margin, or the run would simply finish.
Slow slowQueries(Backend b)
{
    switch (b) {
    case Backend::SQLite:
        // The descending sort has to read the whole recursion before it can give a row; the same
        // recursion without the sort gives rows as it makes them.
        return {QStringLiteral("WITH RECURSIVE S(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM S WHERE I < 2000000000) "
                               "SELECT I AS N FROM S ORDER BY I DESC"),
                QStringLiteral("WITH RECURSIVE S(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM S WHERE I < 2000000000) "
                               "SELECT I AS N FROM S")};
    case Backend::PostgreSQL:
        // The count needs the whole series before its single row. In the select list of the second
        // query the series comes out row by row.
        return {QStringLiteral("SELECT COUNT(*) AS N FROM generate_series(1::bigint, 100000000000::bigint)"),
                QStringLiteral("SELECT generate_series(1, 3000000) AS N")};
    case Backend::Firebird:
        // Firebird does not stop a sort on cancel: an aggregate holds the first row back instead.
        return {QStringLiteral("SELECT COUNT(*) AS N FROM RDB$RELATIONS A CROSS JOIN RDB$RELATIONS B CROSS JOIN "
                               "RDB$FIELDS C CROSS JOIN RDB$FIELDS D CROSS JOIN RDB$FIELDS E"),
                QStringLiteral("SELECT A.RDB$TYPE AS N FROM RDB$TYPES A CROSS JOIN RDB$TYPES B CROSS JOIN RDB$TYPES C "
                               "CROSS JOIN RDB$TYPES D")};
    }
    return {};
}

Report::Definition slowDefinition(Backend b, bool beforeFirstRow)
{
    const Slow s = slowQueries(b);
    const QString q = beforeFirstRow ? s.beforeFirstRow : s.manyRows;
    // Firebird gets the same text in both entries, so it makes no difference which of them is
    // picked for it.
    return b == Backend::Firebird ? numbered(q, q) : numbered(q);
}

// Hands pages on to a PDF and cancels the run when the given page begins.
class CancelAtPage final : public Report::PageSink
{
public:
    // Keeps references only: the PDF sink and the run must both outlive this object.
    CancelAtPage(Report::PdfFileSink& inner, Report::BackgroundRun& run, int page)
        : m_inner(inner), m_run(run), m_page(page)
    {
    }
    QPainter& beginPage() override
    {
        // Counts first, so page is 1-based: with 2, the cancel comes as the second page begins.
        // This happens in the worker thread, unlike the other tests, which cancel from the GUI
        // thread.
        if (++m_pages == m_page)
            m_run.cancel();
        // The page is still handed on after a cancel, because the sink only makes the request;
        // ending the run is left to the run itself.
        return m_inner.beginPage();
    }
    void endPage() override { m_inner.endPage(); }
    void finish() override { m_inner.finish(); }
    int pages() const { return m_pages; }

private:
    Report::PdfFileSink& m_inner;
    Report::BackgroundRun& m_run;
    int m_page;
    int m_pages = 0;
};

// The test parameter picks the database through backend(), so each test here is repeated on every
// backend of the instantiation below.
class BackgroundRunOn : public ReportFixture, public ::testing::WithParamInterface<Backend>
{
protected:
    Backend backend() const override { return GetParam(); }

    // Runs the definition into a PDF in a worker; cancelAt: >0 the replayed page the run is cancelled
    // at; onProgress may cancel. Returns the worker's result, rethrown.
    qint64 runToPdf(const Report::Definition& d, const QString& path, int cancelAt = 0,
                    const std::function<void(Report::BackgroundRun&, qint64 rows)>& onProgress = {})
    {
        Report::BackgroundRun run(DBGeral::connectionName());
        // Connected before start, so that a run which ends at once cannot finish unseen.
        QSignalSpy done(&run, &Report::BackgroundRun::finished);
        // With the run as context object the handler is called in the thread the run lives in,
        // while done.wait turns the event loop. It may therefore touch the test's local variables
        // without a lock.
        QObject::connect(&run, &Report::BackgroundRun::progressed, &run,
                         [&](qint64 rows, int) { progressed = true; if (onProgress) onProgress(run, rows); });
        const TParams values = Report::queryParams(d, {}, DBGeral::connectionName());
        // The function runs in the worker but captures this call's locals by reference, so
        // runToPdf must not return before the run has finished; the wait below sees to that.
        run.start([&](const QString& connection, const Report::Progress& step) {
            // Made inside the worker's function, so the sink is destroyed there whether the run
            // returns or throws, before the tests look for leftover files.
            Report::PdfFileSink pdf(path, d);
            if (cancelAt == 0)
                return Report::run(d, Report::paramsKept(values), connection, pdf, step).rows;
            CancelAtPage sink(pdf, run, cancelAt);
            const qint64 rows = Report::run(d, Report::paramsKept(values), connection, sink, step).rows;
            replayedPages = sink.pages();
            return rows;
        });
        run.countAlongside(d, values);
        // ADD_FAILURE, because GoogleTest's ASSERT macros work only in functions returning void.
        // The limit is ten minutes.
        if (!done.wait(600000))
            ADD_FAILURE() << "the run did not end";
        return run.result();
    }

    QStringList filesOut() const
    {
        // Hidden files are listed too, so that a temporary file left under a dotted name also
        // shows up as a difference.
        return QDir(outDir()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    bool progressed = false;
    int replayedPages = 0;
};

TEST_P(BackgroundRunOn, PrintsEveryPageOfPagesRightInOnePassWithoutAWindow)
{
    window.reset(); // no window: the run needs the definition and a connection only
    const QString path = QDir(outDir()).filePath(QStringLiteral("numerado.pdf"));
    ASSERT_EQ(runToPdf(numbered(kCross), path), 250);
    const QString text = pdfText(path);
    // pdftotext ends each page with a form feed, so every piece is one page and the empty piece
    // after the last is skipped.
    const QStringList pages = text.split(u'\f', Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 3) << text.toStdString();
    // Every page is checked against the number of pages found in the file, so a footer written
    // before the total was known would fail here, the first page's above all.
    for (qsizetype k = 0; k < pages.size(); ++k)
        EXPECT_TRUE(pages[k].contains(QStringLiteral("Página %1 de %2").arg(k + 1).arg(pages.size())))
            << "page " << k + 1 << ":\n" << pages[k].toStdString();
    // The query sorts by N, so these are its first and last keys; finding both in order shows that
    // neither end of the rows was lost.
    EXPECT_TRUE(inOrder(text, {QStringLiteral("P1-F001-F001"), QStringLiteral("P5-F005-F005")}));
}

// The preview's pages: "Página 1 de …" while the total is unknown, the total once it is.
TEST_P(BackgroundRunOn, SpooledPagesShowTheTotalOnlyOnceItIsKnown)
{
    const Report::Definition d = numbered(kCross);
    Report::PageSpool spool(Report::pageSizeInUnits(d));
    ASSERT_EQ(Report::run(d, Report::ParamFill(), DBGeral::connectionName(), spool).rows, 250);
    // Draws the recorded first page into a PDF of its own, so that its text can be read back. The
    // page index counts from 0 while the printed number counts from 1, and a total of 0 stands for
    // unknown.
    const auto firstPage = [&](int total, const QString& name) {
        const QString path = QDir(outDir()).filePath(name);
        // The PDF takes the spool's own resolution, so that positions recorded in the spool mean
        // the same on this page.
        Report::PdfFileSink pdf(path, d, Report::PageSpool::resolution());
        spool.drawPage(pdf.beginPage(), 0, total);
        pdf.endPage();
        pdf.finish();
        return pdfText(path);
    };
    EXPECT_TRUE(firstPage(0, QStringLiteral("sem-total.pdf")).contains(QStringLiteral("Página 1 de …")));
    const QString known = firstPage(spool.count(), QStringLiteral("com-total.pdf"));
    EXPECT_TRUE(known.contains(QStringLiteral("Página 1 de %1").arg(spool.count()))) << known.toStdString();
    EXPECT_GE(spool.count(), 3);
}

// A suite of its own for the cancel tests. It inherits the helpers but not the instantiation, so
// it needs its own INSTANTIATE_TEST_SUITE_P below.
class CancelOn : public BackgroundRunOn
{
};

TEST_P(CancelOn, StopsBeforeTheFirstRowAndWritesNothing)
{
    const QString path = QDir(outDir()).filePath(QStringLiteral("lento.pdf"));
    const QStringList before = filesOut();
    // The query would run for far longer than the test may: only a stopped statement lets it end.
    bool cancelled = false;
    // Null until the run exists, because the timer's handler is connected before the run is made.
    Report::BackgroundRun* running = nullptr;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (running)
            running->cancel();
    });
    // The run is cancelled from the GUI thread while the worker waits on its statement.
    const Report::Definition d = slowDefinition(backend(), true);
    Report::BackgroundRun run(DBGeral::connectionName());
    running = &run;
    QSignalSpy done(&run, &Report::BackgroundRun::finished);
    const TParams values = Report::queryParams(d, {}, DBGeral::connectionName());
    run.start([&](const QString& connection, const Report::Progress& step) {
        Report::PdfFileSink pdf(path, d);
        return Report::run(d, Report::paramsKept(values), connection, pdf, step).rows;
    });
    run.countAlongside(d, values);
    // The countdown starts after the run does, and the timer can fire only while the wait below
    // turns the event loop. The 300 ms give the worker time to get into its statement.
    timer.start(300);
    ASSERT_TRUE(done.wait(600000));
    try {
        // The worker's exception comes out here. A run that ended normally would throw nothing and
        // leave cancelled false.
        run.result();
    } catch (const EAbort&) {
        cancelled = true;
    }
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(run.cancelled());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(filesOut(), before);
}

TEST_P(CancelOn, StopsAmidTheRowsAndWritesNothing)
{
    const QString path = QDir(outDir()).filePath(QStringLiteral("muitas.pdf"));
    const QStringList before = filesOut();
    qint64 rowsAtCancel = 0;
    EXPECT_THROW(runToPdf(slowDefinition(backend(), false), path, 0,
                          [&](Report::BackgroundRun& run, qint64 rows) {
                              // Progress already on its way may still arrive after the cancel; the
                              // second condition keeps the first figure and cancels only once.
                              if (rows >= 1000 && !run.cancelled()) {
                                  rowsAtCancel = rows;
                                  run.cancel();
                              }
                          }),
                 EAbort);
    // Shows that the abort came from this cancel, amid the rows: with any earlier end the figure
    // would still be 0.
    EXPECT_GE(rowsAtCancel, 1000);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(filesOut(), before);
}

TEST_P(CancelOn, StopsDuringTheFinalReplayAndWritesNothing)
{
    const QString path = QDir(outDir()).filePath(QStringLiteral("numerado.pdf"));
    const QStringList before = filesOut();
    // The report has at least 3 pages, so cancelling at the second leaves one page already drawn
    // and others still to come. That is when a half-written file could be left behind.
    EXPECT_THROW(runToPdf(numbered(kCross), path, 2), EAbort);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(filesOut(), before);
}

// The last argument names each instance after its backend; GoogleTest accepts only letters, digits
// and underscores there, and no name twice.
INSTANTIATE_TEST_SUITE_P(Backends, BackgroundRunOn,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL, Backend::Firebird),
                         [](const auto& info) { return TestDatabases::name(info.param).toStdString(); });
INSTANTIATE_TEST_SUITE_P(Backends, CancelOn,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL, Backend::Firebird),
                         [](const auto& info) { return TestDatabases::name(info.param).toStdString(); });

// ---- From the window --------------------------------------------------------------------------

class WindowRun : public ReportFixture
{
protected:
    // A copy of SUP003 whose query takes long, chosen in the window's list.
    void chooseSlow(bool beforeFirstRow)
    {
        Report::Definition d = slowDefinition(Backend::SQLite, beforeFirstRow);
        // The copy takes SUP003's code, under which it is stored and offered in the window; only
        // the title tells it from the shipped report.
        d.code = QStringLiteral("SUP003");
        d.title = QStringLiteral("Lento");
        ReportActions::saveCopy(QStringLiteral("SUP003"), d);
        // The list is filled again after the copy is stored, otherwise findText would not find the
        // new title and would return -1.
        ReportActions::fillReportList(*window);
        window->cbbReportNames->setCurrentIndex(window->cbbReportNames->findText(QStringLiteral("Lento")));
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(window->chosenTitle(), QStringLiteral("Lento"));
    }
    // Looked up anew on each call, so null also tells a test that the dialog is gone.
    QProgressDialog* progress() const { return window->findChild<QProgressDialog*>(QStringLiteral("dlgProgresso")); }
    // Calls f once, as soon as the progress is up.
    void whenProgressShows(std::function<void(QProgressDialog&)> f)
    {
        // To be called before the run starts: printing keeps the test's own code waiting, and the
        // timer fires from the event loop that turns meanwhile. As the window's child, the timer
        // goes with it if the progress never shows.
        auto* watch = new QTimer(window.get());
        watch->setInterval(10);
        QObject::connect(watch, &QTimer::timeout, watch, [this, watch, f] {
            if (QProgressDialog* p = progress(); p && p->isVisible()) {
                // Stopped before f is called, because f may process events itself, and a timer
                // still active would then call it a second time.
                watch->stop();
                watch->deleteLater();
                f(*p);
            }
        });
        watch->start();
    }
    static void pressCancel(QProgressDialog& p)
    {
        for (QPushButton* b : p.findChildren<QPushButton*>())
            b->click();
    }
    // Types into the focused control and clicks the radio button as the window system delivers input.
    void userInput()
    {
        // Input goes to the native window, not straight to a widget, so it passes through Qt's own
        // delivery, where a modal dialog can hold it back. Sent to the control directly, it would
        // skip the very step under test.
        QWindow* handle = window->windowHandle();
        QTest::keyClick(handle, Qt::Key_0);
        QTest::keyClick(handle, Qt::Key_2);
        QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier,
                          window->rbtAlfaNiv->mapTo(window.get(), window->rbtAlfaNiv->rect().center()));
        // Handles the input now, so that its effect, if there is one, has happened before the
        // caller goes on.
        QApplication::processEvents();
    }
};

TEST_F(WindowRun, CancelIsToldOnceAndTheInputMadeMeanwhileIsDropped)
{
    setDates();
    chooseSlow(true);
    // The field has the focus before the run starts, so keys that did get through would change its
    // text.
    window->medCdProdutoIni->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const QString typedBefore = window->medCdProdutoIni->text();
    // Messages from the preparation are dropped, so the exact lists compared below hold this run's
    // only.
    dialogs->shown.clear();
    QString firstLabel;
    // The order matters: the input has to be made while the run is still going, so the cancel
    // comes last.
    whenProgressShows([&](QProgressDialog& p) {
        firstLabel = p.labelText();
        userInput();
        pressCancel(p);
    });
    const QString path = QDir(outDir()).filePath(QStringLiteral("lento.pdf"));
    printToPdf(path);
    EXPECT_EQ(firstLabel, QStringLiteral("Consultando o banco de dados…"));
    EXPECT_EQ(dialogs->texts(QStringLiteral("info")), QStringList{QStringLiteral("Relatório cancelado.")});
    EXPECT_EQ(dialogs->texts(QStringLiteral("error")), QStringList());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(window->medCdProdutoIni->text(), typedBefore) << "keys typed during the run";
    EXPECT_FALSE(window->rbtAlfaNiv->isChecked()) << "a click made during the run";
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(progress(), nullptr);

    // The same input once the run is over does reach the window.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->medCdProdutoIni->setFocus();
    // The counterpart to the checks above: they would also pass if userInput never reached the
    // window at all.
    userInput();
    EXPECT_NE(window->medCdProdutoIni->text(), typedBefore);
    EXPECT_TRUE(window->rbtAlfaNiv->isChecked());
}

TEST_F(WindowRun, ProgressCountsRowsWithThousandSeparators)
{
    setDates();
    chooseSlow(false);
    dialogs->shown.clear();
    QString label;
    auto* watch = new QTimer(window.get());
    watch->setInterval(5);
    // Not whenProgressShows, since this waits for a label and not for the dialog: the first labels
    // may still show fewer than 1.000 rows.
    QObject::connect(watch, &QTimer::timeout, watch, [&] {
        // Matches ": 1.000 itens" as well as ": 2.810 de 3.718 itens", but not ": 999 itens"; the
        // total is optional because it may not be known yet.
        static const QRegularExpression thousands(QStringLiteral(": \\d{1,3}\\.\\d{3} (de [\\d.]+ )?itens"));
        if (QProgressDialog* p = progress(); p && thousands.match(p->labelText()).hasMatch()) {
            label = p->labelText();
            pressCancel(*p);
        }
    });
    watch->start();
    printToPdf(QStringLiteral("muitas.pdf"));
    watch->stop();
    EXPECT_TRUE(label.startsWith(QStringLiteral("Gerando \"Lento\": "))) << label.toStdString();
    EXPECT_EQ(dialogs->texts(QStringLiteral("info")), QStringList{QStringLiteral("Relatório cancelado.")});
}

// What the progress says: which figure is of what, in the singular and the plural.
struct ProgressCase
{
    const char* name;
    qint64 rows;
    int pages;
    // 0 when the total is unknown; the text then has neither "de" nor a percentage.
    qint64 total;
    // -1 when there is no estimate, which leaves out the remaining time.
    qint64 secondsLeft;
    const char* text;
};

void PrintTo(const ProgressCase& c, std::ostream* os)
{
    *os << c.name;
}

// Percentages are cut, not rounded: 2810 of 3718 is 75.6% and shows 75%, 100 of 3718 is 2.7% and
// shows 2%. A page count of 0 is left out, and 125 seconds read 2 min 05 s, the seconds padded to
// two digits.
const ProgressCase kProgress[] = {
    {"NothingYetOfMany", 0, 0, 3718, -1, "Gerando \"R\": 0 de 3.718 itens (0%)…"},
    {"OneOfOne", 1, 1, 1, -1, "Gerando \"R\": 1 de 1 item (100%) · 1 página…"},
    {"ManyOfMany", 2810, 96, 3718, 1,
     "Gerando \"R\": 2.810 de 3.718 itens (75%) · 96 páginas · cerca de 1 s restante…"},
    {"SecondsLeft", 100, 3, 3718, 42,
     "Gerando \"R\": 100 de 3.718 itens (2%) · 3 páginas · cerca de 42 s restantes…"},
    {"MinutesLeft", 100, 3, 3718, 125,
     "Gerando \"R\": 100 de 3.718 itens (2%) · 3 páginas · cerca de 2 min 05 s restantes…"},
    {"OneRowTotalUnknown", 1, 0, 0, -1, "Gerando \"R\": 1 item…"},
    {"ManyRowsTotalUnknown", 2810, 96, 0, -1, "Gerando \"R\": 2.810 itens · 96 páginas…"},
};

// Built without ReportFixture: the text depends on the arguments alone, so neither window nor
// database is opened.
class ProgressText : public ::testing::TestWithParam<ProgressCase>
{
};

TEST_P(ProgressText, SaysWhichFigureIsOfWhat)
{
    const ProgressCase& c = GetParam();
    // Compared as std::string, because EXPECT_EQ on two char pointers would compare addresses.
    EXPECT_EQ(ReportActions::progressText(QStringLiteral("R"), c.rows, c.pages, c.total, c.secondsLeft)
                  .toStdString(),
              std::string(c.text));
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgressText, ::testing::ValuesIn(kProgress),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowRun, ClosingThePreviewWhileItIsLaidOutStopsTheRun)
{
    setDates();
    chooseSlow(false);
    dialogs->shown.clear();
    whenProgressShows([&](QProgressDialog&) {
        // Closes 200 ms after the progress appears, when the many-rows query is still far from
        // done. The preview is looked up only then and may be null.
        QTimer::singleShot(200, window.get(), [this] {
            if (auto* preview = window->findChild<Report::ReportPreview*>(QStringLiteral("frmVisualizacao")))
                preview->close();
        });
    });
    Dispatch::guard([&] { ReportActions::preview(*window); });
    // Once the call returns, the closed preview must no longer be a child of the window.
    EXPECT_EQ(window->findChild<Report::ReportPreview*>(QStringLiteral("frmVisualizacao")), nullptr);
    EXPECT_EQ(dialogs->texts(QStringLiteral("error")), QStringList());
}

struct OutputCase
{
    const char* name;
    // May also prepare the folder, so it has to be called before the test lists what is there.
    std::function<QString(const QString& outDir)> target; // the PDF's path
    const char* says;                                      // what the one message contains
};

const OutputCase kOutputs[] = {
    {"pasta_existente",
     [](const QString& out) {
         // A folder already bears the PDF's name, so no file can be created at that path.
         QDir(out).mkpath(QStringLiteral("uma-pasta.pdf"));
         return QDir(out).filePath(QStringLiteral("uma-pasta.pdf"));
     },
     "Não foi possível gravar o arquivo"},
    {"pasta_inexistente",
     [](const QString& out) { return QDir(out).filePath(QStringLiteral("nao-existe/saida.pdf")); },
     "Não foi possível gravar o arquivo"},
};

class OutputRefused : public ReportFixture, public ::testing::WithParamInterface<OutputCase>
{
};

TEST_P(OutputRefused, OneMessageNoFileTheWindowAlive)
{
    setDates();
    const QString path = GetParam().target(outDir());
    // Taken after target(), so the folder made by the first case counts as already there. Folders
    // are listed too, which would reveal a missing one being created for the second case.
    const QStringList before = QDir(outDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    dialogs->shown.clear();
    printToPdf(path);
    const QStringList errors = dialogs->texts(QStringLiteral("error"));
    // Must stop the test on failure, since errors.first() below needs an element.
    ASSERT_EQ(errors.size(), 1) << dialogs->texts().join(u'\n').toStdString();
    EXPECT_TRUE(errors.first().contains(QString::fromUtf8(GetParam().says))) << errors.first().toStdString();
    EXPECT_EQ(QDir(outDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->sbtPrint->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Saidas, OutputRefused, ::testing::ValuesIn(kOutputs),
                         [](const auto& info) { return std::string(info.param.name); });

// A query that fails after it delivered rows: one message, no file.
TEST_F(WindowRun, AQueryFailingMidRunGivesOneMessageAndNoFile)
{
    setDates();
    // Rows 1 to 4999 come out normally; at 5000 SQLite's abs() fails with an integer overflow, as
    // the smallest 64-bit integer has no positive counterpart. It is written as a subtraction
    // because 9223372036854775808 alone does not fit an integer and would be read as a
    // floating-point number.
    Report::Definition d = numbered(QStringLiteral(
        "WITH RECURSIVE S(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM S WHERE I < 100000) "
        "SELECT CASE WHEN I < 5000 THEN I ELSE abs(-9223372036854775807 - 1) END AS N FROM S"));
    d.code = QStringLiteral("SUP003");
    d.title = QStringLiteral("Quebra");
    ReportActions::saveCopy(QStringLiteral("SUP003"), d);
    ReportActions::fillReportList(*window);
    window->cbbReportNames->setCurrentIndex(window->cbbReportNames->findText(QStringLiteral("Quebra")));
    dialogs->shown.clear();
    const QString path = QDir(outDir()).filePath(QStringLiteral("quebra.pdf"));
    printToPdf(path);
    const QStringList errors = dialogs->texts(QStringLiteral("error"));
    ASSERT_EQ(errors.size(), 1) << dialogs->texts().join(u'\n').toStdString();
    EXPECT_TRUE(errors.first().contains(QStringLiteral("SUP003"))) << errors.first().toStdString();
    // The failure must not be reported as a cancelled run as well.
    EXPECT_EQ(dialogs->texts(QStringLiteral("info")), QStringList());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(window->isVisible());
}

} // namespace
