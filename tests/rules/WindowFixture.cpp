/*
 * Builds the surroundings of a window test: a SQLite file with a fixed schema and the chosen
 * products, and the real window running over it. TestDatabase writes the file through a connection
 * of its own, drops that connection, and then opens the same file through DBGeral for the
 * application code. SetUp puts the dialogs, report folder, database and global settings in place
 * before it creates the window, and TearDown destroys the window before it takes them away. The
 * helpers send mouse and key events to the window's controls, so handlers run as they would for a
 * user.
 */
#include "WindowFixture.h"
#include "controls/TApplication.h"
#include "data/DBGeral.h"
#include "reports/ReportActions.h"
#include "services/Errors.h"
#include "services/Lumeris.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace {

// Run from top to bottom, so a table comes before its rows. PRODUTO and PRODFORN get no rows here
// because these depend on the products given to the constructor. CDARVPROD is unique, so a product
// list that repeats a code makes the constructor throw.
const char* const kSchema[] = {
    "CREATE TABLE PRODUTO (CDPRODUTO VARCHAR(10) PRIMARY KEY, CDARVPROD VARCHAR(20) UNIQUE, "
    "NMPRODUTO VARCHAR(50), SGUNIDADE VARCHAR(6), CDCOMPRADOR VARCHAR(12))",
    "CREATE INDEX IX_PRODUTO_NMPRODUTO ON PRODUTO (NMPRODUTO)",
    "CREATE TABLE FILIAL (CDFILIAL VARCHAR(4) PRIMARY KEY, NMFILIAL VARCHAR(30), CDFILCENTCMP VARCHAR(4))",
    "CREATE TABLE REGIAO (CDREGIAO VARCHAR(3) PRIMARY KEY, NMREGIAO VARCHAR(30))",
    "CREATE TABLE OPERADOR (CDOPERADOR VARCHAR(12) PRIMARY KEY, NMOPERADOR VARCHAR(40))",
    "CREATE TABLE COMPRADOR (CDOPERADOR VARCHAR(12) PRIMARY KEY)",
    // What the report reads besides: one active supplier in the region, offering every product.
    "CREATE TABLE ARVPROD (CDARVPROD VARCHAR(20) PRIMARY KEY, NMARVPROD VARCHAR(50), NRNIVEL INTEGER)",
    "CREATE TABLE FORNECEDOR (CDFORNEC VARCHAR(8) PRIMARY KEY, NMFORNEC VARCHAR(60), CDREGIAO VARCHAR(3), "
    "TPPESSOA CHAR(1), NRINSCRICAO VARCHAR(20), NRTELEFONE VARCHAR(20), DSEMAIL VARCHAR(60), IDATIVO CHAR(1))",
    "CREATE TABLE PRODFORN (CDFORNEC VARCHAR(8), CDPRODUTO VARCHAR(10), PRIMARY KEY (CDFORNEC, CDPRODUTO))",
    "INSERT INTO FILIAL VALUES ('0001', 'Matriz', NULL)",
    "INSERT INTO FILIAL VALUES ('0002', 'Filial Campinas', '0001')",
    "INSERT INTO REGIAO VALUES ('001', 'Sul')",
    "INSERT INTO OPERADOR VALUES ('ANA', 'Ana Souza')",
    "INSERT INTO COMPRADOR VALUES ('ANA')",
    "INSERT INTO ARVPROD VALUES ('01', 'Mercearia', 1)",
    "INSERT INTO FORNECEDOR VALUES ('F001', 'Atacado Central Ltda', '001', 'J', '11.222.333/0001-44', NULL, NULL, 'S')",
};

// Throws with the driver's own text, so a bad statement stops the set-up instead of leaving a
// half-filled database to the tests.
void exec(QSqlQuery& q, const QString& text)
{
    if (!q.exec(text))
        throw std::runtime_error(q.lastError().text().toStdString());
}

} // namespace

const std::vector<ProductRow>& demoProducts()
{
    static const std::vector<ProductRow> rows = {
        {QStringLiteral("01.02.003.0004"), QStringLiteral("Açúcar cristal 1kg")},
        {QStringLiteral("01.02.003.000"), QStringLiteral("Açúcar refinado 1kg")},
        {QStringLiteral("01.10.."), QStringLiteral("Feijão carioca 1kg")},
        {QStringLiteral("01.9.."), QStringLiteral("Arroz tipo 1 5kg")},
        {QStringLiteral("02.01.001.0001"), QStringLiteral("Café torrado e moído 500g")},
        {QStringLiteral("02.01.001.0002"), QStringLiteral("CAFÉ SOLÚVEL 200G")},
        {QStringLiteral("03.00.000.0001"), QString()},
    };
    return rows;
}

TestDatabase::TestDatabase(const std::vector<ProductRow>& products)
{
    {
        // The inner block ends the life of the connection handle and the query before
        // removeDatabase, which requires that neither is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture_writer"));
        db.setDatabaseName(path());
        if (!db.open())
            throw std::runtime_error("cannot create the test database");
        // One transaction for all statements spares SQLite a commit per row, which counts with
        // hundreds of products.
        db.transaction();
        QSqlQuery q(db);
        for (const char* statement : kSchema)
            exec(q, QString::fromUtf8(statement));
        q.prepare(QStringLiteral("INSERT INTO PRODUTO VALUES (?, ?, ?, 'UN', NULL)"));
        int n = 0;
        for (const ProductRow& p : products) {
            // Numbers are padded to five digits, so the first product is P00001. The three values
            // are bound in the order of the question marks.
            q.addBindValue(QStringLiteral("P%1").arg(++n, 5, 10, QLatin1Char('0')));
            q.addBindValue(p.code);
            // A null name is bound as a null variant and stored as NULL; an empty but non-null
            // name stays an empty text.
            q.addBindValue(p.name.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(p.name));
            if (!q.exec())
                throw std::runtime_error(q.lastError().text().toStdString());
        }
        // Has to follow the product inserts, since it reads PRODUTO to offer each product through
        // supplier F001.
        exec(q, QStringLiteral("INSERT INTO PRODFORN SELECT 'F001', CDPRODUTO FROM PRODUTO"));
        db.commit();
    }
    // Frees the connection name for the next test's database.
    QSqlDatabase::removeDatabase(QStringLiteral("fixture_writer"));
    DBGeral::ConnectionSettings settings;
    settings.driver = QStringLiteral("sqlite");
    settings.database = path();
    DBGeral::open(settings);
}

TestDatabase::~TestDatabase()
{
    // The connection closes here, before the members are destroyed, m_dir with the file's folder
    // among them.
    DBGeral::close();
}

QString TestDatabase::path() const
{
    return m_dir.filePath(QStringLiteral("sup.db"));
}

void WindowTest::SetUp()
{
    // Comes first, so that messages raised while the window is created and activated are recorded
    // too.
    dialogs = std::make_unique<RecordingDialogs>();
    // A copy of the shipped definitions: save as writes beside them.
    reports = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(reports->isValid());
    ASSERT_TRUE(QFile::copy(QStringLiteral(SUP_SOURCE_DIR "/reports/SUP003.xml"), reports->filePath(QStringLiteral("SUP003.xml"))));
    ReportActions::setDirectory(reports->path());
    db = std::make_unique<TestDatabase>(products());
    Lumeris::setPicture(Lumeris::ptProduto, QStringLiteral("99.99.999.9999"));
    Lumeris::setFilial(QStringLiteral("0001"));
    // CreateForm works on the global pointer, which w then copies. The database, picture and
    // branch are already set, so the window finds them from its creation on.
    TApplication::CreateForm(frmPedColPrecReg);
    boStCriado = true;
    w = frmPedColPrecReg;
    w->Show();
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    ASSERT_FALSE(w->primAtivacao()) << "the first activation ran";
    // Starts the test from a control outside the product range, so the first click into a code
    // edit does not leave another code edit. Messages recorded so far are dropped afterwards.
    w->rbtTodosRegi->setFocus();
    QApplication::processEvents();
    dialogs->shown.clear();
}

void WindowTest::TearDown()
{
    // Closing may free the window, so it is held by a QPointer. The pending deferred deletes are
    // delivered explicitly, and the delete after them frees a window that survived or does nothing
    // on null. A test that closed the window itself leaves w null.
    const QPointer<TfrmPedColPrecReg> window = w;
    if (window) {
        dialogs->shown.clear();
        window->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete window.data();
    boStCriado = false;
    QApplication::processEvents();
    // The window is gone by now, so its database can close. The report directory setting is reset
    // before the folder it names is removed.
    db.reset();
    ReportActions::setDirectory(QString());
    reports.reset();
    dialogs.reset();
}

void WindowTest::clickInto(QWidget* control)
{
    // Clicks near the left edge at mid-height and then lets pending events run, so their effects
    // can be checked on return.
    QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(4, control->height() / 2));
    QApplication::processEvents();
}

void WindowTest::tab()
{
    // The key goes to whichever widget has the focus, so a control must hold it before the call.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QApplication::processEvents();
}

void WindowTest::type(const QString& keys)
{
    QTest::keyClicks(QApplication::focusWidget(), keys);
}

// Catches EAbort alone; another exception passes through and fails the test.
bool WindowTest::aborts(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EAbort&) {
        return true;
    }
    return false;
}

std::function<bool(TDataSource*)> WindowTest::pickCode(const QString& code)
{
    return RecordingDialogs::pickRow(QStringLiteral("CDARVPROD"), code);
}

// The focus may sit on a widget inside a framework control, in which case the control's name is
// returned. Other widgets give their own name, and no focus gives an empty string.
QString WindowTest::focusName()
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return {};
    if (TWinControl* control = TWinControl::owning(focus))
        return control->widget()->objectName();
    return focus->objectName();
}

void WindowTest::setDate(TDateEditPlus* edit, int year, int month, int day)
{
    edit->SetDate(DateTime::EncodeDate(year, month, day));
}
