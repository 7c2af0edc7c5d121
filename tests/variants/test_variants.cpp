// Filter variants on the real window: the picked codes beside "Lista", save and load of every field,
// relative validity at a year's end, the default after the first activation, damaged files; a second
// window that declares only some filters.
#include "FilterWindow.h"

#include "core/Consiste.h"
#include "core/DateTime.h"
#include "core/Errors.h"
#include "core/FilterVariants.h"
#include "data/TDataSource.h"
#include "ui/controls/TApplication.h"
#include "ui/controls/TButtonFlat.h"
#include "ui/controls/TDateEditPlus.h"
#include "ui/controls/TRadioButton.h"
#include "ui/reports/ListFilter.h"
#include "ui/reports/TfrmDadosGerRel.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <optional>

using FilterVariants::Validity;

namespace {

// Every variant folder of a test is its own.
class VariantWindow : public FilterWindow
{
protected:
    // The folder roots go in before the base SetUp runs, so whatever it opens already looks in
    // this test's temporary folders. A failed assertion on them leaves SetUp at once, before
    // anything could be written elsewhere.
    void SetUp() override
    {
        ASSERT_TRUE(personal.isValid() && shared.isValid());
        FilterVariants::setRoots(personal.path(), shared.path());
        FilterWindow::SetUp();
        // Two products for the range fields. Tests type or load the dotted codes and then expect
        // the names Arroz and Feijão beside them, so a change here breaks those checks.
        write(
            {QStringLiteral("INSERT INTO PRODUTO VALUES ('P1', '01.01.01.01.01.01', 'Arroz', 'UN', NULL)"),
             QStringLiteral("INSERT INTO PRODUTO VALUES ('P2', '02.01.01.01.01.01', 'Feijão', 'UN', NULL)")});
    }
    // Undone in the reverse order of SetUp: the base tears down while the roots still point at the
    // temporary folders, and then they are cleared so that the next test does not inherit them.
    void TearDown() override
    {
        FilterWindow::TearDown();
        FilterVariants::setRoots(QString(), QString());
    }
    // A new store over the same two folders, separate from the window's. Its answers come from
    // what is on disk, so a check through it shows that the window really wrote, renamed or
    // deleted the file.
    FilterVariants::Store store() const
    {
        return FilterVariants::Store(QStringLiteral("SUP00300"), personal.path(), shared.path());
    }
    // The variant's name is used unchanged as the file name, which holds for the names these tests
    // use. SUP00300 must match the screen code given to store().
    QString fileOf(const QString& name) const
    {
        return personal.path() + QStringLiteral("/SUP00300/") + name + QStringLiteral(".variant.json");
    }
    // Chooses "Lista" with a click near its left edge and opens the pick with F9. The answer is
    // queued before the key because the pick takes it while the key press is still being handled.
    // An answer is a list of codes with a comma on both sides of each, such as ",01,02,".
    void pickWithF9(TRadioButton* lista, const QString& answer)
    {
        QTest::mouseClick(lista, Qt::LeftButton, {}, QPoint(5, lista->height() / 2));
        dialogs->pickListAnswers.push_back(answer);
        QTest::keyClick(lista, Qt::Key_F9);
    }
    // The geometry of every widget of the window, by object name.
    QMap<QString, QRect> layout() const
    {
        // The map is ordered by name, so two snapshots compare equal whatever order findChildren
        // returns. Widgets without an object name are left out, and a move of one of those would
        // go unnoticed.
        QMap<QString, QRect> out;
        for (QWidget* child : w->findChildren<QWidget*>())
            if (!child->objectName().isEmpty())
                out.insert(child->objectName(), child->geometry());
        return out;
    }
    // Closes the window and opens it again as the package does: a first activation of its own.
    void reopen()
    {
        {
            // close() may delete the window or only schedule it, so the pending deletions are run
            // by hand. The QPointer turns null if the window has gone, and deleting null does
            // nothing; if it is still alive it is deleted here. Either way the old window is
            // destroyed before the next one is made.
            const QPointer<TfrmPedColPrecReg> window = w;
            window->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            delete window.data();
            boStCriado = false;
        }
        CriaPedColPrecReg();
        w = frmPedColPrecReg;
        ASSERT_NE(w, nullptr);
        QApplication::setActiveWindow(w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        // Later key presses are sent to the focus widget, so focus must sit on a known control of
        // the new window before any menu shortcut is tried.
        w->rbtTodosRegi->setFocus(); // the first control in tab order, where keys go, as on opening
        QApplication::processEvents();
    }
    // Both folders are removed with their contents when the fixture object goes, which is after
    // TearDown. GoogleTest builds a new fixture for each test, so no variant passes from one test
    // to another.
    QTemporaryDir personal, shared;
};

// A whole PDF was written there: its header, and more than an empty page.
bool pdfWritten(const QString& path)
{
    // The checks run left to right: a missing file fails at open, and the five header bytes are
    // read last, from the start of the file, since size() does not move the position.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.size() > 1000 && file.read(5) == "%PDF-";
}

// Keys pressed in the menus a command opens, which run loops of their own: each group of keys goes
// to the next menu that comes up (the Variantes menu, then its "Salvar variante" submenu). Then the
// window is active again, as a window manager makes it when a menu closes (offscreen nothing does).
void pressInMenus(QWidget* window, const std::vector<std::vector<Qt::Key>>& keys,
                  const std::function<void()>& open)
{
    // Index of the key group still to be sent. It advances once per menu, so at the end it is also
    // the number of menus that were served.
    size_t next = 0;
    // The last menu that got its keys. As a QPointer it turns null when that menu is deleted, so a
    // later menu at the same address is not mistaken for it.
    QPointer<QWidget> last;
    QTimer timer;
    // A timer does the pressing because open() does not return while a menu runs its own loop; the
    // timer's ticks are delivered inside that loop. Capturing by reference is sound since the
    // timer is a local and is stopped before the function ends.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* popup = QApplication::activePopupWidget();
        // Reached when the groups are used up and a menu is still open, for instance because the
        // last key matched no entry. Closing it lets open() return, so the test fails instead of
        // hanging.
        if (popup && next >= keys.size()) { // the keys chose nothing: never hold the run
            ADD_FAILURE() << "a menu stayed open";
            popup->close();
        }
        // Ticks come faster than menus change, so a menu already served is skipped. With the
        // groups {S}, {D}, S goes to the first menu; D waits until the submenu is the active popup
        // and is not pressed in the first one.
        if (!popup || popup == last || next >= keys.size())
            return;
        last = popup;
        for (const Qt::Key key : keys[next])
            QTest::keyClick(popup, key);
        ++next;
    });
    timer.start(5);
    open();
    // Stopped before the checks below, since qWaitFor runs the event loop and another tick could
    // act on a popup there.
    timer.stop();
    // Fails when fewer menus came up than there are key groups, which the timer alone cannot
    // notice.
    EXPECT_EQ(next, keys.size()) << "menus that came up";
    // qWaitFor repeats the test while it processes events, until it holds or its time runs out.
    // Activation is asked for only once no popup is left.
    EXPECT_TRUE(QTest::qWaitFor([window] {
        if (QApplication::activePopupWidget())
            return false;
        if (QApplication::activeWindow() != window)
            QApplication::setActiveWindow(window);
        // Focus must be inside the window as well, because the callers send their next keys to
        // QApplication::focusWidget(). With no focus widget isAncestorOf gets null and returns
        // false, so the wait goes on.
        return QApplication::activeWindow() == window && window->isAncestorOf(QApplication::focusWidget());
    })) << "the window active again";
}

TEST_F(VariantWindow, PickedCodesShowBesideListaWithoutMovingAControl)
{
    // Taken before any pick, so the comparison further down covers the whole effect of filling
    // both labels.
    const QMap<QString, QRect> before = layout();
    pickWithF9(w->rbtListaRegi, QStringLiteral(",01,02,"));
    pickWithF9(w->rbtListaComp, QStringLiteral(",OP2,"));
    ASSERT_EQ(w->listaRegi(), QStringLiteral(",01,02,"));

    // The label reads count, colon, codes: ",01,02," gives "2: 01, 02". The names are kept for the
    // tooltip, one per line, and for the accessible description, which joins them with semicolons.
    EXPECT_EQ(w->lblListaRegi->text(), QStringLiteral("2: 01, 02"));
    EXPECT_EQ(w->lblListaRegi->toolTip(), QStringLiteral("01 — Sul\n02 — Sudeste"));
    EXPECT_EQ(w->lblListaRegi->accessibleDescription(),
              QStringLiteral("2 escolhidos: 01 — Sul; 02 — Sudeste"));
    EXPECT_EQ(w->lblListaComp->text(), QStringLiteral("1: OP2"));
    EXPECT_EQ(w->lblListaComp->toolTip(), QStringLiteral("OP2 — Maria Compradora"));
    EXPECT_EQ(layout(), before); // nothing moved or grew
    // Equal geometry does not prove that a label fits, so each one is also checked to lie wholly
    // within its parent.
    for (QLabel* label : {w->lblListaRegi, w->lblListaComp})
        EXPECT_TRUE(label->parentWidget()->rect().contains(label->geometry()));

    // A long pick is cut with an ellipsis to the free width; the tooltip keeps every name.
    write({QStringLiteral("INSERT INTO REGIAO VALUES ('CO', 'Centro-Oeste')"),
           QStringLiteral("INSERT INTO REGIAO VALUES ('NE', 'Nordeste')")});
    // Four codes this time, two of them just inserted. "Lista" is already chosen, so F9 alone is
    // enough, and the new answer replaces the earlier pick instead of adding to it.
    dialogs->pickListAnswers.push_back(QStringLiteral(",01,02,CO,NE,"));
    QTest::keyClick(w->rbtListaRegi, Qt::Key_F9);
    EXPECT_TRUE(w->lblListaRegi->text().startsWith(QStringLiteral("4: 01")))
        << w->lblListaRegi->text().toStdString();
    EXPECT_TRUE(w->lblListaRegi->text().endsWith(QStringLiteral("…")));
    // Measured with the label's own font, so the check does not depend on which font the machine
    // has. It shows that the text was really shortened to fit and did not merely get an ellipsis.
    EXPECT_LE(w->lblListaRegi->fontMetrics().horizontalAdvance(w->lblListaRegi->text()),
              w->lblListaRegi->width());
    EXPECT_TRUE(w->lblListaRegi->toolTip().endsWith(QStringLiteral("NE — Nordeste")));

    QTest::mouseClick(w->rbtTodosRegi, Qt::LeftButton, {}, QPoint(5, 8)); // all: nothing to show
    EXPECT_EQ(w->lblListaRegi->text(), QString());
    EXPECT_EQ(w->lblListaRegi->toolTip(), QString());
}

TEST_F(VariantWindow, SaveAndLoadGiveBackEveryField)
{
    // Each filter gets a value that differs from its reset value further down, so a field that
    // load() forgot would show up as a failed check.
    pickWithF9(w->rbtListaRegi, QStringLiteral(",02,"));
    pickWithF9(w->rbtListaComp, QStringLiteral(",OP1,OP2,"));
    // Monday 28 December 2026 to Sunday 3 January 2027: a period across the year's end, chosen so
    // that the two week fields must show different years' weeks, 53 and 1.
    w->depDataIni->SetDate(DateTime::EncodeDate(2026, 12, 28));
    w->depDataFin->SetDate(DateTime::EncodeDate(2027, 1, 3));
    w->medCdProdutoIni->setText(QStringLiteral("01.01.01.01.01.01"));
    w->medCdProdutoFin->setText(QStringLiteral("02.01.01.01.01.01"));
    QTest::mouseClick(w->rbtAlfaNiv, Qt::LeftButton, {}, QPoint(5, 8));
    w->speNivel->setValue(3);

    // saveAs asks for the name while it runs, so the answer must already be in the queue.
    dialogs->textAnswers.push_back(QStringLiteral("Segunda-feira"));
    w->variants->saveAs(Validity::Kind::Fixed);
    // An assertion that stops the test, since without the file none of the checks after load()
    // would mean anything.
    ASSERT_TRUE(QFile::exists(fileOf(QStringLiteral("Segunda-feira"))));

    // Everything back to the first-activation state, then loaded.
    QTest::mouseClick(w->rbtTodosRegi, Qt::LeftButton, {}, QPoint(5, 8));
    QTest::mouseClick(w->rbtTodosComp, Qt::LeftButton, {}, QPoint(5, 8));
    w->depDataIni->setText(QString());
    w->depDataFin->setText(QString());
    w->medCdProdutoIni->setText(QString());
    w->medCdProdutoFin->setText(QString());
    QTest::mouseClick(w->rbtCodigo, Qt::LeftButton, {}, QPoint(5, 8));
    w->speNivel->setValue(0);

    // The name question has already been recorded, so the list of dialogs is not empty here.
    // Comparing its size before and after shows that load() itself added none.
    const size_t shownBefore = dialogs->shown.size();
    w->variants->load(QStringLiteral("Segunda-feira"));
    EXPECT_EQ(dialogs->shown.size(), shownBefore); // nothing to report
    EXPECT_TRUE(w->rbtListaRegi->isChecked());
    EXPECT_EQ(w->listaRegi(), QStringLiteral(",02,"));
    // Restoring the radio button is not enough: what goes with it must follow, here the search
    // button, and below it the label beside "Lista" and the level field.
    EXPECT_TRUE(w->sbtRegiao->isEnabled());
    EXPECT_EQ(w->lblListaRegi->text(), QStringLiteral("1: 02"));
    EXPECT_TRUE(w->rbtListaComp->isChecked());
    EXPECT_EQ(w->listaComp(), QStringLiteral(",OP1,OP2,"));
    EXPECT_EQ(DateTime::toQDate(w->depDataIni->GetDate()), QDate(2026, 12, 28));
    EXPECT_EQ(DateTime::toQDate(w->depDataFin->GetDate()), QDate(2027, 1, 3));
    // The week fields follow the dates. 28 December 2026 lies in week 53; 3 January 2027 counts as
    // week 1 because weeks stay inside the calendar year, whereas ISO 8601 would still put it in
    // week 53 of 2026.
    EXPECT_EQ(w->speDataIni->Value(), 53);
    EXPECT_EQ(w->speDataFin->Value(), 1);
    EXPECT_EQ(w->medCdProdutoIni->Text(), QStringLiteral("01.01.01.01.01.01"));
    EXPECT_EQ(w->edtNmProdutoIni->Text(), QStringLiteral("Arroz"));
    EXPECT_EQ(w->medCdProdutoFin->Text(), QStringLiteral("02.01.01.01.01.01"));
    EXPECT_EQ(w->edtNmProdutoFin->Text(), QStringLiteral("Feijão"));
    EXPECT_TRUE(w->rbtAlfaNiv->isChecked());
    EXPECT_TRUE(w->speNivel->isEnabled());
    EXPECT_EQ(w->speNivel->Value(), 3);
    EXPECT_EQ(w->variants->current(), QStringLiteral("Segunda-feira"));

    // Rename and delete act on the loaded one.
    dialogs->textAnswers.push_back(QStringLiteral("Toda segunda"));
    // The expected list holds just the new name, so a rename that left the old file behind would
    // fail here. The removal then needs a confirmation, queued as true.
    w->variants->renameCurrent();
    EXPECT_EQ(store().names(), QStringList{QStringLiteral("Toda segunda")});
    dialogs->confirmAnswers.push_back(true);
    w->variants->removeCurrent();
    EXPECT_EQ(store().names(), QStringList());
}

TEST_F(VariantWindow, CodesThatNoLongerExistAreNamedAndTheRestLoads)
{
    // One region that will survive and one that will be deleted, so the test can tell a list that
    // is trimmed from one that is dropped whole.
    pickWithF9(w->rbtListaRegi, QStringLiteral(",01,02,"));
    w->medCdProdutoIni->setText(QStringLiteral("02.01.01.01.01.01"));
    QTest::mouseClick(w->rbtAlfaNiv, Qt::LeftButton, {}, QPoint(5, 8));
    dialogs->textAnswers.push_back(QStringLiteral("Antiga"));
    w->variants->saveAs(Validity::Kind::Today);
    // The rows go after the variant is saved, so the file still holds both codes. The product is
    // deleted by its key P2; the window and the notice use its dotted code.
    write({QStringLiteral("DELETE FROM REGIAO WHERE CDREGIAO = '02'"),
           QStringLiteral("DELETE FROM PRODUTO WHERE CDPRODUTO = 'P2'")});
    QTest::mouseClick(w->rbtTodosRegi, Qt::LeftButton, {}, QPoint(5, 8));
    QTest::mouseClick(w->rbtCodigo, Qt::LeftButton, {}, QPoint(5, 8));

    w->variants->load(QStringLiteral("Antiga"));
    // Exactly one notice must hold both problems. The size is asserted because front() on an empty
    // list would be invalid.
    ASSERT_EQ(dialogs->texts(QStringLiteral("info")).size(), 1);
    const QString notice = dialogs->texts(QStringLiteral("info")).front();
    EXPECT_TRUE(notice.contains(QStringLiteral("Região: não existe(m) mais 02."))) << notice.toStdString();
    EXPECT_TRUE(notice.contains(QStringLiteral("Produto inicial: 02.01.01.01.01.01 não existe mais.")))
        << notice.toStdString();
    EXPECT_EQ(w->listaRegi(), QStringLiteral(",01,"));                       // the region still there
    // Looks for the digits instead of comparing with an empty string, because the field has an
    // input mask and its text may keep the separators.
    EXPECT_FALSE(w->medCdProdutoIni->Text().contains(QStringLiteral("02"))); // the gone product left out
    EXPECT_TRUE(w->edtNmProdutoIni->Text().isEmpty());
    EXPECT_EQ(DateTime::toQDate(w->depDataIni->GetDate()), QDate::currentDate()); // the rule, resolved today
    EXPECT_TRUE(w->rbtAlfaNiv->isChecked());                                      // and the rest
}

TEST_F(VariantWindow, TheDefaultVariantComesAfterTheFirstActivationDefaults)
{
    pickWithF9(w->rbtListaComp, QStringLiteral(",OP2,"));
    dialogs->textAnswers.push_back(QStringLiteral("Minha"));
    // The default is saved with a relative rule, so after reopening, the dates must come from the
    // day of the test and not from anything typed here.
    w->variants->saveAs(Validity::Kind::NextWeek);
    w->variants->toggleDefault();
    EXPECT_EQ(store().defaultName(), QStringLiteral("Minha"));
    reopen();
    EXPECT_FALSE(w->primAtivacao());
    // The mask and the level limit are not part of the chosen variant; they show that the window's
    // own first activation did its work and that the variant was applied on top of it.
    EXPECT_EQ(w->medCdProdutoIni->inputMask().isEmpty(), false); // the first-activation defaults ran
    EXPECT_EQ(w->speNivel->MaxValue(), 4);
    // "T" is the list's value when all regions are chosen, in place of a comma-bounded list of
    // codes.
    EXPECT_EQ(w->listaRegi(), QStringLiteral("T"));
    EXPECT_EQ(w->listaComp(), QStringLiteral(",OP2,")); // then the default
    EXPECT_EQ(w->lblListaComp->text(), QStringLiteral("1: OP2"));
    // The expected dates come from the same resolve() the rule relies on, so this checks that the
    // window applies the rule. The rule's arithmetic is checked against fixed dates in
    // RelativeValidity. The two empty dates and the 0 are fields that NextWeek does not need.
    const auto [from, to] =
        FilterVariants::resolve({Validity::Kind::NextWeek, {}, {}, 0}, QDate::currentDate());
    EXPECT_EQ(DateTime::toQDate(w->depDataIni->GetDate()), from);
    EXPECT_EQ(DateTime::toQDate(w->depDataFin->GetDate()), to);
    EXPECT_EQ(w->variants->current(), QStringLiteral("Minha"));
}

TEST_F(VariantWindow, ADamagedFileIsReportedOnceNamedAndNeverOverwritten)
{
    // Nothing has been saved yet in this test, so the screen's folder must be made by hand before
    // files can be put in it.
    QDir().mkpath(personal.path() + QStringLiteral("/SUP00300"));
    const struct
    {
        const char* name;
        // Kept as raw bytes because the end of the test compares them exactly. One file is JSON
        // cut short; the other is well-formed but has a format version the store does not know,
        // and each must give its own message.
        QByteArray bytes;
    } files[] = {
        {"Quebrada", QByteArray("{\"version\": 1, \"name\": \"Quebrada\", \"state\": {")},
        {"Futura", QByteArray(R"({"version": 7, "name": "Futura", "state": {}})")},
    };
    for (const auto& f : files) {
        QFile file(fileOf(QString::fromLatin1(f.name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(f.bytes);
    }
    // The same store object is used for both list() calls, since "reported once" is checked here
    // on one store: takeProblems() hands over what was gathered, and the second pass must add
    // nothing.
    FilterVariants::Store s = store();
    EXPECT_EQ(s.list().size(), 0);
    const QStringList problems = s.takeProblems();
    ASSERT_EQ(problems.size(), 2);
    // Problems come in file name order, so Futura is first although Quebrada was written first.
    EXPECT_TRUE(problems[0].contains(QStringLiteral("Futura.variant.json")));
    EXPECT_TRUE(problems[0].contains(QStringLiteral("versão de formato desconhecida")));
    EXPECT_TRUE(problems[1].contains(QStringLiteral("Quebrada.variant.json")));
    EXPECT_TRUE(problems[1].contains(QStringLiteral("danificado")));
    s.list();
    EXPECT_EQ(s.takeProblems(), QStringList()); // once

    // Saving over it is refused: confirmed replace included.
    dialogs->textAnswers.push_back(QStringLiteral("Quebrada"));
    dialogs->confirmAnswers.push_back(true);
    // Even with the yes to a replacement waiting in the queue, saving under the damaged file's
    // name must throw. A file that cannot be read is not treated as a free name.
    EXPECT_THROW(w->variants->saveAs(Validity::Kind::Fixed), EUserError);
    EXPECT_THROW(w->variants->load(QStringLiteral("Futura")), EUserError);
    for (const auto& f : files) {
        QFile file(fileOf(QString::fromLatin1(f.name)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Byte for byte, so a rewrite of either file would be caught, even one that kept its
        // meaning.
        EXPECT_EQ(file.readAll(), f.bytes) << f.name;
    }
}

// The choice of default is a file of the store too: damaged, it is named and kept, never replaced.
TEST_F(VariantWindow, ADamagedDefaultChoiceIsNamedAndKept)
{
    QDir().mkpath(personal.path() + QStringLiteral("/SUP00300"));
    const QString path = personal.path() + QStringLiteral("/SUP00300/default.json");
    // The text breaks off inside the name, so a reader that took what it could get would find
    // "Min". The store must answer with no default at all.
    const QByteArray bytes("{\"version\": 1, \"default\": \"Min");
    {
        // The inner block closes the file, and so flushes it, before the store reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    FilterVariants::Store s = store();
    EXPECT_EQ(s.defaultName(), QString());
    // Written as try and catch because the message is checked too: it must name the file. If
    // setDefault returns normally, ADD_FAILURE marks the test as failed and the file comparison
    // still runs.
    try {
        s.setDefault(QStringLiteral("Outra"));
        ADD_FAILURE() << "a damaged default.json was replaced";
    } catch (const EUserError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("default.json"))) << e.text().toStdString();
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
}

TEST_F(VariantWindow, SharedVariantsAreReadOnlyUnlessTheFolderIsWritable)
{
    FilterVariants::Store s = store();
    // The last argument puts the variant in the shared folder. The one before it is false, and
    // with false a name already taken is refused, as the second save of "Dupla" shows.
    s.save(QStringLiteral("Da empresa"), w->variantState({}), false, true);
    // Write permission is taken from the folder, not from the file, because on POSIX systems
    // removing a file needs write access to the directory that holds it.
    QFile::setPermissions(shared.path() + QStringLiteral("/SUP00300"), QFile::ReadOwner | QFile::ExeOwner);
    const bool writable = s.sharedWritable(); // root writes anyway
    EXPECT_EQ(s.list().size(), 1);
    EXPECT_TRUE(s.list().front().shared);
    // When the tests run as root the permission bits do not stop a write, so the refusal is
    // checked only if the store itself found the folder read-only.
    if (!writable) {
        EXPECT_THROW(s.remove(QStringLiteral("Da empresa")), EUserError);
    }
    // Given back before the fixture goes, or the temporary folder could not be emptied and
    // removed.
    QFile::setPermissions(shared.path() + QStringLiteral("/SUP00300"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // One name claimed by two saves: the second is refused, the first kept.
    s.save(QStringLiteral("Dupla"), w->variantState({}), false);
    EXPECT_THROW(s.save(QStringLiteral("Dupla"), QJsonObject(), false), EUserError);
    // The refused save carried an empty state, so finding a state that is not empty proves that
    // the first one was kept.
    EXPECT_FALSE(s.load(QStringLiteral("Dupla")).isEmpty());
}

TEST_F(VariantWindow, AFolderThatCannotBeMadeIsNamedAndTheWindowKeepsItsFilters)
{
    // The personal folder's place is taken by a file: nothing can be created under it.
    const QString blocked = personal.filePath(QStringLiteral("ocupado"));
    {
        QFile file(blocked);
        // Opening for writing creates an empty file, which is enough: a folder cannot be made
        // under a path that is a file.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The roots change after the window has opened, and saveAs below is expected to use the new
    // ones. The temporary folder stays in place, so the blocked path lies safely inside it.
    FilterVariants::setRoots(blocked, QString());
    pickWithF9(w->rbtListaRegi, QStringLiteral(",01,"));
    dialogs->textAnswers.push_back(QStringLiteral("Nova"));
    try {
        w->variants->saveAs(Validity::Kind::Fixed);
        ADD_FAILURE() << "saved under a file";
    } catch (const EUserError& e) {
        // The message must name the path, so the user can see which folder is in the way.
        EXPECT_TRUE(e.text().contains(QStringLiteral("ocupado"))) << e.text().toStdString();
    }
    EXPECT_EQ(w->listaRegi(), QStringLiteral(",01,"));
    EXPECT_EQ(w->variants->store().list().size(), 0); // a missing folder lists nothing, and says nothing
}

// A variant saved through the window's own menu with fields left empty, the window closed and opened
// again, the variant loaded from the menu and printed; then the same variant run headless by the host,
// as a scheduled job runs it. Nothing left empty may come back as "no longer exists".
struct EmptyCase
{
    const char* name;
    const char* dateIni; // typed as digits; "" leaves the field empty
    const char* dateFin;
    const char* productIni; // typed as digits
    const char* productFin;
    bool regionListaNonePicked; // "Lista" chosen and nothing picked
    Qt::Key rule;               // the "Salvar variante" entry: D the dates as typed, P the next week
    const char* refusal;        // what the print says; nullptr: it prints
};
// GoogleTest finds this overload by argument lookup and uses it to print a parameter. Without it a
// failure would show the struct as raw bytes.
void PrintTo(const EmptyCase& c, std::ostream* os)
{
    *os << c.name;
}

// Digits are typed and the masks add the separators: "01032024" reads 01/03/2024, and
// "010101010101" reads 01.01.01.01.01.01, which is product P1. An empty product range prints, but
// a start without an end is refused. Empty dates are refused when saved as typed, yet print under
// the next-week rule, because that rule supplies both dates at load.
const EmptyCase kEmptyCases[] = {
    {"no_product_range", "01032024", "31032024", "", "", false, Qt::Key_D, nullptr},
    {"no_dates_and_no_products_next_week", "", "", "", "", false, Qt::Key_P, nullptr},
    {"no_dates_as_typed", "", "", "", "", false, Qt::Key_D, "Validade inicial deve ser informada."},
    {"no_final_product", "01032024", "31032024", "010101010101", "", false, Qt::Key_D,
     "Produto final deve ser informado."},
    {"lista_with_no_region_picked", "01032024", "31032024", "", "", true, Qt::Key_D,
     "Região deve ser informada."},
    {"every_field_filled", "01032024", "31032024", "010101010101", "020101010101", false, Qt::Key_D, nullptr},
};

// Adds a home folder that the test process and the host process share. The parameter is read only
// in the TEST_P; the TEST_F further down uses the same fixture without one.
class EmptyFieldVariant : public VariantWindow, public ::testing::WithParamInterface<EmptyCase>
{
protected:
    // The base SetUp points the roots at its own folder, so the new personal root has to be set
    // after it.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        VariantWindow::SetUp();
        // The personal folder where the host run started below looks for it.
        FilterVariants::setRoots(home.filePath(QStringLiteral("SupApp/suphost/variants")), shared.path());
        // Links one supplier to both products that the base SetUp inserted; the SELECT takes
        // whatever products exist at that moment, so the order matters.
        write({QStringLiteral("INSERT INTO FORNECEDOR VALUES ('F001', 'Atacado Sul Ltda', '01', 'J', "
                              "'11.222.333/0001-44', NULL, NULL, 'S')"),
               QStringLiteral("INSERT INTO PRODFORN SELECT 'F001', CDPRODUTO FROM PRODUTO")});
    }
    QString savedFile(const QString& name) const
    {
        // Must stay the same path as the personal root in SetUp, or the test would look for the
        // saved file where the window did not write it.
        return home.filePath(QStringLiteral("SupApp/suphost/variants/SUP00300/") + name +
                             QStringLiteral(".variant.json"));
    }
    // The variant loaded from the Variantes menu (Alt+V): the last entry, the one saved.
    void loadByMenu()
    {
        // Up in a freshly opened menu goes to its last entry, and Return triggers it. This works
        // while the wanted variant is the last one listed, so a test that uses it keeps one
        // variant.
        pressInMenus(w, {{Qt::Key_Up, Qt::Key_Return}},
                     [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::AltModifier); });
    }
    // Ctrl+P to a PDF, as the printer dialog answered so would write it.
    void printByKeys(const QString& pdf)
    {
        // Queued before Ctrl+P, since the print asks for the printer while the key is being
        // handled. The path is captured by value because the lambda outlives this call. Returning
        // true stands for accepting the dialog.
        dialogs->printerAnswers.push_back([pdf](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
        ASSERT_TRUE(w->isAncestorOf(QApplication::focusWidget())) << "Ctrl+P would go elsewhere";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::ControlModifier);
    }
    struct Run
    {
        // Starts at -1, which matches neither expected code, 0 or 1, so a host that did not finish
        // cannot pass for a success or for a proper refusal.
        int exitCode = -1;
        QString err;
    };
    // The host on the window's database and report folder, headless.
    Run headless(const QStringList& args)
    {
        const QString config = home.filePath(QStringLiteral("suphost.ini"));
        {
            // The settings object lives in its own block because QSettings writes the file at the
            // latest when it is destroyed, and the host must find it complete.
            QSettings ini(config, QSettings::IniFormat);
            ini.setValue(QStringLiteral("packages/folder"), QStringLiteral(SUP_PACKAGE_DIR));
            ini.setValue(QStringLiteral("reports/folder"), reports->path());
            ini.setValue(QStringLiteral("database/driver"), QStringLiteral("sqlite"));
            // The host opens the same SQLite file as the window, so it sees the rows this test
            // inserted.
            ini.setValue(QStringLiteral("database/database"), db->path());
            ini.setValue(QStringLiteral("session/branch"), branch());
            ini.setValue(QStringLiteral("session/product_picture"), picture());
            ini.setValue(QStringLiteral("session/locale"), QStringLiteral("pt_BR"));
        }
        QProcess host;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Sends the host to the temporary home for its configuration folder, so its variants
        // folder is the one set as personal root in SetUp. The rest of the environment is passed
        // on unchanged.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
        host.setProcessEnvironment(env);
        host.start(QStringLiteral(SUPHOST_EXE),
                   QStringList{QStringLiteral("--headless"), QStringLiteral("--config"), config,
                               QStringLiteral("--open"), QStringLiteral("SUP00300")} +
                       args);
        // After two minutes the run counts as failed and the default Run is returned. The local
        // QProcess kills a host that is still running when it is destroyed.
        if (!host.waitForFinished(120000))
            return {};
        // After a crash the exit code has no meaning, so it is replaced by -1; the error output is
        // kept for the failure message.
        return {host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1,
                QString::fromLocal8Bit(host.readAllStandardError())};
    }
    QTemporaryDir home;
};

TEST_P(EmptyFieldVariant, SavedThroughTheMenuLoadsCleanAndPrints)
{
    const EmptyCase& c = GetParam();
    const QString name = QStringLiteral("Semanal");
    // The filters as a user types them.
    for (const auto& [edit, keys] : {std::pair{static_cast<QWidget*>(w->depDataIni), c.dateIni},
                                     std::pair{static_cast<QWidget*>(w->depDataFin), c.dateFin},
                                     std::pair{static_cast<QWidget*>(w->medCdProdutoIni), c.productIni},
                                     std::pair{static_cast<QWidget*>(w->medCdProdutoFin), c.productFin}})
        if (*keys) {
            // A field with no keys in the table is not entered at all, so it stays as the window
            // left it. For the others the tab leaves the field, so its exit handling runs as it
            // would for a user.
            clickInto(edit);
            type(QString::fromLatin1(keys));
            tab();
        }
    if (c.regionListaNonePicked) {
        clickInto(w->rbtTodosRegi);
        // The Down key moves from "all" to "Lista" within the group. F9 is not pressed, so "Lista"
        // is chosen and no code is picked.
        QTest::keyClick(w->rbtTodosRegi, Qt::Key_Down);
        ASSERT_TRUE(w->rbtListaRegi->isChecked());
    }
    // Taken from the controls after typing, masks included, to be compared with what the reopened
    // window shows.
    const QString dateIni = w->depDataIni->Text(), dateFin = w->depDataFin->Text();
    const QString productIni = w->medCdProdutoIni->Text(), productFin = w->medCdProdutoFin->Text();
    // No dialog may have come up while typing. Otherwise the checks on recorded dialogs below
    // would count the wrong ones.
    ASSERT_EQ(dialogs->texts(), QStringList());

    // Alt+V, "Salvar variante", the rule; the name asked.
    dialogs->textAnswers.push_back(name);
    // Two groups for two menus: S opens the submenu, then the rule's letter picks the entry there.
    // The entry asks for the name, which was queued just above.
    pressInMenus(w, {{Qt::Key_S}, {c.rule}},
                 [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::AltModifier); });
    ASSERT_EQ(dialogs->texts(QStringLiteral("askText")),
              QStringList{QStringLiteral("Salvar variante|Nome da variante:")});
    QFile file(savedFile(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << dialogs->texts().join(u'\n').toStdString();
    const QJsonObject products = QJsonDocument::fromJson(file.readAll())
                                     .object()[QStringLiteral("state")][QStringLiteral("products")]
                                     .toObject();
    // An empty product must be stored as an empty string. The text of an empty masked field may
    // still hold separators, so the expected value is not simply productIni.
    EXPECT_EQ(products[QStringLiteral("from")].toString(), *c.productIni ? productIni : QString());
    EXPECT_EQ(products[QStringLiteral("to")].toString(), *c.productFin ? productFin : QString());

    reopen();
    // The name question of the save is still recorded, so the record is cleared and the checks
    // below see just what loading and printing show.
    dialogs->shown.clear();
    loadByMenu();
    EXPECT_EQ(w->variants->current(), name);
    EXPECT_EQ(dialogs->texts(QStringLiteral("info")), QStringList()) << "no \"carregada, exceto\"";
    EXPECT_EQ(dialogs->texts(QStringLiteral("error")), QStringList());
    // Saved as typed, the dates must come back with the same text, including empty ones. Under the
    // next-week rule the fields were empty at saving, so here it is enough that they are now
    // filled; the exact weeks are tested in RelativeValidity.
    if (c.rule == Qt::Key_D) {
        EXPECT_EQ(w->depDataIni->Text(), dateIni);
        EXPECT_EQ(w->depDataFin->Text(), dateFin);
    } else {
        EXPECT_FALSE(Consiste::EmptyString(w->depDataIni->Text())); // the next week, resolved today
    }
    EXPECT_EQ(w->medCdProdutoIni->Text(), productIni);
    EXPECT_EQ(w->medCdProdutoFin->Text(), productFin);
    // "Lista" with nothing picked is a state of its own and must not fall back to "all" when
    // loaded, or the print below would go through instead of being refused.
    EXPECT_EQ(w->rbtListaRegi->isChecked(), c.regionListaNonePicked);

    const QString pdf = home.filePath(QStringLiteral("janela.pdf"));
    printByKeys(pdf);
    if (c.refusal) {
        // Loading showed no error, so this single message comes from the print itself, and no PDF
        // may have been left behind.
        EXPECT_EQ(dialogs->texts(QStringLiteral("error")), QStringList{QString::fromUtf8(c.refusal)});
        EXPECT_FALSE(QFile::exists(pdf));
    } else {
        EXPECT_EQ(dialogs->texts(QStringLiteral("error")), QStringList());
        EXPECT_TRUE(pdfWritten(pdf));
    }

    // The same variant from a scheduled run.
    const QString scheduled = home.filePath(QStringLiteral("agendado.pdf"));
    // A new process with no window state to lean on: it has the saved file, the settings and the
    // database, and must reach the same outcome as the window.
    const Run run = headless({QStringLiteral("--variant"), name, QStringLiteral("--command"),
                              QStringLiteral("print"), QStringLiteral("--output"), scheduled});
    if (c.refusal) {
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        // The refusal must be the last line of the error output, word for word what the window
        // showed. Other lines may come before it.
        EXPECT_EQ(run.err.trimmed().split(u'\n').last(), QString::fromUtf8(c.refusal))
            << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(scheduled));
    } else {
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        // "exceto" belongs to the notice that a variant loaded with something left out, so an
        // empty field reported as a missing code would be caught even if the PDF was made.
        EXPECT_FALSE(run.err.contains(QStringLiteral("exceto"))) << run.err.toStdString();
        EXPECT_TRUE(pdfWritten(scheduled)) << run.err.toStdString();
    }
}

// GoogleTest allows only letters, digits and underscores in parameter names and wants them unique,
// so the names in the table must keep to that.
INSTANTIATE_TEST_SUITE_P(Table, EmptyFieldVariant, ::testing::ValuesIn(kEmptyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Variants saved before empty codes were stored empty hold the picture's separators (and dates of
// blanks): users have such files, and they load as empty fields.
TEST_F(EmptyFieldVariant, AFileOfTheOldFormatLoadsClean)
{
    // The screen's folder does not exist yet, because nothing was saved in this test, and
    // QFile::copy does not create folders.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(savedFile(QStringLiteral("Antiga"))).path()));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VARIANT_FIXTURES "/Antiga.variant.json"),
                            savedFile(QStringLiteral("Antiga"))));
    loadByMenu();
    EXPECT_EQ(w->variants->current(), QStringLiteral("Antiga"));
    EXPECT_EQ(dialogs->texts(), QStringList());
    // Compared through EmptyString and not with an empty text, since the masked field may keep its
    // separators when it holds no code.
    EXPECT_TRUE(Consiste::EmptyString(w->medCdProdutoIni->Text()));
    EXPECT_TRUE(Consiste::EmptyString(w->medCdProdutoFin->Text()));
    EXPECT_EQ(w->depDataIni->Text(), QStringLiteral("01/03/2024"));
    const QString pdf = home.filePath(QStringLiteral("antiga.pdf"));
    printByKeys(pdf);
    EXPECT_EQ(dialogs->texts(QStringLiteral("error")), QStringList());
    EXPECT_TRUE(pdfWritten(pdf));

    const QString scheduled = home.filePath(QStringLiteral("agendado.pdf"));
    // The host reads the old file by itself, so this shows that the older format is accepted there
    // as well as in the window.
    const Run run =
        headless({QStringLiteral("--variant"), QStringLiteral("Antiga"), QStringLiteral("--command"),
                  QStringLiteral("print"), QStringLiteral("--output"), scheduled});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(pdfWritten(scheduled));
}

// Relative validity, resolved on named days around a year's end (weeks inside the calendar year).
struct RuleCase
{
    const char* name;
    QDate today;
    Validity::Kind kind;
    // What it counts depends on the kind: days to add for TodayPlusDays, so 5 from 30 December
    // gives 4 January; the week number for WeekOfYear. The other kinds in the table pass 0.
    int n;
    QDate from, to;
};
void PrintTo(const RuleCase& c, std::ostream* os)
{
    *os << c.name;
}
// Needs no window, database or folder: resolve() gets its day as an argument, so the results do
// not depend on when the tests run.
class RelativeValidity : public ::testing::TestWithParam<RuleCase>
{
};
TEST_P(RelativeValidity, ResolvesToTheWindowsWeeks)
{
    const RuleCase& c = GetParam();
    // Weeks run Monday to Sunday but are cut at the year's end. For 30 December 2026 the current
    // week is 28 to 31 December and the next starts on 1 January 2027, a Friday; those three days
    // join the week of the 4th, so it ends on the 10th. Week 53 asked of 2027, which has 52,
    // becomes its last week, 27 to 31 December.
    const auto [from, to] = FilterVariants::resolve({c.kind, {}, {}, c.n}, c.today);
    EXPECT_EQ(from, c.from);
    EXPECT_EQ(to, c.to);
}
// 2026 has 53 ISO weeks (1 Jan is a Thursday), 2027 has 52; 1-3 Jan 2027 join week 1 of 2027.
INSTANTIATE_TEST_SUITE_P(
    YearEnd, RelativeValidity,
    ::testing::Values(RuleCase{"today", QDate(2026, 12, 31), Validity::Kind::Today, 0, QDate(2026, 12, 31),
                               QDate(2026, 12, 31)},
                      RuleCase{"current_week_53", QDate(2026, 12, 30), Validity::Kind::CurrentWeek, 0,
                               QDate(2026, 12, 28), QDate(2026, 12, 31)},
                      RuleCase{"next_week_over_the_year_end", QDate(2026, 12, 30), Validity::Kind::NextWeek,
                               0, QDate(2027, 1, 1), QDate(2027, 1, 10)},
                      RuleCase{"current_week_on_new_year", QDate(2027, 1, 2), Validity::Kind::CurrentWeek, 0,
                               QDate(2027, 1, 1), QDate(2027, 1, 10)},
                      RuleCase{"next_week_from_week_one", QDate(2027, 1, 2), Validity::Kind::NextWeek, 0,
                               QDate(2027, 1, 11), QDate(2027, 1, 17)},
                      RuleCase{"today_plus_days_over_the_year_end", QDate(2026, 12, 30),
                               Validity::Kind::TodayPlusDays, 5, QDate(2026, 12, 30), QDate(2027, 1, 4)},
                      RuleCase{"week_53_of_a_53_week_year", QDate(2026, 3, 1), Validity::Kind::WeekOfYear, 53,
                               QDate(2026, 12, 28), QDate(2026, 12, 31)},
                      RuleCase{"week_53_of_a_52_week_year_is_52", QDate(2027, 3, 1),
                               Validity::Kind::WeekOfYear, 53, QDate(2027, 12, 27), QDate(2027, 12, 31)},
                      RuleCase{"next_week_from_the_last_of_52", QDate(2027, 12, 31), Validity::Kind::NextWeek,
                               0, QDate(2028, 1, 1), QDate(2028, 1, 9)}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Another window ----------------------------------------------------------------------------

class RegionWindow : public TfrmDadosGerRel
{
public:
    RegionWindow()
    {
        // The screen code also names the variants folder: the test below finds the saved file
        // under TST00001.
        lblCodTela->setText(QStringLiteral("TST00001"));
        // Each entry is a key, a bar and the text. The keys are the ones passed in the row of the
        // list filter below, so the two must stay in step.
        msgPadrao->setMessages({QStringLiteral("Regiao|Região"),
                                QStringLiteral("Regiao_cad|Não há região cadastrada."),
                                QStringLiteral("REGI_DEVE|Região deve ser informada.")});
        // The controls are children of the group box, which deletes them with the window, so the
        // plain pointers kept as members need no delete.
        todas = new TRadioButton(grbDadosRel);
        todas->setObjectName(QStringLiteral("rbtTodas"));
        todas->setGeometry(6, 17, 64, 17);
        todas->setChecked(true);
        lista = new TRadioButton(grbDadosRel);
        lista->setObjectName(QStringLiteral("rbtLista"));
        lista->setGeometry(6, 43, 64, 17);
        pesquisa = new TButtonFlat(grbDadosRel);
        pesquisa->setGeometry(80, 40, 21, 21);
        escolhidas = new QLabel(grbDadosRel);
        escolhidas->setGeometry(72, 17, 200, 17);
        de = new TDateEditPlus(grbDadosRel);
        de->setGeometry(6, 70, 100, 21);
        ate = new TDateEditPlus(grbDadosRel);
        ate->setGeometry(110, 70, 100, 21);
        query = new TADOIBQuery(this);
        query->setObjectName(QStringLiteral("qryRegioes"));
        // The columns chosen here must carry the names given in the filter row, the code first and
        // then the name.
        query->SQL = {QStringLiteral("SELECT CDREGIAO, NMREGIAO FROM REGIAO ORDER BY CDREGIAO")};
        new TADOIBStringField(query, QStringLiteral("CDREGIAO"));
        new TADOIBStringField(query, QStringLiteral("NMREGIAO"));
        source = new TDataSource(this);
        source->DataSet = query;

        // Built only now because the row takes pointers to the controls, the query and the source,
        // which must exist first. A pick made through it shows up in list, so the filter works on
        // this window's own string and not on a copy.
        regions.emplace(ListFilter::Row{"regions", "Região", todas, lista, pesquisa, escolhidas, query,
                                        source, "CDREGIAO", "NMREGIAO", "L_CDREGIAO", 0, "Regiao",
                                        "Regiao_cad", "REGI_DEVE"},
                        list, msgPadrao, [this] { filtersChanged(); });
        // The window handles no list logic itself: both clicks and the key press go straight to
        // the filter. The handlers capture this, so they are valid while the window lives.
        todas->OnClick = [this](QObject*) { regions->chooseAll(); };
        lista->OnClick = [this](QObject*) { regions->chooseList(); };
        lista->OnKeyDown = [this](QObject*, int& key, TShiftState) { regions->keyDown(key); };
        // Starts as "all", in agreement with todas being checked above.
        list = QStringLiteral("T");

        FilterFields fields;
        // A pointer into the optional, so regions must not be emplaced again or reset after this.
        fields.lists = {&*regions};
        fields.validFrom = de;
        fields.validTo = ate;
        // Comes last, once the fields it hands over are filled in. No product range is declared,
        // so a saved state has no part for one.
        declareFilters(fields);
    }

    TRadioButton* todas;
    TRadioButton* lista;
    TButtonFlat* pesquisa;
    QLabel* escolhidas;
    TDateEditPlus* de;
    TDateEditPlus* ate;
    TADOIBQuery* query;
    TDataSource* source;
    // Declared before regions, so it is destroyed after the filter that works on it.
    QString list;
    // Optional because the filter cannot be built until the constructor has made the controls it
    // needs.
    std::optional<ListFilter> regions;
};

// A second filter window as a new screen would be written: it declares one list filter and a period,
// and the base report window saves, loads and checks them as it does for SUP00300.
class OtherWindow : public VariantWindow
{
protected:
    // The caller owns the window and may destroy it at a chosen moment. It is made active at once,
    // since the tests send it clicks and keys.
    std::unique_ptr<RegionWindow> open()
    {
        auto window = std::make_unique<RegionWindow>();
        window->show();
        QApplication::setActiveWindow(window.get());
        return window;
    }
};

TEST_F(OtherWindow, SavesAndLoadsOnlyTheFiltersItDeclares)
{
    auto first = open();
    QTest::mouseClick(first->lista, Qt::LeftButton, {}, QPoint(5, first->lista->height() / 2));
    EXPECT_TRUE(first->pesquisa->isEnabled());
    dialogs->pickListAnswers.push_back(QStringLiteral(",01,"));
    QTest::keyClick(first->lista, Qt::Key_F9);
    EXPECT_EQ(first->list, QStringLiteral(",01,"));
    EXPECT_EQ(first->escolhidas->text(), QStringLiteral("1: 01"));
    EXPECT_EQ(first->escolhidas->toolTip(), QStringLiteral("01 — Sul"));
    first->de->SetDate(DateTime::EncodeDate(2027, 3, 1));
    first->ate->SetDate(DateTime::EncodeDate(2027, 3, 7));
    // A count is something a window has to ask for: this one did not, so nothing is pending after
    // the filters changed and no count label was made.
    EXPECT_FALSE(first->countPending()); // it asked for no count
    EXPECT_EQ(first->lblContagem, nullptr);

    dialogs->textAnswers.push_back(QStringLiteral("Só o Sul"));
    first->variants->saveAs(Validity::Kind::Fixed);
    FilterVariants::Entry saved;
    // Read through a separate store, so the state is what reached the disk. The Entry is filled in
    // by load() and tells which file it came from.
    const QJsonObject state =
        FilterVariants::Store(QStringLiteral("TST00001"), personal.path(), shared.path())
            .load(QStringLiteral("Só o Sul"), &saved);
    EXPECT_TRUE(saved.path.startsWith(personal.path() + QStringLiteral("/TST00001/")))
        << saved.path.toStdString();
    // QJsonObject returns its keys sorted, so the order in this comparison is fixed. Exactly two
    // keys means that filters this window lacks leave no trace in the file.
    EXPECT_EQ(state.keys(), (QStringList{QStringLiteral("regions"), QStringLiteral("validity")}));
    // The first window is gone before the second opens, so the values checked below can have come
    // only from the file.
    first.reset();

    auto second = open();
    // Confirms the starting point: without it, "Lista" checked after the load would prove nothing.
    EXPECT_TRUE(second->todas->isChecked());
    const size_t shownBefore = dialogs->shown.size();
    second->variants->load(QStringLiteral("Só o Sul"));
    EXPECT_EQ(dialogs->shown.size(), shownBefore) << dialogs->texts().join(u'|').toStdString();
    EXPECT_TRUE(second->lista->isChecked());
    EXPECT_TRUE(second->pesquisa->isEnabled());
    EXPECT_EQ(second->list, QStringLiteral(",01,"));
    EXPECT_EQ(second->escolhidas->text(), QStringLiteral("1: 01"));
    EXPECT_EQ(DateTime::toQDate(second->de->GetDate()), QDate(2027, 3, 1));
    EXPECT_EQ(DateTime::toQDate(second->ate->GetDate()), QDate(2027, 3, 7));
}

// Its list rule is the same row's: "Lista" with nothing picked fails with the window's own message,
// the focus on "Lista" while it is shown.
TEST_F(OtherWindow, ItsListRuleShowsItsOwnMessage)
{
    auto window = open();
    QTest::mouseClick(window->lista, Qt::LeftButton, {}, QPoint(5, window->lista->height() / 2));
    // Focus is moved away from "Lista" on purpose. Were it still there after the click, the check
    // on focus below would pass even if the rule moved nothing.
    window->todas->setFocus();
    QStringList focusWhileShown;
    // Records the focus at the moment a message is shown; after it closes, focus could be
    // elsewhere.
    dialogs->onShown = [&](const RecordingDialogs::Shown& s) { focusWhileShown << s.focus; };
    // check(true) yields the broken rule, and enforce shows its message and then leaves by an
    // abort, which aborts() reports as true.
    EXPECT_TRUE(aborts([&] { window->rulePresenter.enforce(window->regions->check(true)); }));
    EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("Região deve ser informada.")});
    EXPECT_EQ(focusWhileShown, QStringList{QStringLiteral("rbtLista")});
    // With false an empty list is accepted, so the same state that failed above gives no broken
    // rule.
    EXPECT_FALSE(window->regions->check(false).has_value());
}

} // namespace
