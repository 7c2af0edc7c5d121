// The list picker as a user meets it: the real dialog over a real SQLite query, driven by keys.
#include "RecordingDialogs.h"
#include "TestDatabase.h"
#include "data/TADOIBQuery.h"
#include "data/TDataSource.h"
#include "core/ListFormat.h"
#include "ui/dialogs/ListPicker.h"
#include "TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QTableView>
#include <gtest/gtest.h>

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// The codes are chosen to stress the list format: the comma separates codes in a list and the
// percent sign starts an escape. As text they sort 01, 02, 03, 10, 5%, A,1, so the last two come
// out in the reverse of their insertion order, and row numbers in the tests follow the sorted
// order.
const QStringList kRegions = {
    QStringLiteral("CREATE TABLE REGIAO (CDREGIAO VARCHAR(3) NOT NULL PRIMARY KEY, NMREGIAO VARCHAR(30))"),
    QStringLiteral("INSERT INTO REGIAO VALUES ('01', 'São Paulo Capital')"),
    QStringLiteral("INSERT INTO REGIAO VALUES ('02', 'Paraná')"),
    QStringLiteral("INSERT INTO REGIAO VALUES ('03', 'Rio Grande do Sul')"),
    QStringLiteral("INSERT INTO REGIAO VALUES ('10', 'Nordeste')"),
    QStringLiteral("INSERT INTO REGIAO VALUES ('A,1', 'Região com vírgula')"),
    QStringLiteral("INSERT INTO REGIAO VALUES ('5%', 'Região com por cento')"),
};

// PesquisaLista through a dialog service whose picker is the real dialog; notices are recorded.
class RealPicker : public RecordingDialogs
{
public:
    // The call is recorded before exec, which returns once the dialog is closed, so a cancelled
    // pick is recorded too.
    bool pickList(TDataSource* source, const QString& keyField, const QString& caption,
                  QString& list) override
    {
        shown.push_back({QStringLiteral("pickList"), caption, QString()});
        return ListPicker::exec(nullptr, source, keyField, caption, list);
    }
};

// Opens the regions query behind a data source for each test; pick() then runs the dialog and
// hands it to the test's script.
class ListPickerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        query.SQL = {QStringLiteral("SELECT CDREGIAO, NMREGIAO FROM REGIAO ORDER BY CDREGIAO")};
        // The labels differ from the column names, so the header checks can tell which of the two
        // the dialog shows.
        auto* code = new TADOIBStringField(&query, QStringLiteral("CDREGIAO"));
        code->DisplayLabel = QStringLiteral("Código");
        auto* name = new TADOIBStringField(&query, QStringLiteral("NMREGIAO"));
        name->DisplayLabel = QStringLiteral("Nome");
        source.DataSet = &query;
        query.Open();
    }
    void TearDown() override { query.Close(); }

    // Runs the picker; the script drives the open dialog, which it must close.
    void pick(QString& list, const std::function<void(ListPickerDialog&)>& script)
    {
        // PesquisaLista below blocks while the dialog is open, so the script is queued first and
        // runs from the dialog's own event loop. The captures by reference rely on that: pick()
        // has not returned yet when the script runs.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<ListPickerDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                ADD_FAILURE() << "no picker open";
                return;
            }
            // Focus checks such as hasFocus() hold only in an active window, so the script waits
            // for activation.
            if (!QTest::qWaitForWindowActive(dialog))
                ADD_FAILURE() << "the picker never became active";
            script(*dialog);
            // A failed ASSERT in a script returns from the script alone and leaves the dialog
            // open. Rejecting it here lets PesquisaLista return, so the test ends with a failure
            // instead of hanging.
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the script left the picker open";
                dialog->reject();
            }
        });
        // The text before the bar is the window title, the text after it the notice given when the
        // query has no rows.
        PesquisaLista(&source, QStringLiteral("CDREGIAO"), QStringLiteral("Região|Não há região cadastrada."),
                      false, list);
    }

    // These helpers find the widgets by object name, so renaming one in the dialog makes findChild
    // return null here.
    static QLineEdit* search(ListPickerDialog& d)
    {
        return d.findChild<QLineEdit*>(QStringLiteral("edtPesquisa"));
    }
    static QTableView* rows(ListPickerDialog& d)
    {
        return d.findChild<QTableView*>(QStringLiteral("lstRegistros"));
    }
    static QStringList shownCodes(ListPickerDialog& d)
    {
        // Reads the view's model, not the query, so the result holds the rows left by the search,
        // in display order. Column 0 is CDREGIAO, the first column selected.
        QStringList codes;
        QAbstractItemModel* m = rows(d)->model();
        for (int i = 0; i < m->rowCount(); ++i)
            codes << m->index(i, 0).data().toString();
        return codes;
    }

    // Members are built in this order and destroyed in reverse: the database is open before the
    // query exists and closes after the query and the source are gone.
    TestDatabase db{kRegions};
    TADOIBQuery query;
    TDataSource source;
    RealPicker dialogs;
};

// Escape ends the script, so this also checks that opening and cancelling leaves the encoded list
// untouched.
TEST_F(ListPickerTest, ShowsTheRowsUnderTheCaptionWithTheIncomingCodesSelected)
{
    QString list = ListFormat::encode({QStringLiteral("02"), QStringLiteral("A,1")});
    const QString before = list;
    pick(list, [](ListPickerDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Região"));
        QAbstractItemModel* m = rows(d)->model();
        EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Código"));
        EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nome"));
        EXPECT_EQ(d.rowCount(), 6);
        EXPECT_EQ(m->index(1, 1).data().toString(), QStringLiteral("Paraná"));
        // Row 1 is 02, which came in the list; row 0 is 01, which did not.
        EXPECT_EQ(m->index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
        EXPECT_EQ(m->index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
        EXPECT_EQ(d.selectedCount(), 2);
        EXPECT_TRUE(search(d)->hasFocus());
        QTest::keyClick(search(d), Qt::Key_Escape);
    });
    EXPECT_EQ(list, before);
    // The title alone reaches pickList: the part after the bar has been cut off by then.
    EXPECT_EQ(dialogs.texts(QStringLiteral("pickList")), QStringList{QStringLiteral("Região")});
    EXPECT_TRUE(dialogs.texts(QStringLiteral("info")).isEmpty());
}

struct SearchCase
{
    // UTF-8 text, turned into a QString when typed and when the test is named.
    const char* typed;
    // The codes expected to stay visible, in the query's order.
    QStringList codes;
};

// Joins the dialog fixture with the table of cases, so each case gets its own database and its own
// dialog.
class ListPickerSearch : public ListPickerTest, public ::testing::WithParamInterface<SearchCase>
{
};

// GetParam() is static, which is why the script can call it without capturing anything.
TEST_P(ListPickerSearch, FiltersAsOneTypesByCodeOrNameIgnoringAccentsAndCase)
{
    QString list;
    pick(list, [](ListPickerDialog& d) {
        QTest::keyClicks(search(d), QString::fromUtf8(GetParam().typed));
        EXPECT_EQ(shownCodes(d), GetParam().codes);
        EXPECT_EQ(d.shownRowCount(), GetParam().codes.size());
        QTest::keyClick(search(d), Qt::Key_Escape);
    });
}

// Accents are ignored both ways: "sao" finds "São", and "REGIÃO" finds the two names that hold
// "Região". "sul rio" finds "Rio Grande do Sul" although the words are reversed, and "5%" takes
// the percent sign literally, not as a wildcard. The empty text keeps all six rows.
INSTANTIATE_TEST_SUITE_P(
    Table, ListPickerSearch,
    ::testing::Values(
        SearchCase{"",
                   {QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03"), QStringLiteral("10"),
                    QStringLiteral("5%"), QStringLiteral("A,1")}},
        SearchCase{"sao", {QStringLiteral("01")}}, SearchCase{"SÃO PAULO", {QStringLiteral("01")}},
        SearchCase{"parana", {QStringLiteral("02")}},
        SearchCase{"REGIÃO", {QStringLiteral("5%"), QStringLiteral("A,1")}},
        SearchCase{"1", {QStringLiteral("01"), QStringLiteral("10"), QStringLiteral("A,1")}}, // codes too
        SearchCase{"sul rio", {QStringLiteral("03")}}, // every word, in any order
        SearchCase{"5%", {QStringLiteral("5%")}}, SearchCase{"zzz", {}}),
    [](const auto& info) { return rowName(QString::fromUtf8(info.param.typed), info.index); });

// Every key goes to the search box, which has to pass the movement and picking keys on to the
// list. The highlight starts on the first row shown, so the first Down lands on the second, 02.
TEST_F(ListPickerTest, ArrowsAndCtrlSpacePickWithoutLeavingTheSearchBox)
{
    QString list = ListFormat::encode({QStringLiteral("10")});
    pick(list, [](ListPickerDialog& d) {
        EXPECT_TRUE(d.findChild<QLabel*>(QStringLiteral("lblDica"))->text().contains(u"Ctrl+Espaço ou Insert"));
        QTest::keyClicks(search(d), QStringLiteral("a")); // 01, 02, 03, 5%, A,1 (not 10 Nordeste)
        QTest::keyClick(search(d), Qt::Key_Down);          // 02
        QTest::keyClick(search(d), Qt::Key_Space, Qt::ControlModifier); // picked
        QTest::keyClick(search(d), Qt::Key_Down);          // 03
        QTest::keyClick(search(d), Qt::Key_Insert);
        QTest::keyClick(search(d), Qt::Key_Insert);        // and dropped again
        QTest::keyClick(search(d), Qt::Key_PageDown);      // the last row: A,1
        QTest::keyClick(search(d), Qt::Key_Up);            // 5%
        QTest::keyClick(search(d), Qt::Key_Down);          // A,1
        QTest::keyClick(search(d), Qt::Key_Space, Qt::ControlModifier);
        EXPECT_TRUE(search(d)->hasFocus()) << "the focus never left the search box";
        // Still "a": Ctrl+Space picked a row and typed no blank.
        EXPECT_EQ(search(d)->text(), QStringLiteral("a"));
        // 10 from the incoming list, plus 02 and A,1; 03 was picked and dropped.
        EXPECT_EQ(d.selectedCount(), 3);
        QTest::keyClick(search(d), Qt::Key_Return);
    });
    // Row order; 10, filtered out of sight, stays picked; the codes are encoded.
    EXPECT_EQ(list, QStringLiteral(",02,10,A%2C1,"));
}

// F9, "sul", Space, Enter: the Space is a blank of the search, and Enter says that nothing is ticked
// instead of confirming nothing.
TEST_F(ListPickerTest, EnterOnAnEmptyPickSaysSoAndCtrlSpaceTicksTheHighlightedRow)
{
    QString list;
    pick(list, [](ListPickerDialog& d) {
        QTest::keyClicks(search(d), QStringLiteral("sul"));
        QTest::keyClick(search(d), Qt::Key_Space);
        // The trailing blank adds no word to search for, so 03 is still the one row shown.
        EXPECT_EQ(search(d)->text(), QStringLiteral("sul "));
        EXPECT_EQ(shownCodes(d), QStringList{QStringLiteral("03")});
        QTest::keyClick(search(d), Qt::Key_Return);
        // ASSERT, because the keys after it need an open dialog; on failure the script stops here.
        ASSERT_TRUE(d.isVisible()) << "an empty pick is not confirmed at once";
        EXPECT_TRUE(d.findChild<QLabel*>(QStringLiteral("lblDica"))->text().startsWith(u"Nenhuma linha marcada."));
        QTest::keyClick(search(d), Qt::Key_Space, Qt::ControlModifier);
        // With 03 ticked, a single Enter is enough to confirm.
        QTest::keyClick(search(d), Qt::Key_Return);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(list, QStringLiteral(",03,"));
}

// A blank typed in the search box is part of the text, while the same key ticks the row once Tab
// has moved the focus to the list.
TEST_F(ListPickerTest, SpaceTicksInTheListAndNamesWithBlanksAreSearched)
{
    QString list;
    pick(list, [](ListPickerDialog& d) {
        QTest::keyClicks(search(d), QStringLiteral("grande do"));
        EXPECT_EQ(shownCodes(d), QStringList{QStringLiteral("03")});
        QTest::keyClick(search(d), Qt::Key_Tab);
        ASSERT_TRUE(rows(d)->hasFocus());
        QTest::keyClick(rows(d), Qt::Key_Space);
        QTest::keyClick(rows(d), Qt::Key_Return);
    });
    EXPECT_EQ(list, QStringLiteral(",03,"));
}

// Both buttons act on the filtered rows and leave the marks of hidden rows alone.
TEST_F(ListPickerTest, SelectAllAndNoneWorkOnTheRowsShown)
{
    QString list;
    pick(list, [](ListPickerDialog& d) {
        QTest::keyClicks(search(d), QStringLiteral("regiao"));
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("btnMarcarTodos")), Qt::LeftButton);
        // "regiao" shows 5% and A,1.
        EXPECT_EQ(d.selectedCount(), 2);
        search(d)->clear();
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("btnMarcarTodos")), Qt::LeftButton);
        EXPECT_EQ(d.selectedCount(), 6);
        QTest::keyClicks(search(d), QStringLiteral("0"));
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("btnDesmarcarTodos")), Qt::LeftButton);
        // "0" shows 01, 02, 03 and 10; unmarking those four of the six leaves 5% and A,1.
        EXPECT_EQ(d.selectedCount(), 2);
        QTest::keyClick(search(d), Qt::Key_Return);
    });
    // The percent sign is written as %25 and the comma as %2C, so the commas left in the text are
    // separators.
    EXPECT_EQ(list, QStringLiteral(",5%25,A%2C1,"));
}

// The highlight starts on row 0, which is 01, so Ctrl+Space unticks the one incoming code. The
// first Enter keeps the dialog open and the second confirms the empty pick.
TEST_F(ListPickerTest, AcceptingWithNothingPickedGivesTheEmptyListAtTheSecondEnter)
{
    QString list = ListFormat::encode({QStringLiteral("01")});
    pick(list, [](ListPickerDialog& d) {
        QTest::keyClick(search(d), Qt::Key_Space, Qt::ControlModifier); // 01 dropped
        QTest::keyClick(search(d), Qt::Key_Enter);
        EXPECT_TRUE(d.isVisible());
        QTest::keyClick(search(d), Qt::Key_Enter);
    });
    // An empty string, with no separators; the comparison does not tell a null QString from an
    // empty one.
    EXPECT_EQ(list, QString());
}

// The marks are changed twice before Escape, so the test would fail if the dialog wrote to the
// list as rows are ticked. Keys sent to rows(d) reach that widget directly, without a Tab first.
TEST_F(ListPickerTest, CancelLeavesTheListAsItWas)
{
    QString list = QStringLiteral(",02,");
    pick(list, [](ListPickerDialog& d) {
        QTest::keyClick(search(d), Qt::Key_Down);
        QTest::keyClick(rows(d), Qt::Key_Space);
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("btnMarcarTodos")), Qt::LeftButton);
        QTest::keyClick(rows(d), Qt::Key_Escape);
    });
    EXPECT_EQ(list, QStringLiteral(",02,"));
}

TEST_F(ListPickerTest, AnEmptyQueryShowsTheNoticeInsteadOfThePicker)
{
    // SetUp opened the query on all the regions, so it is closed before its SQL is replaced.
    query.Close();
    query.SQL = {QStringLiteral("SELECT CDREGIAO, NMREGIAO FROM REGIAO WHERE CDREGIAO = 'nenhuma'")};
    query.Open();
    QString list = QStringLiteral("T");
    // Called directly and not through pick(), whose script reports a failure when no dialog opens.
    PesquisaLista(&source, QStringLiteral("CDREGIAO"), QStringLiteral("Região|Não há região cadastrada."),
                  false, list);
    // One recorded text in all, so pickList was not called; the list keeps its incoming value.
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Não há região cadastrada.")});
    EXPECT_EQ(dialogs.shown.at(0).kind, QStringLiteral("info"));
    EXPECT_EQ(list, QStringLiteral("T"));
}

TEST_F(ListPickerTest, AllCodesComeInSelected)
{
    QString list = ListFormat::allCodes();
    pick(list, [](ListPickerDialog& d) {
        EXPECT_EQ(d.selectedCount(), 6);
        QTest::keyClick(search(d), Qt::Key_Escape);
    });
    // Cancelling keeps the short form "T" and does not expand it into six codes.
    EXPECT_EQ(list, QStringLiteral("T"));
}

} // namespace

// The regions table holding `rows` regions coded by number ("00001"...), every `every`-th from `first` on
// named "Região Milhar N"; written through a connection of its own (the host's is read-only).
void fillRegions(const QString& path, int rows, int every, int first)
{
    {
        // A named connection apart from the host's; the scope ends its use before removeDatabase
        // below.
        QSqlDatabase writer = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
        writer.setDatabaseName(path);
        EXPECT_TRUE(writer.open());
        QSqlQuery q(writer);
        // Clears the six rows of kRegions, so the table holds just the generated ones.
        EXPECT_TRUE(q.exec(QStringLiteral("DELETE FROM REGIAO")));
        // N counts from 1 to rows. Six padded digits make text order match number order, which
        // ORDER BY CDREGIAO relies on. Each arg call fills the lowest marker left, so three calls
        // take %1 to %3 and %06d reaches SQLite's printf. The remainder picks the special names:
        // every 5000 and first 5000 give I % 5000 = 0, so rows 5000, 10000 and so on.
        EXPECT_TRUE(q.exec(QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < %1) "
                                        "INSERT INTO REGIAO SELECT printf('%06d', I), CASE WHEN I % %2 = %3 "
                                        "THEN 'Região Milhar ' || I ELSE 'Região ' || I END FROM N")
                               .arg(rows)
                               .arg(every)
                               .arg(first % every)))
            << q.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));
}

// A list longer than what the picker reads before it shows: the rest comes in the background, and
// searching, marking and the result see every row, read or not yet.
class LongListPickerTest : public ListPickerTest
{
protected:
    static constexpr int kRows = 12000;
    // The base's db already exists here, and SetUp opens the query later, so the dialog sees the
    // large table.
    LongListPickerTest() { fillRegions(db.path(), kRows, 5000, 5000); }
};

// 011999 lies near the end and does not match "milhar", so it has to stay picked while it is both
// late in the list and filtered out.
TEST_F(LongListPickerTest, SearchMarksAndResultCoverRowsNotReadYet)
{
    QString list = ListFormat::encode({QStringLiteral("011999")});
    pick(list, [](ListPickerDialog& d) {
        QTest::keyClicks(search(d), QStringLiteral("milhar"));
        EXPECT_EQ(d.shownRowCount(), 2);
        EXPECT_EQ(shownCodes(d), (QStringList{QStringLiteral("005000"), QStringLiteral("010000")}));
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("btnMarcarTodos")), Qt::LeftButton);
        // The two rows shown, 005000 and 010000, plus the hidden 011999.
        EXPECT_EQ(d.selectedCount(), 3);
        // rowCount() covers the whole list, not just the two rows that match.
        EXPECT_EQ(d.rowCount(), kRows);
        QTest::keyClick(search(d), Qt::Key_Return);
    });
    EXPECT_EQ(list, QStringLiteral(",005000,010000,011999,"));
}

// Starts from all codes and drops the very last, so the result has to be 11999 separate codes
// ending in 011999.
TEST_F(LongListPickerTest, AllCodesComeInSelectedToTheLastRow)
{
    QString list = ListFormat::allCodes();
    pick(list, [](ListPickerDialog& d) {
        EXPECT_EQ(d.selectedCount(), kRows);
        QTest::keyClicks(search(d), QStringLiteral("012000"));
        EXPECT_EQ(shownCodes(d), QStringList{QStringLiteral("012000")});
        QTest::keyClick(search(d), Qt::Key_Down);
        QTest::keyClick(rows(d), Qt::Key_Space); // the last row dropped
        QTest::keyClick(rows(d), Qt::Key_Return);
    });
    EXPECT_EQ(ListFormat::decode(list).size(), kRows - 1);
    EXPECT_FALSE(ListFormat::decode(list).contains(QStringLiteral("012000")));
    EXPECT_EQ(ListFormat::decode(list).constLast(), QStringLiteral("011999"));
}

// A list that takes many turns of the event loop to read: what is typed at once filters the rows read
// so far at once, and the rows read after come in filtered, in order, to the last one.
class ManyRowsPickerTest : public ListPickerTest
{
protected:
    // 200000 / 5000 gives 40 matching rows: 100, 5100, up to 195100. The first comes early so that
    // a partly read list already has a match to check.
    static constexpr int kRows = 200000, kEvery = 5000, kFirst = 100;
    ManyRowsPickerTest() { fillRegions(db.path(), kRows, kEvery, kFirst); }

    // The matching codes among the first `read` rows.
    static QStringList milhar(int read)
    {
        // For example, read = 5200 gives 000100 and 005100; the padding mirrors the %06d used to
        // fill the table.
        QStringList codes;
        for (int i = kFirst; i <= read; i += kEvery)
            codes << QStringLiteral("%1").arg(i, 6, 10, QChar(u'0'));
        return codes;
    }
    // The rows read so far, as the count under the list says ("0 de 4000 selecionados").
    static int readSoFar(ListPickerDialog& d)
    {
        // Split at blanks, field 2 of "0 de 4000 selecionados" is 4000. A change to the label's
        // wording breaks this; toInt() gives 0 when the field is not a number.
        return d.findChild<QLabel*>(QStringLiteral("lblContagem"))->text().section(u' ', 2, 2).toInt();
    }
};

TEST_F(ManyRowsPickerTest, TypingBeforeEveryRowIsReadFiltersWhatIsThereThenTheRest)
{
    QString list = ListFormat::encode({QStringLiteral("000100")});
    pick(list, [](ListPickerDialog& d) {
        QTest::keyClicks(search(d), QStringLiteral("milhar"));
        // Taken once and compared with the rows shown before the script waits again, so both
        // describe the same moment of the reading.
        const int read = readSoFar(d);
        ASSERT_GE(read, kFirst);
        // The upper bound makes sure that the typing really happened while much of the list was
        // still unread.
        ASSERT_LT(read, kRows / 2) << "the list was read before the keys; the case needs more rows";
        EXPECT_EQ(shownCodes(d), milhar(read));
        // The wait runs the event loop, which lets the reading go on, for at most 120000 ms, two
        // minutes.
        EXPECT_TRUE(QTest::qWaitFor([&] { return readSoFar(d) == kRows; }, 120000));
        EXPECT_EQ(shownCodes(d), milhar(kRows));
        // A count apart from milhar(): 200000 / 5000 = 40.
        EXPECT_EQ(shownCodes(d).size(), kRows / kEvery);
        // The highlighted row is the first shown, the one that came in picked: Ctrl+Space drops it, and
        // Enter twice confirms nothing picked.
        EXPECT_EQ(d.selectedCount(), 1);
        QTest::keyClick(search(d), Qt::Key_Space, Qt::ControlModifier);
        EXPECT_EQ(d.selectedCount(), 0);
        QTest::keyClick(search(d), Qt::Key_Return);
        QTest::keyClick(search(d), Qt::Key_Return);
    });
    EXPECT_EQ(list, QString());
}
