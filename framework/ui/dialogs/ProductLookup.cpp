/*
 * Lets the user find one product in a paged list and leaves the source's dataset on it. Typed text
 * and header clicks go through Dispatch::guard to the model, which sets the search or order on its
 * LookupQuery, empties its rows and reads a first page. Further pages come when the view asks,
 * when the timer fills up a short result, or through the dialog's own fetchMore. The model's rows
 * and the query's position must move together, so a change of search or order has to end in
 * reload. After the dialog is accepted, exec reads the current code and locates it in the dataset.
 */
#include "ProductLookup.h"
#include "core/Lumeris.h"
#include "data/LookupQuery.h"
#include "data/ProductData.h"
#include "data/SqlFetch.h"
#include "data/TADOIBQuery.h"
#include "data/TDataSource.h"
#include "ui/dialogs/Dispatch.h"

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kKey = LookupQuery::keyField();
const QString kName = LookupQuery::nameField();
constexpr int kPage = LookupQuery::kPage;

using Row = LookupQuery::Row;

// The visible fields in list order, or code and name when none is visible. The model's constructor
// builds its columns with the same test and the same fallback. The two must stay in step, because
// data() uses the column number as the index into a row's values.
QStringList fieldsOf(const TADOIBQuery* list)
{
    QStringList fields;
    for (const TADOIBStringField* f : list->Fields())
        if (f->Visible)
            fields << f->FieldName;
    return fields.isEmpty() ? QStringList{kKey, kName} : fields;
}

// The rows the lookup has read; the statements are LookupQuery's.
class LookupModel final : public QAbstractTableModel
{
public:
    LookupModel(TADOIBQuery* list, QObject* parent)
        : QAbstractTableModel(parent), m_query(list, fieldsOf(list))
    {
        for (const TADOIBStringField* f : list->Fields())
            if (f->Visible)
                m_columns.push_back(
                    {f->FieldName, f->DisplayLabel.isEmpty() ? f->FieldName : f->DisplayLabel});
        // Same fallback as in fieldsOf, so the two default columns match the two values read per
        // row.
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
        // value() gives an empty string when a row holds fewer values than there are columns; the
        // row index itself is not checked here.
        return m_rows[static_cast<size_t>(index.row())].values.value(index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < columnCount({}))
            return m_columns[static_cast<size_t>(section)].label;
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    // The view asks this when it nears the end of the loaded rows, and calls fetchMore on true. It
    // turns false once the query is exhausted or, after an error, stopped.
    bool canFetchMore(const QModelIndex& parent) const override
    {
        return !parent.isValid() && !m_query.exhausted();
    }
    void fetchMore(const QModelIndex& parent) override
    {
        // Without the stop, canFetchMore would stay true and the view would run the failing read,
        // and show its error, again and again.
        if (!parent.isValid() && !Dispatch::guard([this] { readPage(true); }))
            m_query.stop(); // a failing database stops the reading; the error was shown
    }
    void sort(int column, Qt::SortOrder order) override
    {
        // Also turns away the -1 that sortColumn gives when neither code nor name is among the
        // columns.
        if (column < 0 || column >= columnCount({}))
            return;
        const QString field = m_columns[static_cast<size_t>(column)].field;
        // The walk can follow only the code or the name, so any other column leaves both the order
        // and the loaded rows as they are.
        if (field.compare(kKey, Qt::CaseInsensitive) != 0 && field.compare(kName, Qt::CaseInsensitive) != 0)
            return;
        m_query.setOrder(field.compare(kName, Qt::CaseInsensitive) == 0, order == Qt::DescendingOrder);
        reload();
    }

    void setSearch(const QString& text)
    {
        m_query.setSearch(text);
        reload();
    }

    // The column the query is now ordered by, for the header's arrow; -1 when that field is not
    // shown.
    int sortColumn() const
    {
        for (size_t i = 0; i < m_columns.size(); ++i)
            if (m_columns[i].field.compare(m_query.byName() ? kName : kKey, Qt::CaseInsensitive) == 0)
                return static_cast<int>(i);
        return -1;
    }
    const std::vector<Row>& rows() const { return m_rows; }
    bool searchIndexMissing() const { return m_query.searchIndexMissing(); }
    // Tells whether reading on makes sense, not whether rows came: a page can come back empty
    // while the walk still has rows to filter, and the answer is then true. False means nothing
    // was added and the query is exhausted.
    bool fetchNext()
    {
        if (m_query.exhausted())
            return false;
        const size_t before = m_rows.size();
        readPage(true);
        return m_rows.size() > before || !m_query.exhausted();
    }

private:
    struct Column
    {
        QString field;
        QString label;
    };

    // Starts the list over after a change of search or order. The old rows and the query's
    // position are dropped together, since a page read from the old position would not follow on
    // from an empty list.
    void reload()
    {
        beginResetModel();
        m_rows.clear();
        m_rows.shrink_to_fit();
        m_query.restart();
        try {
            // No insert notices here: they may not be nested in the model reset, which already
            // tells the views to read everything anew.
            readPage(false);
        } catch (...) {
            // The reset has to be closed on failure too, or the views would stay in the middle of
            // it. Stopping the query keeps them from asking for more rows, and the rethrow lets
            // the caller's guard report the error.
            m_query.stop();
            endResetModel();
            throw;
        }
        endResetModel();
    }

    void readPage(bool notify)
    {
        std::vector<Row> found = m_query.readPage();
        // An empty page must return before the notice, whose last row would otherwise lie before
        // its first.
        if (found.empty())
            return;
        const int first = static_cast<int>(m_rows.size());
        // The notice names the first and last new row, both included: with 40 rows loaded and 20
        // found, it says 40 to 59.
        if (notify)
            beginInsertRows({}, first, first + static_cast<int>(found.size()) - 1);
        for (Row& r : found)
            m_rows.push_back(std::move(r));
        if (notify)
            endInsertRows();
    }

    LookupQuery m_query;
    std::vector<Column> m_columns;
    std::vector<Row> m_rows;
};

} // namespace

struct ProductLookupDialog::Impl
{
    TDataSource* source = nullptr;
    LookupModel* model = nullptr;
    QLineEdit* edit = nullptr;
    QTableView* view = nullptr;
    QTimer* more = nullptr;   // fills the first page of a sparse search between keystrokes
    QLabel* notice = nullptr; // that the database lacks the search words, once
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
    d->view->setColumnWidth(0,
                            d->view->fontMetrics().horizontalAdvance(QStringLiteral("00.00.000.00000")) + 16);
    // Set before the signal is connected, so that placing the arrow does not itself sort and read
    // a page.
    d->view->horizontalHeader()->setSortIndicator(d->model->sortColumn(), Qt::AscendingOrder);
    d->view->horizontalHeader()->setSortIndicatorShown(true);
    d->view->horizontalHeader()->setSectionsClickable(true);
    connect(d->view->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            [this](int column, Qt::SortOrder order) { Dispatch::guard([&] { sortBy(column, order); }); });

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* pick = buttons->addButton(QStringLiteral("&Selecionar"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("&Cancelar"), QDialogButtonBox::RejectRole);
    pick->setDefault(true);
    // Without a current row the button does nothing and the dialog stays open, so an accepted
    // dialog has a code to give. The double click and Enter follow the same rule.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (!currentCode().isEmpty())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(d->view, &QAbstractItemView::doubleClicked, this, [this] {
        if (!currentCode().isEmpty())
            accept();
    });
    // textEdited comes only from the user's own editing, not from text set by code.
    connect(d->edit, &QLineEdit::textEdited, this,
            [this](const QString& text) { Dispatch::guard([&] { search(text); }); });

    auto* top = new QHBoxLayout;
    top->addWidget(label);
    top->addWidget(d->edit, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(d->view, 1);
    d->notice = new QLabel(this);
    d->notice->setObjectName(QStringLiteral("lblAvisoIndice"));
    d->notice->setWordWrap(true);
    d->notice->hide();
    layout->addWidget(d->notice);
    layout->addWidget(buttons);

    // A zero interval fires once the event loop has handled what is waiting. Being single-shot,
    // the timer must be started again for each further read, so keystrokes get their turn in
    // between.
    d->more = new QTimer(this);
    d->more->setSingleShot(true);
    d->more->setInterval(0);
    connect(d->more, &QTimer::timeout, this, [this] {
        // Reads on until a page's worth of rows is there, a read fails, or the query has no more.
        if (d->model->rowCount({}) < kPage && Dispatch::guard([this] { fetchMore(); }) &&
            d->model->canFetchMore({}))
            d->more->start();
        // A search whose first read found nothing had no row to stand on. The first row is chosen
        // as soon as there is one, but a row the user has already moved to is kept.
        if (!d->view->currentIndex().isValid() && d->model->rowCount({}) > 0)
            d->view->setCurrentIndex(d->model->index(0, 0));
    });

    d->edit->installEventFilter(this);
    d->view->installEventFilter(this);
    // The empty search loads the first page. It uses the model, the notice and the timer, so it
    // has to come after all three are made. It runs without a guard: a failing read leaves the
    // constructor as an exception.
    search(QString());
    d->edit->setFocus();
}

ProductLookupDialog::~ProductLookupDialog() = default;

void ProductLookupDialog::search(const QString& text)
{
    d->model->setSearch(text);
    // isHidden rather than isVisible: the first search runs before the dialog is on screen, when
    // isVisible is false for every child. Once shown, the notice stays.
    if (d->model->searchIndexMissing() && d->notice->isHidden()) {
        d->notice->setText(
            QStringLiteral("Aviso: este banco de dados não tem o índice de pesquisa de produtos; a "
                           "pesquisa por palavras funciona, porém mais devagar."));
        d->notice->show();
    }
    // The model reset has cleared the view's current row, so the first one is chosen again and
    // Enter can accept the best-placed match at once.
    if (d->model->rowCount({}) > 0)
        d->view->setCurrentIndex(d->model->index(0, 0));
    if (d->model->rowCount({}) < kPage && d->model->canFetchMore({}))
        d->more->start();
}

void ProductLookupDialog::sortBy(int column, Qt::SortOrder order)
{
    d->model->sort(column, order);
    // The first row becomes current even when the column cannot be sorted by and the rows stayed
    // the same.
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

QString ProductLookupDialog::notice() const
{
    return d->notice->isHidden() ? QString() : d->notice->text();
}

QLineEdit* ProductLookupDialog::searchBox() const
{
    return d->edit;
}

QTableView* ProductLookupDialog::grid() const
{
    return d->view;
}

// Watches both the search box and the grid, so the list can be worked without leaving the search
// box.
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
        // Enter is swallowed even without a current row, so it does not also reach the default
        // button.
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (watched == d->edit) {
            // The view gets a copy of the key while the focus stays in the search box. The copy
            // passes through this filter as well, but watched is then the view, so it is not sent
            // a second time.
            QKeyEvent copy(key->type(), key->key(), key->modifiers());
            QCoreApplication::sendEvent(d->view, &copy);
            return true;
        }
        break;
    default:
        break;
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
    // The code comes from rows read earlier, so the product may be gone by now; the user is told,
    // instead of the caller getting true with the dataset on another row.
    if (!source->DataSet->Locate(kKey, code))
        throw EUserError(QStringLiteral("O produto escolhido não está mais cadastrado."));
    return true;
}

} // namespace ProductLookup
