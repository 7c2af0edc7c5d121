// SUP003 as a scheduled job prints it, on the demo database: the host's headless print to a PDF, against
// ReportLab's canvas drawing the same bands from the same query, and against the two floors of the job:
// the database's own client reading the same statement to its end (the sqlite3 shell; psql's \copy), and
// the same texts at the same positions drawn through the reports' own PdfDocument alone. The rows read
// through Qt's driver (the project's read path) are shown beside them. Every side is a process of its own,
// timed whole, with its peak resident set size (wait4), all in the same run. With the test servers'
// variables set (scripts/servers.sh), the same on PostgreSQL demos of the same sizes, made once by supdemo.
// With --servers, the print and query on the 1M demos of SQLite, PostgreSQL and Firebird named as for
// bench_preview (DemoDatabases.h), one after the other in the same run, and beside them an earlier text of the definition when
// SUP_BENCH_REPORT_BEFORE names one. With --buyers, the query alone on
// both servers with the demo's 14 buyers and with 2 000 more (added and taken out by the admin login).
#include "DemoDatabases.h"
#include "HostConfig.h"
#include "TestServers.h"
#include "core/Errors.h"
#include "data/DBGeral.h"
#include "data/TParams.h"
#include "reports/ReportDefinition.h"
#include "reports/PdfDocument.h"
#include "reports/ReportEngine.h"

#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextItem>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <memory>
#include <vector>

extern char** environ;

namespace {

const QString kReport = QStringLiteral(SUP_SOURCE_DIR "/reports/SUP003.xml");
const QDate kFrom(2024, 3, 1), kTo(2024, 3, 31);

// The parameters the window hands the query for "all regions, all buyers, every product, by code" and
// the validity period, with branch 0002 (its central branch 0001) as the session's.
Report::ParamFill windowParams()
{
    return [](TParams& params) {
        const auto set = [&](const QString& name, const QVariant& value) {
            if (TParam* p = params.FindParam(name))
                p->SetAsVariant(value);
        };
        for (const char* list : {"L_CDREGIAO", "L_CDCOMPRADOR"})
            for (int i = 0; i <= 17; ++i)
                set(QString::fromLatin1(list) + (i ? QString::number(i) : QString()), QStringLiteral("T"));
        set(QStringLiteral("P_CDFILIAL"), QStringLiteral("0001"));
        set(QStringLiteral("P_CDFILIPROC"), QStringLiteral("0002"));
        set(QStringLiteral("P_DTINI"), QDateTime(kFrom, QTime(0, 0)));
        set(QStringLiteral("P_DTFIN"), QDateTime(kTo, QTime(0, 0)));
        set(QStringLiteral("P_DTINICIAL"), kFrom.toString(QStringLiteral("dd/MM/yyyy")));
        set(QStringLiteral("P_DTFINAL"), kTo.toString(QStringLiteral("dd/MM/yyyy")));
        set(QStringLiteral("P_TPRODUTO"), QStringLiteral("T"));
        set(QStringLiteral("P_CDPRODINI"), QString());
        set(QStringLiteral("P_CDPRODFIN"), QStringLiteral("ZZZZZZZZZ"));
        set(QStringLiteral("P_NIVEL"), 14); // the picture 99.99.999.9999 to its last level
        set(QStringLiteral("P_NIVELCLAS"), 9); // by code, the classification one level up: 99.99.999
    };
}

DBGeral::ConnectionSettings sqliteDemo(const QString& file)
{
    DBGeral::ConnectionSettings s;
    s.driver = QStringLiteral("sqlite");
    s.database = file;
    return s;
}

// ---- The query alone ---------------------------------------------------------------------------

class CountRows final : public Report::RowSink
{
public:
    void start(const QSqlRecord&, const TParams&) override {}
    void row(const RowValues&) override { ++rows; }
    void finish() override {}
    qint64 rows = 0;
};

int queryAlone(const DBGeral::ConnectionSettings& db, const QString& definition = kReport)
{
    DBGeral::open(db);
    CountRows sink;
    Report::readRows(Report::load(definition), windowParams(), DBGeral::connectionName(), sink);
    std::printf("%lld\n", static_cast<long long>(sink.rows));
    return 0;
}

// ---- The drawing our engine makes, recorded; then drawn raw ------------------------------------

enum Op : quint8 { PageOp, FontOp, TextOp, LineOp, RectOp };

// Records what a painter draws: texts with their font and baseline, lines and boxes with their width.
class RecordEngine final : public QPaintEngine
{
public:
    explicit RecordEngine(QDataStream& out) : QPaintEngine(AllFeatures), m_out(out) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return User; }
    void updateState(const QPaintEngineState& state) override
    {
        if (state.state() & DirtyPen)
            m_width = state.pen().widthF();
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        const QString font = item.font().toString();
        if (font != m_font) {
            m_out << quint8(FontOp) << font;
            m_font = font;
        }
        m_out << quint8(TextOp) << p << item.text();
    }
    void drawLines(const QLineF* lines, int count) override
    {
        for (int i = 0; i < count; ++i)
            m_out << quint8(LineOp) << m_width << lines[i];
    }
    void drawRects(const QRectF* rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            m_out << quint8(RectOp) << m_width << rects[i];
    }
    // Lines the painter hands over as polylines (its default for some pens); QPaintEngine's own
    // polygon calls only call each other, so an engine that records must take them.
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
    {
        for (int i = 0; i + 1 < count; ++i)
            m_out << quint8(LineOp) << m_width << QLineF(points[i], points[i + 1]);
        if (mode != PolylineMode && count > 2)
            m_out << quint8(LineOp) << m_width << QLineF(points[count - 1], points[0]);
    }
    void drawPath(const QPainterPath& path) override
    {
        for (const QPolygonF& polygon : path.toSubpathPolygons())
            drawPolygon(polygon.constData(), static_cast<int>(polygon.size()), PolylineMode);
    }
    void page() { m_out << quint8(PageOp); }

private:
    QDataStream& m_out;
    QString m_font;
    double m_width = 0;
};

// A device in layout units (720 per inch, as the PDF sink's default), so that nothing is scaled.
class RecordDevice final : public QPaintDevice
{
public:
    RecordDevice(QDataStream& out, QSizeF size) : m_engine(out), m_size(size) {}
    QPaintEngine* paintEngine() const override { return const_cast<RecordEngine*>(&m_engine); }
    RecordEngine& engine() { return m_engine; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return int(m_size.width());
        case PdmHeight: return int(m_size.height());
        case PdmWidthMM: return int(m_size.width() / Report::kUnitsPerMm);
        case PdmHeightMM: return int(m_size.height() / Report::kUnitsPerMm);
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 720;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    RecordEngine m_engine;
    QSizeF m_size;
};

class RecordSink final : public Report::PageSink
{
public:
    RecordSink(QDataStream& out, QSizeF size) : m_device(out, size) {}
    QPainter& beginPage() override
    {
        if (!m_painter.isActive())
            m_painter.begin(&m_device);
        m_device.engine().page();
        return m_painter;
    }
    void endPage() override {}
    void finish() override { m_painter.end(); }

private:
    RecordDevice m_device;
    QPainter m_painter;
};

int record(const QString& db, const QString& file)
{
    DBGeral::open(sqliteDemo(db));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    QDataStream out(&f);
    const Report::Definition d = Report::load(kReport);
    RecordSink sink(out, Report::pageSizeInUnits(d));
    const Report::RunResult r = Report::run(d, windowParams(), DBGeral::connectionName(), sink);
    std::printf("%lld %d\n", static_cast<long long>(r.rows), r.pages);
    return 0;
}

// The recorded texts and lines drawn into the report's own PdfDocument, texts placed by its drawText:
// what writing the PDF alone costs.
int drawRaw(const QString& file, const QString& pdf)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return 1;
    QDataStream in(&f);
    QFile out(pdf);
    if (!out.open(QIODevice::WriteOnly))
        return 1;
    Report::PdfDocument doc(out, QPageSize(QPageSize::A4).size(QPageSize::Point), 720);
    QPainter painter;
    int pages = 0;
    QString text;
    QFont font;
    QPointF p;
    QLineF line;
    QRectF rect;
    double width = 0;
    while (!in.atEnd()) {
        quint8 op = 0;
        in >> op;
        switch (op) {
        case PageOp:
            if (pages > 0 && !doc.endPage())
                return 1;
            doc.beginPage();
            if (pages++ == 0)
                painter.begin(&doc);
            break;
        case FontOp: {
            in >> text;
            font.fromString(text);
            font.setHintingPreference(QFont::PreferNoHinting);
            font.setStyleStrategy(QFont::PreferNoShaping);
            painter.setFont(font);
            break;
        }
        case TextOp:
            in >> p >> text;
            doc.drawText(painter.combinedTransform(), p, font, text);
            break;
        case LineOp:
            in >> width >> line;
            painter.setPen(QPen(Qt::black, width));
            painter.drawLine(line);
            break;
        case RectOp:
            in >> width >> rect;
            painter.setPen(QPen(Qt::black, width));
            painter.drawRect(rect);
            break;
        default:
            return 1;
        }
    }
    painter.end();
    if (!doc.endPage() || !doc.finish())
        return 1;
    std::printf("%d\n", pages);
    return 0;
}

// ---- The runs -----------------------------------------------------------------------------------

struct Measure
{
    bool ok = false;
    double seconds = 0;
    double rssMiB = 0;
    double ownMiB = 0; // the largest memory of the process's own seen (RssAnon), without the files it maps
    QString out;
    double firstBytes = -1; // seconds to the first byte of the file written in the folder watched; -1: none
};

// Whether the process has a file of the folder open with something written in it: the output as written
// before it is given its name (an anonymous file of the folder, O_TMPFILE, or a hidden one).
bool wroteInto(pid_t pid, const QString& folder)
{
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QFileInfo& fd : QDir(fds).entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        if (!fd.symLinkTarget().startsWith(folder + u'/'))
            continue;
        struct stat st{};
        if (::stat(QFile::encodeName(fd.absoluteFilePath()).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_size > 0)
            return true;
    }
    return false;
}

// The process's own resident memory now (its anonymous pages: no mapped file's), in MiB; 0 once it is gone.
double ownMiB(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Runs a program as a child and waits for it: its wall time, its own peak resident set, its output, the
// largest of its own memory looked at every 5 ms; with a folder to watch, the time to the first bytes it
// wrote into a file there.
Measure spawn(const QStringList& args, const QStringList& extraEnv = {}, const QString& watched = {})
{
    const QString outFile = QDir::temp().filePath(QStringLiteral("bench-reports-%1.out").arg(getpid()));
    std::vector<QByteArray> argBytes, envBytes;
    for (const QString& a : args)
        argBytes.push_back(a.toLocal8Bit());
    for (char** e = environ; *e; ++e)
        envBytes.emplace_back(*e);
    for (const QString& e : extraEnv)
        envBytes.push_back(e.toLocal8Bit());
    std::vector<char*> argv, envp;
    for (QByteArray& a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (QByteArray& e : envBytes)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray outPath = outFile.toLocal8Bit();
    posix_spawn_file_actions_addopen(&actions, 1, outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Measure m;
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return m;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    const QString folder = watched.isEmpty() ? QString() : QFileInfo(watched).canonicalFilePath();
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (!folder.isEmpty() && m.firstBytes < 0 && wroteInto(pid, folder))
            m.firstBytes = t.nsecsElapsed() / 1e9;
        m.ownMiB = std::max(m.ownMiB, ownMiB(pid));
        usleep(5000);
    }
    m.seconds = t.nsecsElapsed() / 1e9;
    m.rssMiB = usage.ru_maxrss / 1024.0;
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    QFile f(outFile);
    if (f.open(QIODevice::ReadOnly))
        m.out = QString::fromUtf8(f.readAll()).trimmed();
    QFile::remove(outFile);
    if (!m.ok)
        std::fprintf(stderr, "falhou (%d): %s\n%s\n", status, qPrintable(args.join(u' ')), qPrintable(m.out));
    return m;
}

// ---- The database's own client on the same statement ------------------------------------------

// The statement of the definition with the window's values (windowParams) written in as literals, on one
// line. For the sqlite3 shell, the engine's NVLSTR and STRPOS are SQLite's own IFNULL and INSTR.
QString literalText(bool sqlite)
{
    const QHash<QString, QString> values{
        {QStringLiteral("P_CDFILIAL"), QStringLiteral("'0001'")}, {QStringLiteral("P_CDFILIPROC"), QStringLiteral("'0002'")},
        {QStringLiteral("P_DTINI"), QStringLiteral("'%1'").arg(kFrom.toString(Qt::ISODate))},
        {QStringLiteral("P_DTFIN"), QStringLiteral("'%1'").arg(kTo.toString(Qt::ISODate))},
        {QStringLiteral("P_DTINICIAL"), QStringLiteral("'%1'").arg(kFrom.toString(QStringLiteral("dd/MM/yyyy")))},
        {QStringLiteral("P_DTFINAL"), QStringLiteral("'%1'").arg(kTo.toString(QStringLiteral("dd/MM/yyyy")))},
        {QStringLiteral("P_TPRODUTO"), QStringLiteral("'T'")}, {QStringLiteral("P_CDPRODINI"), QStringLiteral("''")},
        {QStringLiteral("P_CDPRODFIN"), QStringLiteral("'ZZZZZZZZZ'")}, {QStringLiteral("P_NIVEL"), QStringLiteral("14")},
        {QStringLiteral("P_NIVELCLAS"), QStringLiteral("9")}};
    QString text = Report::load(kReport).queryFor(QString());
    static const QRegularExpression name(QStringLiteral(":([A-Z_][A-Z0-9_]*)"));
    QString out;
    qsizetype at = 0;
    for (const QRegularExpressionMatch& m : name.globalMatch(text)) {
        out += text.mid(at, m.capturedStart() - at);
        const QString n = m.captured(1);
        out += n.startsWith(QLatin1String("L_")) ? QStringLiteral("'T'") : values.value(n, QStringLiteral("NULL"));
        at = m.capturedEnd();
    }
    out += text.mid(at);
    if (sqlite)
        out.replace(QLatin1String("NVLSTR("), QLatin1String("IFNULL(")).replace(QLatin1String("STRPOS("), QLatin1String("INSTR("));
    return out.simplified();
}

// A file of the work folder holding text.
QString writeFile(const QString& dir, const QString& name, const QString& text)
{
    const QString path = QDir(dir).filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    f.write(text.toUtf8());
    return path;
}

// The sqlite3 shell printing every row of the statement (counted by wc).
Measure sqliteShell(const QString& dir, const QString& db)
{
    const QString sql = writeFile(dir, QStringLiteral("sup003.sql"), literalText(true) + QStringLiteral(";\n"));
    return spawn({QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                  QStringLiteral("sqlite3 -batch -noheader -list \"$1\" < \"$2\" | wc -l"), QStringLiteral("sh"), db, sql});
}

// psql's \copy of the statement to its standard output (counted by wc), in a read-only transaction
// planned as the engine's is (no sort). The password goes to psql in a password file of the work folder.
Measure psqlCopy(const QString& dir, const DBGeral::ConnectionSettings& db)
{
    QFile pw(db.passwordFile);
    pw.open(QIODevice::ReadOnly);
    const QString pass = QString::fromUtf8(pw.readAll()).trimmed();
    const QString passFile = writeFile(dir, QStringLiteral("pgpass"),
                                       QStringLiteral("%1:%2:%3:%4:%5\n").arg(db.host).arg(db.port).arg(db.database, db.user,
                                                                                                        pass));
    const QString script = writeFile(dir, QStringLiteral("sup003.psql"),
                                     QStringLiteral("BEGIN READ ONLY;\nSET LOCAL enable_sort = off;\n\\copy (%1) TO STDOUT\n"
                                                    "COMMIT;\n")
                                         .arg(literalText(false)));
    const Measure m = spawn({QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                             QStringLiteral("psql -X -q -v ON_ERROR_STOP=1 -h \"$1\" -p \"$2\" -U \"$3\" -d \"$4\" -f \"$5\" | wc -l"),
                             QStringLiteral("sh"), db.host, QString::number(db.port), db.user, db.database, script},
                            {QStringLiteral("PGPASSFILE=") + passFile});
    QFile::remove(passFile);
    return m;
}

int pdfPages(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished(-1);
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n'))
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    return 0;
}

// The demo database of that many products: made once by supdemo in the bench folder, or the
// 1M file named by SUP_BENCH_DEMO_SQLITE, copied there (never changed in place); given SUP003's index.
QString demoDatabase(int products, const QString& folder)
{
    const QString file = QDir(folder).filePath(QStringLiteral("sup003_demo_%1.db").arg(products));
    const QByteArray given = qgetenv("SUP_BENCH_DEMO_SQLITE");
    if (!QFileInfo::exists(file)) {
        if (products == 1000000 && !given.isEmpty()) {
            if (!QFile::copy(QString::fromLocal8Bit(given), file))
                return {};
            QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        } else {
            std::fprintf(stderr, "criando o banco de demonstração de %d produtos...\n", products);
            if (!spawn({QStringLiteral(SUPDEMO_EXE), QStringLiteral("--database"), file, QStringLiteral("--products"),
                        QString::number(products)})
                     .ok)
                return {};
        }
    }
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("migrate"));
        c.setDatabaseName(file);
        c.open();
        QSqlQuery q(c);
        q.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'FORNECEDOR_REGIAO_NOME'"));
        if (!q.next()) {
            QFile script(QStringLiteral(SUP_SOURCE_DIR "/db/sqlite/migrate_report.sql"));
            script.open(QIODevice::ReadOnly);
            for (const QString& s : QString::fromUtf8(script.readAll()).split(u';'))
                if (!s.trimmed().isEmpty() && !QSqlQuery(c).exec(s))
                    return {};
        }
        c.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("migrate"));
    return file;
}

// A database on the test servers' PostgreSQL (scripts/servers.sh), as its reader or its owner.
DBGeral::ConnectionSettings pgSettings(const QString& database, bool admin)
{
    DBGeral::ConnectionSettings s = TestServers::settings(
        TestServers::Server::PostgreSQL, admin ? TestServers::Role::Admin : TestServers::Role::Reader);
    s.database = database;
    return s;
}

// The PostgreSQL demo of that many products (supdemo's rows, the same as the SQLite file's), made once.
DBGeral::ConnectionSettings pgDemo(int products)
{
    const DBGeral::ConnectionSettings reader = pgSettings(QStringLiteral("sup003_demo_%1").arg(products), false);
    try {
        DBGeral::open(reader, QStringLiteral("probe"));
        DBGeral::close(QStringLiteral("probe"));
        return reader;
    } catch (const EUserError&) {
    }
    std::fprintf(stderr, "criando a demonstração PostgreSQL de %d produtos...\n", products);
    const DBGeral::ConnectionSettings admin = pgSettings(reader.database, true);
    if (!spawn({QStringLiteral(SUPDEMO_EXE), QStringLiteral("--driver"), QStringLiteral("postgresql"),
                QStringLiteral("--host"), admin.host, QStringLiteral("--port"), QString::number(admin.port),
                QStringLiteral("--user"), admin.user, QStringLiteral("--password-file"), admin.passwordFile,
                QStringLiteral("--reader"), reader.user, QStringLiteral("--database"), admin.database,
                QStringLiteral("--products"), QString::number(products)})
             .ok)
        return {};
    return reader;
}

struct Side
{
    const char* name;
    Measure m;
    qint64 rows = 0;
    int pages = 0;
};

void print(const Side& s)
{
    std::printf("%-30s %10lld %8d %9.2f %11.0f %9.1f %9.1f %9.1f\n", s.name, static_cast<long long>(s.rows), s.pages,
                s.m.seconds, s.rows / s.m.seconds, s.pages / s.m.seconds, s.m.rssMiB, s.m.ownMiB);
    if (s.m.firstBytes >= 0)
        std::printf("%-30s primeiros bytes do PDF após %.2f s\n", "", s.m.firstBytes);
}

} // namespace

// The host's headless print of the window's default filters (the validity above) to pdf.
Measure hostPrint(const QString& dir, const DBGeral::ConnectionSettings& db, const QString& definition,
                  const QString& pdf)
{
    return spawn({QStringLiteral(SUPHOST_EXE), QStringLiteral("--headless"), QStringLiteral("--config"),
                  writeHostConfig(dir, db, definition), QStringLiteral("--open"), QStringLiteral("SUP00300"),
                  QStringLiteral("--set"), QStringLiteral("depDataIni=01/03/2024"), QStringLiteral("--set"),
                  QStringLiteral("depDataFin=31/03/2024"), QStringLiteral("--command"), QStringLiteral("print"),
                  QStringLiteral("--output"), pdf},
                 {QStringLiteral("XDG_CONFIG_HOME=") + QDir(dir).filePath(QStringLiteral("config"))},
                 QFileInfo(pdf).absolutePath());
}

// The print and the query alone on each backend's 1M demo, with the shipped text and the earlier one.
int onServers()
{
    QTemporaryDir work;
    const QString self = QCoreApplication::applicationFilePath();
    QStringList definitions{kReport};
    if (const QString before = qEnvironmentVariable("SUP_BENCH_REPORT_BEFORE"); !before.isEmpty())
        definitions.prepend(before);
    std::printf("SUP003 nos servidores, todas as regiões e compradores, validade %s a %s\n",
                qPrintable(kFrom.toString(QStringLiteral("dd/MM/yyyy"))),
                qPrintable(kTo.toString(QStringLiteral("dd/MM/yyyy"))));
    std::printf("%-30s %10s %8s %9s %11s %9s %9s %9s\n", "", "linhas", "páginas", "segundos", "linhas/s", "pág./s",
                "pico MiB", "próprio");
    for (int backend = 0; backend < 3; ++backend) {
        DBGeral::ConnectionSettings db;
        if (!DemoDatabases::settings(backend, db)) {
            std::printf("%s: sem base de demonstração nomeada\n", DemoDatabases::kBackends[backend]);
            continue;
        }
        for (const QString& definition : definitions) {
            const QByteArray label = QByteArray(DemoDatabases::kBackends[backend]) + ", " +
                                     (definition == kReport ? "texto atual" : "texto anterior");
            std::printf("%s (%s)\n", label.constData(), qPrintable(definition));
            Side query{"consulta sozinha",
                       spawn({self, QStringLiteral("--query-server"), QString::number(backend), definition}), 0, 0};
            query.rows = query.m.out.toLongLong();
            const QString pdf = QDir(work.path()).filePath(QStringLiteral("servidor.pdf"));
            Side ours{"suphost --headless print", hostPrint(work.path(), db, definition, pdf), query.rows,
                      pdfPages(pdf)};
            if (!query.m.ok || !ours.m.ok)
                return 1;
            for (const Side* s : {&ours, &query})
                print(*s);
            std::fflush(stdout);
        }
    }
    return 0;
}

// The demo of a server as its admin user sees it (SUP_TEST_*_ADMIN_*), to add buyers and take them out again.
QSqlDatabase adminOf(int backend)
{
    DBGeral::ConnectionSettings db;
    DemoDatabases::settings(backend, db);
    const QByteArray p = backend == 1 ? "SUP_TEST_PG_ADMIN_" : "SUP_TEST_FB_ADMIN_";
    QFile secret(qEnvironmentVariable(p + "PASSWORD_FILE"));
    QSqlDatabase admin = QSqlDatabase::addDatabase(backend == 1 ? QStringLiteral("QPSQL") : QStringLiteral("QIBASE"),
                                                   QStringLiteral("admin%1").arg(backend));
    admin.setHostName(db.host);
    admin.setPort(db.port);
    admin.setDatabaseName(db.database);
    admin.setUserName(qEnvironmentVariable(p + "USER"));
    if (secret.open(QIODevice::ReadOnly))
        admin.setPassword(QString::fromUtf8(secret.readAll()).trimmed());
    if (backend == 2)
        admin.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
    return admin;
}

// Adds (or, with none, takes out) the buyers CB0001... who buy nothing; false with the reason on stderr.
bool addBuyers(QSqlDatabase& admin, int count)
{
    bool ok = admin.open() && admin.transaction();
    QSqlQuery q(admin);
    const auto run = [&](const QString& sql, const QVariantList& values = {}) {
        if (!ok)
            return;
        ok = q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        ok = ok && q.exec();
    };
    run(QStringLiteral("DELETE FROM COMPRADOR WHERE CDOPERADOR LIKE 'CB%'"));
    run(QStringLiteral("DELETE FROM OPERADOR WHERE CDOPERADOR LIKE 'CB%'"));
    for (int i = 1; i <= count; ++i) {
        const QString code = QStringLiteral("CB%1").arg(i, 4, 10, QChar(u'0'));
        run(QStringLiteral("INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR) VALUES (?, ?)"),
            {code, QStringLiteral("Comprador extra %1").arg(i)});
        run(QStringLiteral("INSERT INTO COMPRADOR (CDOPERADOR) VALUES (?)"), {code});
    }
    ok = ok && admin.commit();
    if (!ok)
        std::fprintf(stderr, "compradores extras: %s %s\n", qPrintable(admin.lastError().text()),
                     qPrintable(q.lastError().text()));
    return ok;
}

bool extraBuyers(int backend, int count)
{
    bool ok = false;
    {
        QSqlDatabase admin = adminOf(backend);
        ok = addBuyers(admin, count);
        admin.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("admin%1").arg(backend));
    return ok;
}

// The query alone on each server's demo with its 14 buyers, then with 2 000 more who buy nothing (the same
// rows), in the same run: what the size of the buyer table costs.
int buyersOnServers()
{
    const QString self = QCoreApplication::applicationFilePath();
    std::printf("SUP003, consulta sozinha, todas as regiões e compradores, com 14 e com 2 014 compradores\n");
    std::printf("%-30s %10s %9s\n", "", "linhas", "segundos");
    for (int backend = 1; backend < 3; ++backend) {
        DBGeral::ConnectionSettings db;
        if (!DemoDatabases::settings(backend, db)) {
            std::printf("%s: sem base de demonstração nomeada\n", DemoDatabases::kBackends[backend]);
            continue;
        }
        for (const int extra : {0, 2000}) {
            if (!extraBuyers(backend, extra))
                return 1;
            const Measure m = spawn({self, QStringLiteral("--query-server"), QString::number(backend), kReport});
            if (!m.ok)
                return 1;
            std::printf("%-30s %10s %9.2f\n",
                        qPrintable(QStringLiteral("%1, %2 compradores").arg(QLatin1String(DemoDatabases::kBackends[backend])).arg(14 + extra)),
                        qPrintable(m.out), m.seconds);
            std::fflush(stdout);
        }
        if (!extraBuyers(backend, 0))
            return 1;
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // the children too: nothing here shows a window
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--query"))
        return queryAlone(sqliteDemo(args[2]));
    DBGeral::ConnectionSettings server;
    if (args.size() == 4 && args[1] == QLatin1String("--query-server") && DemoDatabases::settings(args[2].toInt(), server))
        return queryAlone(server, args[3]);
    if (args.contains(QLatin1String("--buyers")))
        return buyersOnServers();
    if (args.contains(QLatin1String("--servers")))
        return onServers();
    if (args.size() == 4 && args[1] == QLatin1String("--record"))
        return record(args[2], args[3]);
    if (args.size() == 4 && args[1] == QLatin1String("--draw"))
        return drawRaw(args[2], args[3]);
    if (args.size() == 3 && args[1] == QLatin1String("--query-pg"))
        return queryAlone(pgSettings(args[2], false));

    std::vector<int> sizes{10000, 100000};
    if (args.contains(QLatin1String("--1m")) || !qEnvironmentVariableIsEmpty("SUP_BENCH_DEMO_SQLITE"))
        sizes.push_back(1000000);
    const QString folder = qEnvironmentVariableIsEmpty("SUP_BENCH_DIR")
                               ? QDir::temp().filePath(QStringLiteral("sup-bench-reports"))
                               : qEnvironmentVariable("SUP_BENCH_DIR");
    QDir().mkpath(folder);
    QTemporaryDir work;
    const QString self = QCoreApplication::applicationFilePath();
    double rss10k = 0, own10k = 0;
    std::printf("SUP003, todas as regiões e compradores, validade %s a %s, banco de demonstração SQLite\n",
                qPrintable(kFrom.toString(QStringLiteral("dd/MM/yyyy"))),
                qPrintable(kTo.toString(QStringLiteral("dd/MM/yyyy"))));
    for (const int products : sizes) {
        const QString db = demoDatabase(products, folder);
        if (db.isEmpty()) {
            std::fprintf(stderr, "sem banco de demonstração de %d produtos\n", products);
            return 1;
        }
        const QString drawList = QDir(work.path()).filePath(QStringLiteral("desenho.bin"));
        const Measure recorded = spawn({self, QStringLiteral("--record"), db, drawList});
        if (!recorded.ok)
            return 1;
        const qint64 rows = recorded.out.section(u' ', 0, 0).toLongLong();
        const int pages = recorded.out.section(u' ', 1, 1).toInt();

        Side shell{"sqlite3 (o próprio cliente)", sqliteShell(work.path(), db), 0, 0};
        shell.rows = shell.m.out.toLongLong();
        Side query{"consulta pelo Qt (QSQLITE)", spawn({self, QStringLiteral("--query"), db}), rows, 0};
        const QString rawPdf = QDir(work.path()).filePath(QStringLiteral("cru.pdf"));
        Side drawing{"desenho só (PdfDocument)", spawn({self, QStringLiteral("--draw"), drawList, rawPdf}), rows,
                     pages};
        QFile::remove(drawList);
        const QString ourPdf = QDir(work.path()).filePath(QStringLiteral("sup003.pdf"));
        Side ours{"suphost --headless print", hostPrint(work.path(), sqliteDemo(db), kReport, ourPdf), rows,
                  pdfPages(ourPdf)};
        const QString rlPdf = QDir(work.path()).filePath(QStringLiteral("reportlab.pdf"));
        Side rl{"ReportLab (canvas)",
                spawn({QStringLiteral("/usr/bin/python3"), QStringLiteral(BENCH_REPORTLAB_SCRIPT), kReport, db, rlPdf}),
                0, 0};
        rl.rows = rl.m.out.section(u' ', 0, 0).toLongLong();
        rl.pages = rl.m.out.section(u' ', 1, 1).toInt();
        if (!shell.m.ok || !query.m.ok || !drawing.m.ok || !ours.m.ok || !rl.m.ok)
            return 1;
        if (query.m.out.toLongLong() != rows || rl.rows != rows || shell.rows != rows)
            std::fprintf(stderr, "linhas diferentes: registro %lld, sqlite3 %lld, consulta %s, ReportLab %lld\n",
                         static_cast<long long>(rows), static_cast<long long>(shell.rows), qPrintable(query.m.out),
                         static_cast<long long>(rl.rows));

        std::printf("\n%d produtos: %lld linhas, %d páginas (nossas), %d (ReportLab)\n", products,
                    static_cast<long long>(rows), ours.pages, rl.pages);
        std::printf("%-30s %10s %8s %9s %11s %9s %9s %9s\n", "", "linhas", "páginas", "segundos", "linhas/s", "pág./s",
                    "pico MiB", "próprio");
        for (const Side* s : {&ours, &rl, &shell, &query, &drawing})
            print(*s);
        std::printf("linhas/s nossas / ReportLab: %.2f (meta >= 2)\n", (rows / ours.m.seconds) / (rl.rows / rl.m.seconds));
        std::printf("tempo nosso / max(sqlite3, desenho só): %.2f (meta <= 1,15)\n",
                    ours.m.seconds / std::max(shell.m.seconds, drawing.m.seconds));
        if (products == 10000) {
            rss10k = ours.m.rssMiB;
            own10k = ours.m.ownMiB;
        } else if (rss10k > 0) {
            std::printf("pico de memória nosso %d / 10 000 produtos: %.2f (meta <= 1,1)\n", products,
                        ours.m.rssMiB / rss10k);
            if (own10k > 0) // the resident set counts the pages of the database file it maps
                std::printf("memória própria (anônima) nossa %d / 10 000 produtos: %.2f\n", products,
                            ours.m.ownMiB / own10k);
        }
        std::fflush(stdout);

        if (!TestServers::missing(TestServers::Server::PostgreSQL).isEmpty())
            continue;
        const DBGeral::ConnectionSettings pg = pgDemo(products);
        if (pg.database.isEmpty())
            return 1;
        Side copy{"psql \\copy (o próprio cliente)", psqlCopy(work.path(), pg), 0, 0};
        copy.rows = copy.m.out.toLongLong();
        Side pgQuery{"consulta pelo Qt (QPSQL)", spawn({self, QStringLiteral("--query-pg"), pg.database}), 0, 0};
        pgQuery.rows = pgQuery.m.out.toLongLong();
        Side pgOurs{"suphost --headless print", hostPrint(work.path(), pg, kReport, ourPdf), pgQuery.rows,
                    pdfPages(ourPdf)};
        if (!copy.m.ok || !pgQuery.m.ok || !pgOurs.m.ok)
            return 1;
        if (copy.rows != rows || pgQuery.rows != rows)
            std::fprintf(stderr, "linhas diferentes no PostgreSQL: psql %lld, consulta %lld, SQLite %lld\n",
                         static_cast<long long>(copy.rows), static_cast<long long>(pgQuery.rows),
                         static_cast<long long>(rows));
        std::printf("PostgreSQL, %d produtos (o desenho só é o de cima: as mesmas linhas)\n", products);
        for (const Side* s : {&pgOurs, &copy, &pgQuery, &drawing})
            print(*s);
        std::printf("tempo nosso / max(psql \\copy, desenho só): %.2f (meta <= 1,15)\n",
                    pgOurs.m.seconds / std::max(copy.m.seconds, drawing.m.seconds));
        std::fflush(stdout);
    }
    return 0;
}
