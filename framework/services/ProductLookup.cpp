/*
 * Lets the user pick a product from a list query, searched by code prefix or by words of the name.
 * A keystroke goes through search() to the model's setSearch(), which drops the rows and reads a
 * first page; scrolling and a zero-interval timer ask for the next ones. Each page starts after
 * the last row read, so a change of filter or order must go through reload(), which forgets that
 * position. SQL only narrows the rows, and accepts() decides in memory. At the end exec() moves
 * the caller's data set to the chosen code.
 */
#include "ProductLookup.h"
#include "SearchText.h"
#include "data/ProductData.h"
#include "data/SqlFetch.h"
#include "data/TADOIBQuery.h"
#include "data/TDataSource.h"
#include "services/Errors.h"
#include "services/Lumeris.h"

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kKey = QStringLiteral("CDARVPROD");
const QString kName = QStringLiteral("NMPRODUTO");
constexpr int kPage = 100;   // rows a fetch adds
constexpr int kChunk = 250;  // rows one statement reads
constexpr int kBudget = 5000; // rows a fetch reads at most, so that no keystroke waits for a full scan
constexpr int kWindow = 20000;     // rows of the list a word search filters in SQL per statement
// Two windows of kWindow rows. A window left early because it gave kChunk matches counts as a
// whole one, so this also bounds the statements of a fetch.
constexpr int kScanBudget = 40000; // rows of the list one word-search fetch goes through at most

enum class Backend { SQLite, Firebird, PostgreSQL, Other };

// The false keeps database() from opening a closed connection, as only the driver's name is
// wanted. The prefix test, the UPPER of the word search and the place of NULL names depend on the
// result.
Backend backendOf(const TADOIBQuery* list)
{
    const QString driver = QSqlDatabase::database(list->connectionName(), false).driverName();
    if (driver == QLatin1String("QSQLITE"))
        return Backend::SQLite;
    if (driver == QLatin1String("QIBASE"))
        return Backend::Firebird;
    if (driver == QLatin1String("QPSQL"))
        return Backend::PostgreSQL;
    return Backend::Other;
}

// LIKE special characters are escaped with '!'.
QString likeEscaped(QChar c)
{
    return c == u'%' || c == u'_' || c == u'!' ? QString(u'!') + c : QString(c);
}

// A text typed without separators is laid into the code picture: "0102" -> "01.02".
QString codePrefix(const QString& typed)
{
    const QString text = typed.trimmed();
    const QString picture = Lumeris::DBPictObj(Lumeris::ptProduto)->picture();
    bool bare = true;
    for (const QChar c : text)
        bare = bare && c.isLetterOrNumber();
    // A text with separators of its own is taken as typed.
    if (!bare || picture.isEmpty())
        return text;
    // Each 9 or A of the picture takes one typed character, and other characters are copied. With
    // the picture 99.99.999, "01" stays "01": the loop stops before a separator that nothing
    // follows, so the prefix still fits every code that begins with it. Characters beyond the
    // picture are appended unchanged.
    QString out;
    qsizetype next = 0;
    for (const QChar p : picture) {
        if (next >= text.size())
            break;
        out += (p == u'9' || p == u'A') ? text[next++] : p;
    }
    return out + text.mid(next);
}

QStringList wordsOf(const QString& folded)
{
    QStringList words;
    QString word;
    // The added space closes the last word, which would otherwise never be stored.
    for (const QChar c : folded + u' ') {
        if (c.isLetterOrNumber()) {
            word += c;
        } else if (!word.isEmpty()) {
            words << word;
            word.clear();
        }
    }
    return words;
}

// True when every word begins a word of the folded name.
bool wordsMatch(const QString& foldedName, const QStringList& words)
{
    // A hit counts only at the start of the name or after a character that is no letter or digit:
    // "fuso" is found in "parafuso m8" at 4, after an "a", and is refused. With no words every
    // name matches.
    for (const QString& w : words) {
        bool found = false;
        for (qsizetype i = foldedName.indexOf(w); i >= 0 && !found; i = foldedName.indexOf(w, i + 1))
            found = i == 0 || !foldedName[i - 1].isLetterOrNumber();
        if (!found)
            return false;
    }
    return true;
}

// A LIKE pattern that every name holding the folded word matches (see the header).
QString preFilter(const QString& word)
{
    // The name in the database may carry an accent where the folded word has none, so each letter
    // that can have one becomes "_", which stands for one character: "cafe" gives "%__F_%". This
    // lets through too many names, never too few of these, and wordsMatch() sorts them out.
    static const QString accentable = QStringLiteral("aceinouy");
    QString pattern = QStringLiteral("%");
    for (const QChar c : word)
        pattern += (c.unicode() > 0x7f || accentable.contains(c)) ? QStringLiteral("_") : likeEscaped(c.toUpper());
    return pattern + u'%';
}

struct Row
{
    QStringList values; // one per column
    QString key;
    // Kept as a QVariant because keyset() must tell a NULL name from an empty one.
    QVariant name;
};

// The rows of the grid, loaded page by page from the list query. The data set lends its SQL,
// fields and connection and is not owned, so it must outlive the model.
class LookupModel final : public QAbstractTableModel
{
public:
    LookupModel(TADOIBQuery* list, QObject* parent) : QAbstractTableModel(parent), m_list(list)
    {
        m_backend = backendOf(list);
        // The visible fields become the columns, headed by their label or, without one, by the
        // field name. A query with no visible field shows code and name.
        for (const TADOIBStringField* f : list->Fields())
            if (f->Visible)
                m_columns.push_back({f->FieldName, f->DisplayLabel.isEmpty() ? f->FieldName : f->DisplayLabel});
        if (m_columns.empty())
            m_columns = {{kKey, kKey}, {kName, kName}};
    }

    int rowCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    int columnCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return m_rows[static_cast<size_t>(index.row())].values.value(index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < columnCount({}))
            return m_columns[static_cast<size_t>(section)].label;
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    // A flat table: only the invalid root index has rows to fetch. The view asks this while
    // scrolling and calls fetchMore() as long as the answer is true.
    bool canFetchMore(const QModelIndex& parent) const override { return !parent.isValid() && !m_exhausted; }
    void fetchMore(const QModelIndex& parent) override
    {
        if (!parent.isValid() && !Dispatch::guard([this] { readPage(true); }))
            m_exhausted = true; // a failing database stops the reading; the error was shown
    }
    void sort(int column, Qt::SortOrder order) override
    {
        if (column < 0 || column >= columnCount({}))
            return;
        const QString field = m_columns[static_cast<size_t>(column)].field;
        // Only code and name can order the list, because keyset() knows how to go on after a row
        // in these two orders alone.
        if (field.compare(kKey, Qt::CaseInsensitive) != 0 && field.compare(kName, Qt::CaseInsensitive) != 0)
            return;
        m_byName = field.compare(kName, Qt::CaseInsensitive) == 0;
        m_desc = order == Qt::DescendingOrder;
        reload();
    }

    void setSearch(const QString& text)
    {
        m_code.clear();
        m_words.clear();
        bool letters = false;
        // One letter anywhere makes the text a word search; otherwise it is a code prefix. At most
        // one of m_code and m_words is filled, and an empty text leaves both empty, which lists
        // everything.
        for (const QChar c : text)
            letters = letters || c.isLetter();
        if (letters)
            m_words = wordsOf(SearchText::fold(text));
        else
            m_code = codePrefix(text);
        reload();
    }

    int sortColumn() const
    {
        for (size_t i = 0; i < m_columns.size(); ++i)
            if (m_columns[i].field.compare(m_byName ? kName : kKey, Qt::CaseInsensitive) == 0)
                return static_cast<int>(i);
        return -1;
    }
    const std::vector<Row>& rows() const { return m_rows; }
    bool fetchNext()
    {
        if (m_exhausted)
            return false;
        const size_t before = m_rows.size();
        readPage(true);
        // True does not promise new rows: a sparse search can spend its budget without a match and
        // still have more of the list to read.
        return m_rows.size() > before || !m_exhausted;
    }

private:
    struct Column
    {
        QString field;
        QString label;
    };

    void reload()
    {
        // Every beginResetModel() needs its endResetModel(), also when the read throws, or the
        // view would stay in the middle of a reset. After a failure the model counts as exhausted,
        // so that scrolling does not repeat the failing statement.
        beginResetModel();
        m_rows.clear();
        m_rows.shrink_to_fit();
        m_exhausted = false;
        m_hasLast = false;
        try {
            readPage(false);
        } catch (...) {
            m_exhausted = true;
            endResetModel();
            throw;
        }
        endResetModel();
    }

    QString filter(QVariantMap& binds) const
    {
        // The condition of a code search or of the plain list; words are handled in
        // readWordPage(). It is empty for the first page of the plain list.
        QStringList terms;
        const QString key = QStringLiteral("L.") + kKey, name = QStringLiteral("L.") + kName;
        if (!m_code.isEmpty()) {
            if (m_backend == Backend::SQLite) {
                // Byte order: the codes of a prefix lie in one range of the code index.
                terms << key + QStringLiteral(" >= :SUP_DE");
                binds[QStringLiteral("SUP_DE")] = m_code;
                const QChar last = m_code.back();
                // The upper end is the prefix with its last character raised by one: for "01.02"
                // the codes from "01.02" up to, but not including, "01.03". A last character from
                // 0x7f on gets no upper end, and accepts() drops what lies beyond the prefix.
                if (last.unicode() < 0x7f) {
                    terms << key + QStringLiteral(" < :SUP_ATE");
                    binds[QStringLiteral("SUP_ATE")] = m_code.chopped(1) + QChar(last.unicode() + 1);
                }
            } else if (m_backend == Backend::Firebird) {
                terms << key + QStringLiteral(" STARTING WITH :SUP_DE");
                binds[QStringLiteral("SUP_DE")] = m_code;
            } else {
                QString pattern;
                for (const QChar c : m_code)
                    pattern += likeEscaped(c);
                terms << key + QStringLiteral(" LIKE :SUP_DE ESCAPE '!'");
                binds[QStringLiteral("SUP_DE")] = pattern + u'%';
            }
        }
        // Added to the prefix condition, never in its place: the next chunk must keep the search
        // and go on after the last row.
        if (m_hasLast)
            terms << keyset(binds);
        return terms.join(QStringLiteral(" AND "));
    }

    QString wordTerms(QVariantMap& binds, const QString& alias) const
    {
        QStringList terms;
        for (qsizetype i = 0; i < m_words.size(); ++i) {
            const QString param = QStringLiteral("SUP_P%1").arg(i);
            // SQLite's LIKE already ignores the case of ASCII letters, the only ones left in the pattern.
            const QString name = alias + kName;
            // The pattern's letters are upper case, so the databases other than SQLite compare it
            // with the name in upper case.
            const QString column = m_backend == Backend::SQLite ? name : QStringLiteral("UPPER(%1)").arg(name);
            terms << QStringLiteral("%1 LIKE :%2 ESCAPE '!'").arg(column, param);
            binds[param] = preFilter(m_words[i]);
        }
        return terms.join(QStringLiteral(" AND "));
    }

    // The rows after the last one read, in the current order.
    QString keyset(QVariantMap& binds) const
    {
        const QString key = QStringLiteral("L.") + kKey, name = QStringLiteral("L.") + kName;
        const QString after = m_desc ? QStringLiteral("<") : QStringLiteral(">");
        binds[QStringLiteral("SUP_K")] = m_lastKey;
        if (!m_byName)
            return QStringLiteral("%1 %2 :SUP_K").arg(key, after);
        // NULL names sort lowest on some databases and highest on others.
        const bool nullsLow = m_backend != Backend::PostgreSQL;
        // In ascending order NULL names come first where they sort lowest, and last on PostgreSQL;
        // a descending order turns both round. The conditions below must agree with this, or rows
        // with a NULL name would be skipped or read twice.
        const bool nullsFirst = nullsLow != m_desc;
        // After a NULL name come the other NULL names with a later code and, if the NULLs stand
        // first, all the named rows too.
        if (m_lastName.isNull()) {
            const QString nulls = QStringLiteral("(%1 IS NULL AND %2 %3 :SUP_K)").arg(name, key, after);
            return nullsFirst ? QStringLiteral("(%1 OR %2 IS NOT NULL)").arg(nulls, name) : nulls;
        }
        binds[QStringLiteral("SUP_N")] = m_lastName;
        binds[QStringLiteral("SUP_N2")] = m_lastName;
        // After name BOLT with code 05 come the BOLT rows with a code above 05 and then all later
        // names. The outer comparison adds no condition of its own but gives the database a plain
        // range on the name. The name is bound twice so that each placeholder appears once.
        const QString rest = QStringLiteral("(%1 %2= :SUP_N AND (%1 %2 :SUP_N2 OR %3 %2 :SUP_K))").arg(name, after, key);
        return nullsFirst ? rest : QStringLiteral("(%1 OR %2 IS NULL)").arg(rest, name);
    }

    QString orderBy(const QString& alias = QStringLiteral("L.")) const
    {
        const QString dir = m_desc ? QStringLiteral(" DESC") : QString();
        // The code follows the name in the same direction, so that rows with equal names have a
        // fixed order; without it the position after a row would be ambiguous and pages could
        // overlap.
        const QString key = alias + kKey + dir;
        return m_byName ? alias + kName + dir + QStringLiteral(", ") + key : key;
    }

    bool accepts(const Row& row) const
    {
        // The SQL may return more than the prefix, as in a range without an upper end or a LIKE
        // that ignores letter case, so each row is tested again here.
        if (!m_code.isEmpty() && !row.key.startsWith(m_code))
            return false;
        return m_words.isEmpty() || wordsMatch(SearchText::fold(row.name.toString()), m_words);
    }

    Row rowOf(const QSqlRecord& record) const
    {
        Row row;
        for (const Column& c : m_columns)
            row.values << record.value(c.field).toString();
        // Code and name are read apart from the columns, as the search and the paging need them
        // even when the grid does not show them.
        row.key = record.value(kKey).toString();
        row.name = record.value(kName);
        return row;
    }

    // Word search: the list is walked in windows of kWindow rows in the current order; each window
    // is filtered by the LIKE pre-filter in SQL, so that a word found nowhere costs a bounded scan
    // per fetch instead of one scan of the whole table.
    void readWordPage(std::vector<Row>& found)
    {
        int scanned = 0;
        while (!m_exhausted && static_cast<int>(found.size()) < kPage && scanned < kScanBudget) {
            QVariantMap binds;
            const QString after = m_hasLast ? keyset(binds) : QString();
            // The window carries its own limit, so the LIKE around it looks at no more than
            // kWindow rows. The order is given again outside, since that of a subquery is not
            // guaranteed and the position depends on it.
            const QString window = ListSql::text(m_list, after, orderBy(), kWindow);
            // The window's last row, where the next one starts.
            const auto end = ListSql::select(m_list, after, binds, orderBy(), 1, kWindow - 1);
            // A row at the window's last place means that the list may go on; no row there means
            // that this window is the last.
            const bool more = SqlFetch::next(*end, m_list->description(), m_list->connectionName());
            // A copy, so that the word patterns stay out of the binds of the window itself.
            QVariantMap matchBinds = binds;
            const QString matches = QStringLiteral("SELECT X.* FROM (\n%1\n) X\nWHERE %2\nORDER BY %3")
                                        .arg(window, wordTerms(matchBinds, QStringLiteral("X.")),
                                             orderBy(QStringLiteral("X.")));
            const auto query = ListSql::run(m_list, ListSql::limited(m_list, matches, kChunk), matchBinds);
            int n = 0;
            // Outlives the loop because the last row read, accepted or not, is where a full chunk
            // goes on.
            Row row;
            while (SqlFetch::next(*query, m_list->description(), m_list->connectionName())) {
                ++n;
                row = rowOf(query->record());
                if (accepts(row))
                    found.push_back(row);
            }
            scanned += kWindow;
            // Tested before the end of the list: even the last window can hold more matches than
            // one chunk, and stopping there would lose them.
            if (n == kChunk) {
                // More matches in this window: go on after the last one.
                m_lastKey = row.key;
                m_lastName = row.name;
                m_hasLast = true;
                continue;
            }
            if (!more) {
                m_exhausted = true;
                break;
            }
            // The window is used up, so the next one starts after its last row, whether that row
            // matched or not.
            m_lastKey = end->value(kKey).toString();
            m_lastName = end->value(kName);
            m_hasLast = true;
        }
    }

    void readPage(bool notify)
    {
        // Rows are gathered apart and added to the model at the end, since beginInsertRows() must
        // be told their number first. notify is false inside a model reset, which already
        // announces the change.
        std::vector<Row> found;
        int read = 0;
        if (!m_words.isEmpty())
            readWordPage(found);
        // Whole chunks are read and all their accepted rows kept, so a page can exceed kPage: an
        // unfiltered list gives 250 rows at once. The budget stops a search with few hits after 20
        // chunks.
        while (m_words.isEmpty() && !m_exhausted && static_cast<int>(found.size()) < kPage && read < kBudget) {
            QVariantMap binds;
            const QString where = filter(binds);
            const auto query = ListSql::select(m_list, where, binds, orderBy(), kChunk);
            int n = 0;
            while (SqlFetch::next(*query, m_list->description(), m_list->connectionName())) {
                ++n;
                Row row = rowOf(query->record());
                // The position moves with every row read, also a refused one, or the next chunk
                // would read the refused rows again.
                m_lastKey = row.key;
                m_lastName = row.name;
                m_hasLast = true;
                if (accepts(row))
                    found.push_back(std::move(row));
            }
            read += n;
            // A chunk that is not full was the end of the list. If the list ends exactly on a full
            // chunk, one more statement finds nothing and sets this.
            if (n < kChunk)
                m_exhausted = true;
        }
        // Qt does not accept an insertion of zero rows, whose last index would lie before the
        // first.
        if (found.empty())
            return;
        const int first = static_cast<int>(m_rows.size());
        if (notify)
            beginInsertRows({}, first, first + static_cast<int>(found.size()) - 1);
        for (Row& r : found)
            m_rows.push_back(std::move(r));
        if (notify)
            endInsertRows();
    }

    TADOIBQuery* m_list;
    Backend m_backend;
    std::vector<Column> m_columns;
    std::vector<Row> m_rows;
    QString m_code;
    QStringList m_words;
    bool m_byName = false;
    bool m_desc = false;
    // Set at the end of the list and also after a failed read; only reload() clears it.
    bool m_exhausted = false;
    // Whether m_lastKey and m_lastName hold a position; while false, reading starts at the top of
    // the list.
    bool m_hasLast = false;
    QString m_lastKey;
    QVariant m_lastName;
};

} // namespace

// The widgets, the model and the timer are children of the dialog, which deletes them; the data
// source belongs to the caller.
struct ProductLookupDialog::Impl
{
    TDataSource* source = nullptr;
    LookupModel* model = nullptr;
    QLineEdit* edit = nullptr;
    QTableView* view = nullptr;
    QTimer* more = nullptr; // fills the first page of a sparse search between keystrokes
};

ProductLookupDialog::ProductLookupDialog(QWidget* parent, TDataSource* source, const QString& title)
    : QDialog(parent), d(std::make_unique<Impl>())
{
    setObjectName(QStringLiteral("frmPesquisaProduto"));
    setWindowTitle(title.isEmpty() ? QStringLiteral("Pesquisa") : title);
    resize(560, 420);
    d->source = source;

    d->edit = new QLineEdit(this);
    d->edit->setObjectName(QStringLiteral("edtPesquisa"));
    d->edit->setPlaceholderText(QStringLiteral("Código ou palavras do nome"));
    auto* label = new QLabel(QStringLiteral("&Pesquisar:"), this);
    label->setBuddy(d->edit);

    d->view = new QTableView(this);
    d->view->setObjectName(QStringLiteral("grdPesquisa"));
    d->view->setSelectionBehavior(QAbstractItemView::SelectRows);
    d->view->setSelectionMode(QAbstractItemView::SingleSelection);
    d->view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    d->view->setAlternatingRowColors(true);
    d->view->verticalHeader()->hide();
    d->view->verticalHeader()->setDefaultSectionSize(d->view->fontMetrics().height() + 6);
    d->view->horizontalHeader()->setStretchLastSection(true);

    d->model = new LookupModel(source->DataSet, this);
    d->view->setModel(d->model);
    d->view->setColumnWidth(0, d->view->fontMetrics().horizontalAdvance(QStringLiteral("00.00.000.00000")) + 16);
    // Set before the signal is connected, so that showing the initial order does not already read
    // the list.
    d->view->horizontalHeader()->setSortIndicator(d->model->sortColumn(), Qt::AscendingOrder);
    d->view->horizontalHeader()->setSortIndicatorShown(true);
    d->view->horizontalHeader()->setSectionsClickable(true);
    connect(d->view->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            [this](int column, Qt::SortOrder order) { Dispatch::guard([&] { sortBy(column, order); }); });

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* pick = buttons->addButton(QStringLiteral("&Selecionar"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("&Cancelar"), QDialogButtonBox::RejectRole);
    pick->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // Without a current row there is nothing to choose and the dialog stays open.
        if (!currentCode().isEmpty())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(d->view, &QAbstractItemView::doubleClicked, this, [this] {
        if (!currentCode().isEmpty())
            accept();
    });
    connect(d->edit, &QLineEdit::textEdited, this,
            [this](const QString& text) { Dispatch::guard([&] { search(text); }); });

    auto* top = new QHBoxLayout;
    top->addWidget(label);
    top->addWidget(d->edit, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(d->view, 1);
    layout->addWidget(buttons);

    d->more = new QTimer(this);
    d->more->setSingleShot(true);
    d->more->setInterval(0);
    // Each turn reads one bounded fetch and then returns to the event loop, so that typing goes on
    // while a sparse search fills its first page. The timer starts itself again until kPage rows
    // are there, the list ends or a fetch fails, whose error guard() has shown.
    connect(d->more, &QTimer::timeout, this, [this] {
        if (d->model->rowCount({}) < kPage && Dispatch::guard([this] { fetchMore(); }) &&
            d->model->canFetchMore({}))
            d->more->start();
        // When the first read found nothing, the first row to arrive becomes current; a choice the
        // user has made meanwhile stays.
        if (!d->view->currentIndex().isValid() && d->model->rowCount({}) > 0)
            d->view->setCurrentIndex(d->model->index(0, 0));
    });

    d->edit->installEventFilter(this);
    d->view->installEventFilter(this);
    // The first load, with an empty text. It comes after the timer and the view are set up because
    // search() uses both, and an error here passes to whoever creates the dialog.
    search(QString());
    d->edit->setFocus();
}

ProductLookupDialog::~ProductLookupDialog() = default;

void ProductLookupDialog::search(const QString& text)
{
    d->model->setSearch(text);
    // The reset took the current row away, so the first one is chosen and Enter can accept it at
    // once.
    if (d->model->rowCount({}) > 0)
        d->view->setCurrentIndex(d->model->index(0, 0));
    if (d->model->rowCount({}) < kPage && d->model->canFetchMore({}))
        d->more->start();
}

void ProductLookupDialog::sortBy(int column, Qt::SortOrder order)
{
    d->model->sort(column, order);
    if (d->model->rowCount({}) > 0)
        d->view->setCurrentIndex(d->model->index(0, 0));
}

int ProductLookupDialog::rowsLoaded() const
{
    return d->model->rowCount({});
}

QString ProductLookupDialog::codeAt(int row) const
{
    const auto& rows = d->model->rows();
    // An empty code stands for "no such row", which the callers take as nothing chosen.
    return row >= 0 && row < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(row)].key : QString();
}

bool ProductLookupDialog::fetchMore()
{
    return d->model->fetchNext();
}

QString ProductLookupDialog::currentCode() const
{
    const QModelIndex current = d->view->currentIndex();
    return current.isValid() ? codeAt(current.row()) : QString();
}

QLineEdit* ProductLookupDialog::searchBox() const
{
    return d->edit;
}

QTableView* ProductLookupDialog::grid() const
{
    return d->view;
}

bool ProductLookupDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!currentCode().isEmpty())
            accept();
        // Consumed even with no row chosen, so that the key does not also reach the dialog's
        // default button.
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (watched == d->edit) {
            // The grid moves its current row while the focus stays in the search box. The copy
            // passes through this filter again, now with the grid as the watched object, and so
            // goes on to the grid instead of being forwarded once more.
            QKeyEvent copy(key->type(), key->key(), key->modifiers());
            QCoreApplication::sendEvent(d->view, &copy);
            return true;
        }
        break;
    default: break;
    }
    return QDialog::eventFilter(watched, event);
}

namespace ProductLookup {

bool exec(QWidget* parent, TDataSource* source, const QString& title)
{
    if (!source || !source->DataSet)
        return false;
    ProductLookupDialog dialog(parent, source, title);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QString code = dialog.currentCode();
    // The dialog read the list with statements of its own, so the caller's data set has not moved
    // yet. Locate() puts it on the chosen product, and a code it cannot find becomes an error for
    // the user rather than a false, which would look like a cancel.
    if (!source->DataSet->Locate(kKey, code))
        throw EUserError(QStringLiteral("O produto escolhido não está mais cadastrado."));
    return true;
}

} // namespace ProductLookup
