// The lookup dialog on its own, over a real product list.
#include "WindowFixture.h"
#include "ui/dialogs/ProductLookup.h"
#include "core/SearchText.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QHeaderView>
#include <QTest>
#include <QTimer>

namespace {

TEST(FoldTest, IgnoresAccentsAndCase)
{
    EXPECT_EQ(SearchText::fold(QStringLiteral("AÇÚCAR Café Pão ñ")), QStringLiteral("acucar cafe pao n"));
}

// Names in Latin-1 fold by a table, others by normalizing: both ways give the same letters.
TEST(FoldTest, LatinOneNamesFoldAsTheNormalizedTextDoes)
{
    QString latin;
    // Walks the codes from 0x20 to 0xFF; isPrint leaves out the control characters among them.
    for (char16_t c = 0x20; c < 0x100; ++c)
        if (QChar(c).isPrint())
            latin += QChar(c);
    const QString beyond = QStringLiteral("\u0152\u0141"); // Œ, Ł: outside Latin-1, normalized
    // The two added letters send the whole left-hand string through normalization, while latin
    // alone goes through the table. A character that the two ways fold differently breaks the
    // equality.
    EXPECT_EQ(SearchText::fold(latin + beyond), SearchText::fold(latin) + SearchText::fold(beyond));
    // Fixed letters are needed as well, because the comparison above would also hold if both ways
    // were wrong alike.
    EXPECT_EQ(SearchText::fold(QStringLiteral("ÀÉÎÕÜÇÑ àéîõüçñ ÿ")), QStringLiteral("aeioucn aeioucn y"));
}

class LookupTest : public WindowFixture
{
protected:
    // Reads the rows loaded so far, so with more than one page the caller has to exhaust fetchMore
    // first.
    QStringList codes(const ProductLookupDialog& d) const
    {
        QStringList out;
        for (int i = 0; i < d.rowsLoaded(); ++i)
            out << d.codeAt(i);
        return out;
    }
};

// One row of the search table: the text as typed, in UTF-8, and the codes the list must then show.
struct SearchCase
{
    const char* typed;
    QStringList codes; // in code order
};

TEST_F(LookupTest, SearchByCodePrefixOrByWordsOfTheName)
{
    // Digits and dots search by code: "0102" becomes 01.02 and finds the same two products as
    // "01.02", while no code starts with 09. Other texts need each typed word to start some word
    // of the name, so "tipo 1" finds "Arroz tipo 1 5kg" but "feijao 2" fails on "Feijão carioca
    // 1kg". "50%" finds nothing although a name contains "500g", so the percent sign does not act
    // as a wildcard.
    const SearchCase cases[] = {
        {"",
         {QStringLiteral("01.02.003.000"), QStringLiteral("01.02.003.0004"), QStringLiteral("01.10.."),
          QStringLiteral("01.9.."), QStringLiteral("02.01.001.0001"), QStringLiteral("02.01.001.0002"),
          QStringLiteral("03.00.000.0001")}},
        {"01.02", {QStringLiteral("01.02.003.000"), QStringLiteral("01.02.003.0004")}},
        {"0102",
         {QStringLiteral("01.02.003.000"), QStringLiteral("01.02.003.0004")}}, // laid into the picture
        {"02.01.001.0002", {QStringLiteral("02.01.001.0002")}},
        {"09", {}},
        {"acucar", {QStringLiteral("01.02.003.000"), QStringLiteral("01.02.003.0004")}},
        {"AÇÚCAR cris", {QStringLiteral("01.02.003.0004")}},
        {"cafe", {QStringLiteral("02.01.001.0001"), QStringLiteral("02.01.001.0002")}},
        {"solúvel café", {QStringLiteral("02.01.001.0002")}}, // any order
        {"moido", {QStringLiteral("02.01.001.0001")}},
        {"oido", {}}, // words are matched from their start
        {"tipo 1", {QStringLiteral("01.9..")}},
        {"feijao 2", {}},
        {"50%", {}},
    };
    // One dialog serves all the cases, so a search must also replace the result of the one before
    // it.
    ProductLookupDialog d(w, w->dtsProduto__, QStringLiteral("Produto"));
    for (const SearchCase& c : cases) {
        d.search(QString::fromUtf8(c.typed));
        EXPECT_EQ(codes(d), c.codes) << c.typed;
    }
}

TEST_F(LookupTest, SortsByNameAndBack)
{
    ProductLookupDialog d(w, w->dtsProduto__, QStringLiteral("Produto"));
    d.sortBy(1, Qt::AscendingOrder);
    // SQLite sorts the NULL name first and compares bytes: "Arroz" before "Açúcar", "CAFÉ" before "Café".
    EXPECT_EQ(codes(d), (QStringList{QStringLiteral("03.00.000.0001"), QStringLiteral("01.9.."),
                                     QStringLiteral("01.02.003.0004"), QStringLiteral("01.02.003.000"),
                                     QStringLiteral("02.01.001.0002"), QStringLiteral("02.01.001.0001"),
                                     QStringLiteral("01.10..")}));
    // The names all differ, so descending order must be the exact reverse of the list above, with
    // the NULL name last.
    d.sortBy(1, Qt::DescendingOrder);
    EXPECT_EQ(codes(d), (QStringList{QStringLiteral("01.10.."), QStringLiteral("02.01.001.0001"),
                                     QStringLiteral("02.01.001.0002"), QStringLiteral("01.02.003.000"),
                                     QStringLiteral("01.02.003.0004"), QStringLiteral("01.9.."),
                                     QStringLiteral("03.00.000.0001")}));
    // Column 0 is the code; choosing it must drop the name order, which puts the highest code
    // first.
    d.sortBy(0, Qt::DescendingOrder);
    EXPECT_EQ(codes(d).first(), QStringLiteral("03.00.000.0001"));
}

// More rows than one page: later pages continue where the last one stopped, in every order.
class PagedLookupTest : public LookupTest
{
protected:
    // The number i appears in three parts of the code, so codes are unique and rise with i: 123
    // gives 01.01.023.0123. Every ninth name is NULL, 72 of the 640, and the rest share 37 names,
    // so equal names have to be told apart by something else when a page ends among them.
    std::vector<ProductRow> products() const override
    {
        std::vector<ProductRow> rows;
        for (int i = 0; i < 640; ++i) {
            // Repeated names, and NULL names among them, so that the name order needs its tie-break.
            const QString name = i % 9 == 0 ? QString() : QStringLiteral("Item %1").arg(i % 37);
            rows.push_back({QStringLiteral("01.%1.%2.%3")
                                .arg(i / 100, 2, 10, QLatin1Char('0'))
                                .arg(i % 100, 3, 10, QLatin1Char('0'))
                                .arg(i, 4, 10, QLatin1Char('0')),
                            name});
        }
        return rows;
    }
};

TEST_F(PagedLookupTest, PagesCoverEveryRowOnceInOrder)
{
    // Column 0 orders by code and column 1 by name, both ways. A new dialog for each pair starts
    // again from its first page.
    for (const auto& [column, order] : {std::pair{0, Qt::AscendingOrder}, std::pair{0, Qt::DescendingOrder},
                                        std::pair{1, Qt::AscendingOrder}, std::pair{1, Qt::DescendingOrder}}) {
        ProductLookupDialog d(w, w->dtsProduto__, QStringLiteral("Produto"));
        d.sortBy(column, order);
        // If the first page already held all the rows, the rest of the test would say nothing
        // about continuing.
        EXPECT_LT(d.rowsLoaded(), 640) << "the first page only";
        while (d.fetchMore()) {
        }
        // Both counts are needed: 640 rows could still hide one row skipped and another shown
        // twice, which removing the duplicates reveals.
        QStringList got = codes(d);
        EXPECT_EQ(got.size(), 640) << column << order;
        got.removeDuplicates();
        EXPECT_EQ(got.size(), 640) << "no row twice";
    }
}

TEST_F(PagedLookupTest, AWordSearchReadsOnlyWhatItNeeds)
{
    ProductLookupDialog d(w, w->dtsProduto__, QStringLiteral("Produto"));
    // The folded words "item" and "36" match the name "Item 36" and no other, since the numbers
    // stop at 36.
    d.search(QStringLiteral("item 36"));
    while (d.fetchMore()) {
    }
    // i % 37 == 36 and i % 9 != 0, for i < 640.
    int expected = 0;
    // 17 values of i below 640 leave 36 when divided by 37. Two of them, 36 and 369, are multiples
    // of 9 and have a NULL name, so 15 rows are expected.
    for (int i = 0; i < 640; ++i)
        expected += i % 37 == 36 && i % 9 != 0;
    EXPECT_EQ(d.rowsLoaded(), expected);
}

// The real dialog, driven by keys: type, arrows, Enter picks; Escape closes without a pick.
TEST_F(LookupTest, KeyboardPicksAndTheListStandsOnThePick)
{
    // exec blocks in a modal loop, so the keystrokes are queued beforehand and run once that loop
    // is handling events.
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<ProductLookupDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        QTest::keyClicks(d->searchBox(), QStringLiteral("cafe"));
        // All keys go to the search box, so the box must hand the arrow on to the list. "cafe"
        // leaves two rows, and Down moves from the first to the second.
        QTest::keyClick(d->searchBox(), Qt::Key_Down);
        EXPECT_EQ(d->currentCode(), QStringLiteral("02.01.001.0002"));
        QTest::keyClick(d->searchBox(), Qt::Key_Return);
    });
    ASSERT_TRUE(ProductLookup::exec(w, w->dtsProduto__, QStringLiteral("Produto")));
    // The pick is not returned by exec: it shows as the current row of the window's product query,
    // read here through its fields.
    EXPECT_EQ(w->qryProdutoCDARVPROD->AsString(), QStringLiteral("02.01.001.0002"));
    EXPECT_EQ(w->qryProdutoNMPRODUTO->AsString(), QStringLiteral("CAFÉ SOLÚVEL 200G"));

    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<ProductLookupDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        QTest::keyClick(d->searchBox(), Qt::Key_Escape);
    });
    // Escape must make exec report that nothing was picked.
    EXPECT_FALSE(ProductLookup::exec(w, w->dtsProduto__, QStringLiteral("Produto")));
}

TEST_F(LookupTest, TheHeaderSortsAndTheLabelsNameTheColumns)
{
    ProductLookupDialog d(w, w->dtsProduto__, QStringLiteral("Produto"));
    QHeaderView* header = d.grid()->horizontalHeader();
    ASSERT_EQ(d.grid()->model()->columnCount(), 2) << "CDPRODUTO is not visible";
    EXPECT_EQ(d.grid()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Código"));
    EXPECT_EQ(d.grid()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nome"));
    // The header needs a shown, laid-out dialog before a click position in it means anything.
    d.show();
    // Ten pixels into the second section at mid-height, clear of the border where a drag would
    // resize the column.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 10, header->height() / 2));
    // The NULL name comes first in ascending name order, so this code on top shows which column
    // was sorted and in which direction.
    EXPECT_EQ(d.codeAt(0), QStringLiteral("03.00.000.0001")) << "sorted by name";
}

class EmptyListTest : public WindowFixture
{
protected:
    // With no products at all, PRODUTO and PRODFORN stay empty.
    std::vector<ProductRow> products() const override { return {}; }
};

TEST_F(EmptyListTest, TheButtonShowsItsEmptyErrorAndNoPickFollows)
{
    bool picked = false;
    // Replaces the button's after-pick handler with a flag, so an event raised without a pick is
    // noticed.
    w->sbtProdIni->OnAfterPesq = [&](QObject*) { picked = true; };
    QTest::mouseClick(w->sbtProdIni, Qt::LeftButton);
    // A single message also means that no lookup was recorded next to it.
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].kind, QStringLiteral("info"));
    EXPECT_EQ(dialogs->shown[0].text, QStringLiteral("Não há produto cadastrado."));
    EXPECT_FALSE(picked);
}

} // namespace
