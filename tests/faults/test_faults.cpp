// The database server killed (by its PID, SIGKILL) at each moment the window reads from it, in the
// window and in a headless run: one clear message, no output file, the window alive, a non-zero exit.
// The servers are this suite's own (run_faults.sh starts them), never the ones other tests share.
#include "TfrmPedColPrecReg.h"
#include "DemoData.h"
#include "RecordingDialogs.h"
#include "TestDatabases.h"
#include "ui/controls/TApplication.h"
#include "ui/reports/ReportActions.h"
#include "ui/reports/ReportPreview.h"
#include "core/DateTime.h"
#include "core/Errors.h"
#include "ui/dialogs/Dispatch.h"
#include "ui/dialogs/ListPicker.h"
#include "data/DBGeral.h"
#include "data/TADOIBQuery.h"
#include "data/TDataSource.h"
#include "core/Lumeris.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <thread>

namespace {

using TestDatabases::Backend;

// The window and picker tests run once for each of these; the headless ones have their own list of
// pairs.
const Backend kServers[] = {Backend::PostgreSQL, Backend::Firebird};
// Suppliers added to every product of the demo rows: enough report rows that a result never fits in
// the client's and the socket's buffers, so the kill lands while rows are still to come.
constexpr int kExtraSuppliers = 3000;
// With 40 products, the 3000 extra suppliers give 3000 x 40 = 120000 rows in PRODFORN.
constexpr int kProducts = 40;

// Also used in the names of the parameterised tests, where only letters, digits and underscores
// are allowed.
std::string nameOf(Backend b)
{
    return TestDatabases::name(b).toStdString();
}

// ---- The server's process ---------------------------------------------------------------------

QString pidFile(Backend b)
{
    return qEnvironmentVariable(b == Backend::PostgreSQL ? "SUP_FAULT_PG_PIDFILE" : "SUP_FAULT_FB_PIDFILE");
}

// Read afresh at each call, because a restarted server has another PID. Only the first line
// counts. The result is 0 when the file cannot be opened or the line is not a number, and alive(0)
// is then false, as /proc has no process 0.
pid_t serverPid(Backend b)
{
    QFile file(pidFile(b));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return static_cast<pid_t>(QString::fromLatin1(file.readLine()).trimmed().toInt());
}

// "R", "S", ... from /proc; empty when the process is gone.
QString stateOf(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    // The process name stands in parentheses and may itself hold spaces or parentheses, so the
    // search is for the last one. In "812 (postgres) S 1 ..." two characters after it comes "S",
    // the state.
    const QString line = QString::fromLatin1(stat.readAll());
    return line.mid(line.lastIndexOf(u')') + 2, 1);
}

// A zombie counts as dead: it runs nothing more and only waits for its parent to collect it, which
// may take a while after the parent was killed too.
bool alive(pid_t pid)
{
    const QString state = stateOf(pid);
    return !state.isEmpty() && state != QLatin1String("Z");
}

// Finds the direct children only, by reading the parent PID of every process in /proc.
std::vector<pid_t> childrenOf(pid_t parent)
{
    std::vector<pid_t> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process may end between the listing and this read; it is then passed over.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString line = QString::fromLatin1(stat.readAll());
        // After the name come the state and the parent's PID: "S 812 ..." splits into "S" and
        // "812", so index 1 is the parent.
        const QStringList after = line.mid(line.lastIndexOf(u')') + 2).split(u' ');
        if (after.size() > 1 && after[1].toInt() == parent)
            children.push_back(pid);
    }
    return children;
}

// A crash of the whole server: PostgreSQL's postmaster and the backends it forked, Firebird's one
// process. Returns once none of them runs.
void crashServer(Backend b)
{
    const pid_t pid = serverPid(b);
    // This must stop a PID of 0, since kill with 0 signals the caller's whole process group, the
    // test itself included.
    ASSERT_GT(pid, 0) << "sem PID do servidor " << nameOf(b);
    ASSERT_TRUE(alive(pid)) << "o servidor " << nameOf(b) << " não está rodando";
    // The children are listed while the parent lives. Once it is dead they get another parent and
    // could no longer be found this way.
    std::vector<pid_t> all = childrenOf(pid);
    // The parent is signalled first, so that the postmaster cannot react to the death of a backend
    // by starting new ones.
    all.insert(all.begin(), pid);
    for (const pid_t p : all)
        ::kill(p, SIGKILL);
    // Waits at most 500 x 10 ms = 5 s. The signal is only sent by kill; the processes end a little
    // later.
    for (int i = 0; i < 500 && std::any_of(all.begin(), all.end(), alive); ++i)
        QThread::msleep(10);
    ASSERT_FALSE(std::any_of(all.begin(), all.end(), alive)) << "o servidor não morreu";
}

// Called both before and after a test, so one that killed its server leaves a running one to the
// next. It does nothing when the server is up.
void ensureRunning(Backend b)
{
    if (alive(serverPid(b)))
        return;
    QProcess restart;
    restart.start(QStringLiteral("bash"),
                  {qEnvironmentVariable("SUP_FAULT_SCRIPT"), QStringLiteral("--restart"),
                   b == Backend::PostgreSQL ? QStringLiteral("pg") : QStringLiteral("fb")});
    ASSERT_TRUE(restart.waitForFinished(90000));
    ASSERT_EQ(restart.exitCode(), 0) << restart.readAllStandardError().toStdString();
    // Reads the PID file again, so this checks the process that was just started and not the one
    // that died.
    ASSERT_TRUE(alive(serverPid(b)));
}

// ---- The database -----------------------------------------------------------------------------

// The demo rows plus many suppliers of every product, made once per server.
const TestDatabases::Database& database(Backend b)
{
    // One database for each server, reused by all tests of the run. It outlives the kills because
    // it is on the server's disk. The references handed out stay valid, as a std::map does not
    // move its entries when others are added.
    static std::map<Backend, TestDatabases::Database> made;
    if (const auto it = made.find(b); it != made.end())
        return it->second;
    TestDatabases::Database db = TestDatabases::create(b, QStringLiteral("faults"), kProducts);
    const QString n = QString::number(kExtraSuppliers);
    // The new suppliers need a region that exists; the smallest code gives the same one each time.
    const QString region = TestDatabases::scalar(db, QStringLiteral("SELECT MIN(CDREGIAO) FROM REGIAO"));
    QStringList fill;
    // Each server has its own way to generate rows, a series or a loop, with the same result:
    // number 7 becomes supplier 'X000007'. The six digits keep the codes distinct up to 999999.
    if (b == Backend::PostgreSQL)
        fill
            << QStringLiteral(
                   "INSERT INTO FORNECEDOR SELECT 'X' || LPAD(G::TEXT, 6, '0'), 'Fornecedor de carga ' || G, "
                   "'%1', 'J', NULL, NULL, NULL, 'S' FROM GENERATE_SERIES(1, %2) G")
                   .arg(region, n);
    else
        fill << QStringLiteral(
                    "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %2) DO BEGIN "
                    "INSERT INTO FORNECEDOR VALUES ('X' || LPAD(:I, 6, '0'), 'Fornecedor de carga ' || :I, "
                    "'%1', 'J', NULL, NULL, NULL, 'S'); I = I + 1; END END")
                    .arg(region, n);
    // The 'X' prefix limits the cross join to the suppliers just added, so the links of the demo
    // rows are not inserted a second time.
    fill << QStringLiteral(
        "INSERT INTO PRODFORN SELECT F.CDFORNEC, P.CDPRODUTO FROM FORNECEDOR F CROSS JOIN PRODUTO P "
        "WHERE F.CDFORNEC LIKE 'X%'");
    // The server is killed right after: its commits are asynchronous, so the rows are made durable
    // first, or crash recovery takes them back.
    if (b == Backend::PostgreSQL)
        fill << QStringLiteral("CHECKPOINT");
    TestDatabases::write(db, fill);
    return made.emplace(b, db).first->second;
}

// MIN gives one existing code, the same at each call, without a literal that ties the tests to the
// demo rows.
QString branchOf(const TestDatabases::Database& db)
{
    return TestDatabases::scalar(db, QStringLiteral("SELECT MIN(CDFILIAL) FROM FILIAL"));
}

QString productOf(const TestDatabases::Database& db)
{
    return TestDatabases::scalar(db, QStringLiteral("SELECT MIN(CDARVPROD) FROM PRODUTO"));
}

// Hidden files are listed too, so that a partial output under a dotted name would also be noticed.
QStringList filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Looks for a prefix at the start of a word followed by a capital: "qryProduto" is caught, while a
// plain word such as "media" is not, because a small letter follows "med".
bool namesNoInternalObject(const QString& text)
{
    static const QRegularExpression internal(QStringLiteral("\\b(qry|dts|frm|sbt|rbt|med)[A-Z]"));
    return !internal.match(text).hasMatch();
}

} // namespace

namespace {

// ---- In the window ----------------------------------------------------------------------------

struct WindowCase
{
    // Becomes the last part of the test's name, so it must stay unique in the list and free of
    // spaces, hyphens and accents.
    const char* name;
    const char* expected; // what the one message must name, in the user's words
    bool report;          // a report run: the kill lands mid-run instead of before the step
    // Brings the window to the moment and has the server killed there. It gets the fixture to call
    // its helpers; the test body then makes the checks shared by all moments.
    std::function<void(class WindowFault&)> step;
};

// The members are public because the steps, which are lambdas outside the class, use them.
class WindowFault : public ::testing::TestWithParam<std::tuple<Backend, WindowCase>>
{
public:
    Backend backend() const { return std::get<0>(GetParam()); }
    const WindowCase& moment() const { return std::get<1>(GetParam()); }

    void SetUp() override
    {
        if (const QString why = TestDatabases::missing(backend()); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ensureRunning(backend());
        // The database must be ready before the step, since making it needs a live server and the
        // step may kill the server at once.
        const TestDatabases::Database& db = database(backend());
        ASSERT_TRUE(reports.isValid() && output.isValid());
        // The definition is copied to a folder of this test, and the report actions are pointed
        // there until TearDown.
        ASSERT_TRUE(QFile::copy(QStringLiteral(SUP_SOURCE_DIR "/reports/SUP003.xml"),
                                reports.filePath(QStringLiteral("SUP003.xml"))));
        ReportActions::setDirectory(reports.path());
        Lumeris::setPicture(Lumeris::ptProduto, QStringLiteral("99.99.999.9999"));
        Lumeris::setFilial(branchOf(db));
        product = productOf(db);
        // Connected while the server is alive, so that what fails later is a read on an open
        // connection and not the connecting.
        DBGeral::open(db.reader);
    }

    void TearDown() override
    {
        // close() may only schedule the deletion, and no event loop runs here to carry it out, so
        // the deferred deletes are delivered by hand. If that destroyed the window, the pointer is
        // null by now and the delete does nothing; otherwise the delete destroys it.
        if (frmPedColPrecReg) {
            frmPedColPrecReg->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            delete frmPedColPrecReg.data();
        }
        // Reset by hand so that the next test can create the window, whatever state this one ended
        // in.
        boStCriado = false;
        DBGeral::close();
        ReportActions::setDirectory(QString());
        ensureRunning(backend());
    }

    void openWindow()
    {
        ASSERT_TRUE(Dispatch::guard([] { CriaPedColPrecReg(); }));
        w = frmPedColPrecReg;
        ASSERT_TRUE(w);
        // The cases that move the focus between fields need an active window, or the fields would
        // get no focus events.
        QApplication::setActiveWindow(w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        // March 2024 is the period the headless cases ask for too.
        w->depDataIni->SetDate(DateTime::EncodeDate(2024, 3, 1));
        w->depDataFin->SetDate(DateTime::EncodeDate(2024, 3, 31));
        // No dialog may have appeared yet, so the single error counted at the end can only come
        // from the kill.
        ASSERT_EQ(dialogs.texts(), QStringList());
    }

    void printToPdf()
    {
        // The answer is queued before the click, because the click returns only after its handlers
        // have run. Returning true stands for a user who accepts the printer dialog. If the run
        // fails before it asks for a printer, the answer is left unused.
        dialogs.printerAnswers.push_back([this](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf());
            return true;
        });
        w->sbtPrint->click();
    }

    // Kills the server from inside the run, once its progress shows that many rows laid out.
    void killAfterRows(int rows)
    {
        auto* watch = new QTimer(w);
        // With an interval of 0 the timer fires whenever events are processed, so it gets its turn
        // inside the run, while the click that started the report has not yet returned. It must
        // therefore be started before that click.
        watch->setInterval(0);
        QObject::connect(watch, &QTimer::timeout, watch, [this, watch, rows] {
            // Looked up at each tick, because the progress dialog may not exist yet when the timer
            // starts.
            const auto* progress = w->findChild<QProgressDialog*>(QStringLiteral("dlgProgresso"));
            // "2.048 itens" or "2.048 de 3.718 itens": the rows laid out, as pt_BR writes them.
            static const QRegularExpression count(QStringLiteral(": ([\\d.]+) (de [\\d.]+ )?ite"));
            const auto match = progress ? count.match(progress->labelText()) : QRegularExpressionMatch();
            // The points are thousands separators: from ": 2.048 de 3.718 itens" the first group
            // is "2.048", which becomes 2048 and reaches a limit of 2048.
            if (match.hasMatch() && match.captured(1).remove(u'.').toInt() >= rows) {
                // Stopped first, so that no later tick calls crashServer again, which would fail
                // on a server that is already dead.
                watch->stop();
                crashServer(backend());
                killed = true;
            }
        });
        watch->start();
    }

    void killServer() { crashServer(backend()); }
    QString pdf() const { return output.filePath(QStringLiteral("coleta.pdf")); }

    // In place from the construction of the fixture, so dialogs raised during SetUp and openWindow
    // are recorded as well.
    RecordingDialogs dialogs;
    QTemporaryDir reports, output;
    // Turns null by itself when the window is destroyed. The opening case never sets it, which is
    // why the checks on the window are conditional.
    QPointer<TfrmPedColPrecReg> w;
    QString product;
    // Set only by killAfterRows, and so checked only for the moments marked as a report run.
    bool killed = false;
};

const WindowCase kWindowCases[] = {
    {"abertura", "a consulta da filial central", false,
     [](WindowFault& t) {
         // SetUp has already connected, so the window's first query meets a connection whose
         // server is gone. The guard returns false when the creation failed.
         t.killServer();
         EXPECT_FALSE(Dispatch::guard([] { CriaPedColPrecReg(); }));
         EXPECT_FALSE(frmPedColPrecReg) << "a window that could not read its branch is not left half made";
         EXPECT_FALSE(boStCriado) << "the next call must be able to create the window";
     }},
    {"filial_central_no_relatorio", "a consulta da filial central", false,
     [](WindowFault& t) {
         // The window reads its branch without trouble on opening; it is the print run's own read
         // of the branch that fails.
         t.openWindow();
         t.killServer();
         t.printToPdf();
     }},
    {"codigo_de_produto", "a lista de produtos", false,
     [](WindowFault& t) {
         t.openWindow();
         t.killServer();
         // The field must have the focus before the text is set, since otherwise moving to the
         // next field would not count as leaving this one.
         t.w->medCdProdutoIni->setFocus();
         t.w->medCdProdutoIni->setText(t.product);
         t.w->medCdProdutoFin->setFocus(); // leaving the code checks it
         QApplication::processEvents();
     }},
    {"pesquisa_de_produto", "a lista de produtos", false,
     [](WindowFault& t) {
         t.openWindow();
         t.killServer();
         t.w->sbtProdIni->Click();
     }},
    {"lista_de_regioes", "a lista de regiões", false,
     [](WindowFault& t) {
         t.openWindow();
         // Chosen while the server still answers, so that the failure belongs to the button's own
         // read of the regions.
         t.w->rbtListaRegi->setChecked(true);
         t.killServer();
         t.w->sbtRegiao->Click();
     }},
    {"impressao_longa", "o relatório SUP003", true,
     [](WindowFault& t) {
         t.openWindow();
         // The timer is armed before printing starts, and the kill comes once at least 2048 rows
         // are laid out.
         t.killAfterRows(2048);
         t.printToPdf();
     }},
    {"visualizacao_longa", "o relatório SUP003", true,
     [](WindowFault& t) {
         t.openWindow();
         t.killAfterRows(2048);
         t.w->sbtPreview->click();
         QApplication::processEvents();
         // A preview is a window of its own, so it is looked for among the application's top-level
         // windows; the cast gives null for those of any other class.
         const QWidgetList windows = QApplication::topLevelWidgets();
         EXPECT_EQ(std::count_if(windows.begin(), windows.end(),
                                 [](QWidget* widget) {
                                     return widget->isVisible() &&
                                            qobject_cast<Report::ReportPreview*>(widget);
                                 }),
                   0)
             << "no preview of a part of the report";
     }},
};

TEST_P(WindowFault, OneDatabaseMessageNoFileTheWindowAlive)
{
    moment().step(*this);
    if (moment().report) {
        // Without this check, a report that finished before the kill would fail further down for a
        // reason that is hard to recognise.
        EXPECT_TRUE(killed) << "the report ended before the kill: it needs more rows";
    }
    const QStringList errors = dialogs.texts(QStringLiteral("error"));
    // Every dialog, of whatever kind, is collected for the failure text, which then shows what
    // came up in place of the one error.
    QStringList shown;
    for (const auto& d : dialogs.shown)
        shown << d.kind + QStringLiteral(": ") + d.text;
    // An ASSERT, because the lines below take the first element and must not run on an empty list.
    ASSERT_EQ(errors.size(), 1) << shown.join(u'\n').toStdString();
    const QString& message = errors.first();
    EXPECT_TRUE(message.contains(QString::fromUtf8(moment().expected))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("a conexão com o servidor foi perdida")))
        << message.toStdString();
    EXPECT_TRUE(namesNoInternalObject(message)) << message.toStdString();
    EXPECT_EQ(dialogs.texts(QStringLiteral("info")), QStringList()) << "never \"no data\" for a lost server";
    // The folder belongs to this test alone, so any entry, the PDF or a part of it, was written by
    // the failed run.
    EXPECT_EQ(filesIn(output.path()), QStringList());
    if (w) {
        EXPECT_TRUE(w->isVisible()) << "the window stays open";
        // The run must have given the button back, so that the user can print again.
        EXPECT_TRUE(w->sbtPrint->isEnabled());
    }
}

// Two servers with seven moments each give 14 tests.
INSTANTIATE_TEST_SUITE_P(Servidores, WindowFault,
                         ::testing::Combine(::testing::ValuesIn(kServers), ::testing::ValuesIn(kWindowCases)),
                         [](const auto& info) {
                             return nameOf(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

// ---- In the picker, while its rows come in the background -------------------------------------

class PickerFault : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        if (const QString why = TestDatabases::missing(GetParam()); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ensureRunning(GetParam());
        // The picker needs only the connection, so neither the window nor the report folder is set
        // up here.
        DBGeral::open(database(GetParam()).reader);
    }
    void TearDown() override
    {
        DBGeral::close();
        ensureRunning(GetParam());
    }
    RecordingDialogs dialogs;
};

TEST_P(PickerFault, OneMessageAndThePickerCancelled)
{
    TADOIBQuery query;
    // The description is what the error must name to the user; the test looks for it at the end.
    query.setDescription(QStringLiteral("a lista de fornecedores"));
    // Millions of rows, streamed unsorted: far more than the client's and the socket's buffers hold, so
    // the kill always lands while rows are still to come.
    query.SQL = {QStringLiteral("SELECT PF.CDFORNEC, P.CDPRODUTO FROM PRODFORN PF CROSS JOIN PRODUTO P")};
    new TADOIBStringField(&query, QStringLiteral("CDFORNEC"));
    new TADOIBStringField(&query, QStringLiteral("CDPRODUTO"));
    TDataSource source;
    source.DataSet = &query;
    ListPickerDialog picker(&source, QStringLiteral("CDFORNEC"), QStringLiteral("Fornecedor"), QString());
    picker.show();
    // Killed right after show(), while the rows are still being read in the background.
    crashServer(GetParam());
    // At most 1000 x 10 ms = 10 s. qWait runs the event loop, without which the failure met in the
    // background could not reach the picker.
    for (int i = 0; i < 1000 && picker.isVisible(); ++i)
        QTest::qWait(10);
    EXPECT_FALSE(picker.isVisible());
    // Rejected is also the result of a dialog that never finished, so it says something only
    // together with the check that the picker is closed.
    EXPECT_EQ(picker.result(), QDialog::Rejected);
    const QStringList errors = dialogs.texts(QStringLiteral("error"));
    ASSERT_EQ(errors.size(), 1) << errors.join(u'\n').toStdString();
    EXPECT_TRUE(errors.first().contains(QStringLiteral("a lista de fornecedores"))) << errors.first().toStdString();
    EXPECT_TRUE(errors.first().contains(QStringLiteral("a conexão com o servidor foi perdida")))
        << errors.first().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Servidores, PickerFault, ::testing::ValuesIn(kServers),
                         [](const auto& info) { return nameOf(info.param); });

} // namespace

namespace {

// ---- Opening ----------------------------------------------------------------------------------

// PostgreSQL killed while a new connection checks its user's rights (held on a lock of the catalog the
// check reads): the database could not be opened, a failure of the system, not a refusal of the user.
TEST(OpeningFault, ServerKilledWhileTheRightsAreCheckedIsAFailureOfTheSystem)
{
    if (const QString why = TestDatabases::missing(Backend::PostgreSQL); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    ensureRunning(Backend::PostgreSQL);
    const TestDatabases::Database& db = database(Backend::PostgreSQL);
    const QString lockName = QStringLiteral("faults_catalog_lock");
    // The text stands for an opening that threw nothing. The thread replaces it with "sistema" or
    // "recusa", according to the type of the exception.
    std::string text, kind = "nada falhou";
    {
        // The block makes the connection object and its queries go away before removeDatabase,
        // which must not be called while they are in use.
        QSqlDatabase lock = DemoData::openWritable(db.admin, lockName);
        ASSERT_TRUE(lock.transaction());
        QSqlQuery hold(lock);
        // This mode conflicts even with a plain read, so the check of the rights has to wait. The
        // lock lasts until the transaction ends, which is why one was begun first.
        ASSERT_TRUE(hold.exec(QStringLiteral("LOCK TABLE pg_catalog.pg_proc IN ACCESS EXCLUSIVE MODE")));
        // The opening blocks on the lock, so it needs a thread of its own while this one watches
        // and kills. The exceptions are caught inside, as one that left the thread would end the
        // program. The connection is closed here too, because Qt wants it used only by the thread
        // that made it.
        std::thread opening([&] {
            try {
                DBGeral::open(db.reader, QStringLiteral("faults_opening"));
            } catch (const EDatabaseError& e) {
                kind = "sistema";
                text = e.text().toStdString();
            } catch (const EUserError& e) {
                kind = "recusa";
                text = e.text().toStdString();
            }
            DBGeral::close(QStringLiteral("faults_opening"));
        });
        bool waiting = false;
        // Polls for up to 3000 x 10 ms = 30 s until some lock request is waiting. Before that, the
        // kill could land ahead of the check.
        for (int i = 0; i < 3000 && !waiting; ++i) {
            QSqlQuery w(lock);
            waiting = w.exec(QStringLiteral("SELECT COUNT(*) FROM pg_locks WHERE NOT granted")) && w.next() &&
                      w.value(0).toInt() > 0;
            if (!waiting)
                QThread::msleep(10);
        }
        // Either branch lets the thread go on: the kill breaks its connection, and the rollback
        // frees the lock. Without one of them the join would wait for ever.
        if (waiting)
            crashServer(Backend::PostgreSQL);
        else
            lock.rollback();
        opening.join();
        // Asserted only after the join: a return with the thread still joinable would terminate
        // the program. The join also makes it correct to read kind and text here.
        ASSERT_TRUE(waiting) << "the opening never waited on the catalog: " << kind << " " << text;
    }
    QSqlDatabase::removeDatabase(lockName);
    // There is no fixture to do it, so the test restarts the server itself, and does so before the
    // checks.
    ensureRunning(Backend::PostgreSQL);
    EXPECT_EQ(kind, "sistema") << text;
    EXPECT_NE(text.find("Não foi possível abrir o banco de dados PostgreSQL"), std::string::npos) << text;
    EXPECT_NE(text.find("a conexão com o servidor foi perdida"), std::string::npos) << text;
}

// ---- Headless ---------------------------------------------------------------------------------

struct HeadlessCase
{
    const char* name;
    const char* expected; // what the message on standard error names
};

// Runs the host as a separate process, and so can judge it only by its exit code, its standard
// error and the files it leaves.
class HeadlessFault : public ::testing::TestWithParam<std::tuple<Backend, HeadlessCase>>
{
public:
    Backend backend() const { return std::get<0>(GetParam()); }
    const HeadlessCase& moment() const { return std::get<1>(GetParam()); }

    void SetUp() override
    {
        if (const QString why = TestDatabases::missing(backend()); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ensureRunning(backend());
        const TestDatabases::Database& db = database(backend());
        product = productOf(db);
        ASSERT_TRUE(dir.isValid() && output.isValid());
        const QString reports = dir.filePath(QStringLiteral("relatorios"));
        ASSERT_TRUE(QDir().mkpath(reports));
        ASSERT_TRUE(QFile::copy(QStringLiteral(SUP_SOURCE_DIR "/reports/SUP003.xml"),
                                reports + QStringLiteral("/SUP003.xml")));
        config = dir.filePath(QStringLiteral("suphost.ini"));
        // The values are on disk at the latest when this object is destroyed at the end of SetUp,
        // before start() launches the host that reads them.
        QSettings ini(config, QSettings::IniFormat);
        ini.setValue(QStringLiteral("packages/folder"), QStringLiteral(SUP_PACKAGE_DIR));
        ini.setValue(QStringLiteral("reports/folder"), reports);
        ini.setValue(QStringLiteral("database/driver"), db.reader.driver);
        ini.setValue(QStringLiteral("database/database"), db.reader.database);
        ini.setValue(QStringLiteral("database/host"), db.reader.host);
        ini.setValue(QStringLiteral("database/port"), db.reader.port);
        ini.setValue(QStringLiteral("database/user"), db.reader.user);
        ini.setValue(QStringLiteral("database/password_file"), db.reader.passwordFile);
        ini.setValue(QStringLiteral("session/branch"), branchOf(db));
        ini.setValue(QStringLiteral("session/product_picture"), QStringLiteral("99.99.999.9999"));
        ini.setValue(QStringLiteral("session/locale"), QStringLiteral("pt_BR"));
    }

    void TearDown() override
    {
        // A test that stopped at an ASSERT may leave the host running; it is ended before its
        // folders are deleted.
        if (host.state() != QProcess::NotRunning) {
            host.kill();
            host.waitForFinished();
        }
        // The object is destroyed before its connection is removed by name, since Qt expects no
        // copy of a connection to be in use by then.
        lock.reset();
        for (const QString& name : {kLock, kWatch})
            if (QSqlDatabase::contains(name))
                QSqlDatabase::removeDatabase(name);
        ensureRunning(backend());
    }

    void start(const QStringList& sets)
    {
        QStringList args{QStringLiteral("--headless"),
                         QStringLiteral("--config"),
                         config,
                         QStringLiteral("--open"),
                         QStringLiteral("SUP00300"),
                         QStringLiteral("--set"),
                         QStringLiteral("depDataIni=01/03/2024"),
                         QStringLiteral("--set"),
                         QStringLiteral("depDataFin=31/03/2024")};
        for (const QString& s : sets)
            args << QStringLiteral("--set") << s;
        args << QStringLiteral("--command") << QStringLiteral("print") << QStringLiteral("--output") << pdf();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without these variables the host has no display to connect to and no platform chosen for
        // it, so the run shows that --headless is enough.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        host.setProcessEnvironment(env);
        host.start(QStringLiteral(SUPHOST_EXE), args);
        ASSERT_TRUE(host.waitForStarted());
    }

    // Holds a table with an exclusive lock, so that the host's first read of it waits on the server;
    // returns once that read is waiting.
    void holdTable(const QString& table)
    {
        const TestDatabases::Database& db = database(backend());
        // Kept in a member, because the lock must last after this function returns, until the
        // server dies or TearDown lets it go.
        lock = std::make_unique<QSqlDatabase>(DemoData::openWritable(db.admin, kLock));
        ASSERT_TRUE(lock->transaction());
        QSqlQuery q(*lock);
        ASSERT_TRUE(q.exec(QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(table)));
        bool waiting = false;
        // At most 3000 x 20 ms = 60 s of pauses. Any request not granted counts, which works
        // because the server has no users but this suite.
        for (int i = 0; i < 3000 && !waiting && host.state() == QProcess::Running; ++i) {
            QSqlQuery w(*lock);
            waiting = w.exec(QStringLiteral("SELECT COUNT(*) FROM pg_locks WHERE NOT granted")) && w.next() &&
                      w.value(0).toInt() > 0;
            if (!waiting)
                QThread::msleep(20);
        }
        ASSERT_TRUE(waiting) << "the host never reached the table: "
                             << host.readAllStandardError().toStdString();
    }

    // Returns once the server is in the middle of the report's rows (PostgreSQL's backend waits on a
    // full socket with more rows to send, Firebird holds the cursor open between fetches): the client
    // cannot have all of them yet. PostgreSQL shows a prepared statement as its EXECUTE, not its text.
    void waitForRowsInFlight()
    {
        const TestDatabases::Database& db = database(backend());
        QSqlDatabase admin = DemoData::openWritable(db.admin, kWatch);
        // Both queries count only the reader's sessions. On Firebird this matters twice: the text
        // of the watching query contains PRODFORN itself, so it would count itself if the admin
        // and the reader were the same user. The name is put in capitals, the form in which
        // Firebird keeps unquoted names.
        const QString sql =
            backend() == Backend::PostgreSQL
                ? QStringLiteral(
                      "SELECT COUNT(*) FROM pg_stat_activity WHERE usename = '%1' AND state = 'active' "
                      "AND wait_event = 'ClientWrite'")
                      .arg(db.reader.user)
                : QStringLiteral("SELECT COUNT(*) FROM MON$STATEMENTS S JOIN MON$ATTACHMENTS A ON "
                                 "A.MON$ATTACHMENT_ID = S.MON$ATTACHMENT_ID WHERE A.MON$USER = '%1' AND "
                                 "S.MON$STATE IN (1, 2) AND S.MON$SQL_TEXT CONTAINING 'PRODFORN'")
                      .arg(db.reader.user.toUpper());
        bool inFlight = false;
        for (int i = 0; i < 3000 && !inFlight && host.state() == QProcess::Running; ++i) {
            if (backend() == Backend::Firebird)
                admin.transaction(); // the monitoring tables are a snapshot per transaction
            {
                // The block destroys the query before the commit, so that no open statement is
                // left on the transaction.
                QSqlQuery q(admin);
                inFlight = q.exec(sql) && q.next() && q.value(0).toInt() > 0;
            }
            if (backend() == Backend::Firebird)
                admin.commit();
            // A short pause, because the moment to catch may be brief.
            if (!inFlight)
                QThread::msleep(5);
        }
        // Closed before the caller kills the server, so this connection is not one of those that
        // get broken.
        admin.close();
        ASSERT_TRUE(inFlight) << "the report ended before the kill: "
                              << host.readAllStandardError().toStdString();
    }

    void finish()
    {
        ASSERT_TRUE(host.waitForFinished(120000));
        // A host ended by a signal gives -1, so a crash cannot be taken for an exit code of its
        // own.
        exitCode = host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1;
        err = QString::fromLocal8Bit(host.readAllStandardError());
    }

    // PostgreSQL: one backend other than the host's dies (SIGKILL); the postmaster then ends every other
    // session, which hears a WARNING first, and starts again.
    void crashOneBackend()
    {
        // A new connection gets a backend of its own, so the PID asked for next belongs neither to
        // the host nor to the session holding the lock.
        QSqlDatabase other = DemoData::openWritable(database(backend()).admin, kWatch);
        QSqlQuery q(other);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT pg_backend_pid()")) && q.next());
        const pid_t pid = static_cast<pid_t>(q.value(0).toInt());
        // As in crashServer, a PID of 0 must not reach kill, which would then signal the test's
        // own group.
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        q.finish();
        other.close();
    }

    QString pdf() const { return output.filePath(QStringLiteral("coleta.pdf")); }

    // Fixed names, so that TearDown can remove the connections even when a test stopped halfway.
    static inline const QString kLock = QStringLiteral("faults_lock");
    static inline const QString kWatch = QStringLiteral("faults_watch");
    QTemporaryDir dir, output;
    QString config, product, err;
    QProcess host;
    std::unique_ptr<QSqlDatabase> lock;
    int exitCode = -1;
};

const HeadlessCase kOpening{"abertura", "a consulta da filial central"};
const HeadlessCase kProductCode{"codigo_de_produto", "a lista de produtos"};
const HeadlessCase kLongReport{"relatorio_longo", "o relatório SUP003"};
// Another session's backend crashes while the host waits on a lock: the server ends every session,
// each told so by a notice first.
const HeadlessCase kOtherCrash{"queda_de_outra_sessao", "a consulta da filial central"};
// A PostgreSQL table lock holds the host at the opening and at the product code; Firebird's readers
// never wait on a lock, so there only the long report is reached from outside the process (the
// window cases reach every moment on both servers).
const std::tuple<Backend, HeadlessCase> kHeadlessCases[] = {
    {Backend::PostgreSQL, kOpening},
    {Backend::PostgreSQL, kProductCode},
    {Backend::PostgreSQL, kLongReport},
    {Backend::PostgreSQL, kOtherCrash},
    {Backend::Firebird, kLongReport},
};

TEST_P(HeadlessFault, NonZeroExitTheMessageNoFile)
{
    // The steps are chosen by the case's name. A case whose name matches none of the three goes to
    // the last branch and is treated as a long report, so rename the two places together.
    const std::string name = moment().name;
    if (name == "abertura") {
        start({});
        // The host reads its branch from FILIAL while opening, so it stops there.
        holdTable(QStringLiteral("FILIAL"));
        crashServer(backend());
    } else if (name == "codigo_de_produto") {
        // The code is given as a field's value, which makes the host check it against PRODUTO, the
        // table held next.
        start({QStringLiteral("medCdProdutoIni=") + product});
        holdTable(QStringLiteral("PRODUTO"));
        crashServer(backend());
    } else if (name == "queda_de_outra_sessao") {
        start({});
        holdTable(QStringLiteral("FILIAL"));
        crashOneBackend();
    } else {
        start({});
        // No lock is used here: the rows themselves hold the server up, as there are more than the
        // buffers take.
        waitForRowsInFlight();
        crashServer(backend());
    }
    finish();
    EXPECT_EQ(exitCode, 3) << "a failure of the system, not a crash nor a refusal: " << err.toStdString();
    EXPECT_TRUE(err.contains(QString::fromUtf8(moment().expected))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("a conexão com o servidor foi perdida"))) << err.toStdString();
    // "Não há dados" would tell the user that the report is empty, when in truth it could not be
    // read.
    EXPECT_FALSE(err.contains(QStringLiteral("Não há dados"))) << err.toStdString();
    EXPECT_TRUE(namesNoInternalObject(err)) << err.toStdString();
    // The option makes ^ match at the start of each line, so a raw notice of the server is found
    // anywhere in the output and not only at its beginning.
    static const QRegularExpression rawNotice(QStringLiteral("^(WARNING|NOTICE|FATAL):"),
                                              QRegularExpression::MultilineOption);
    EXPECT_FALSE(rawNotice.match(err).hasMatch()) << "the one message only: " << err.toStdString();
    EXPECT_EQ(filesIn(output.path()), QStringList()) << "no output, not even a part under another name";
}

INSTANTIATE_TEST_SUITE_P(Servidores, HeadlessFault, ::testing::ValuesIn(kHeadlessCases),
                         [](const auto& info) {
                             return nameOf(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

} // namespace
