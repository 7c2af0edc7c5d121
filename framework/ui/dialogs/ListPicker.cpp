#include "ListPicker.h"
#include "core/Errors.h"
#include "core/ListFormat.h"
#include "core/SearchText.h"
#include "data/ProductData.h"
#include "data/SqlFetch.h"
#include "data/TADOIBQuery.h"
#include "data/TDataSource.h"
#include "ui/dialogs/Dialogs.h"

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSqlRecord>
#include <QTimer>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>
#include <vector>

namespace {

// What each key does, shown under the search box.
const QString kHint = QStringLiteral("Seta para cima/para baixo: destaca a linha · Ctrl+Espaço ou Insert: marca ou "
                                     "desmarca a linha destacada · Enter: confirma · Esc: cancela");
const QString kNothingPicked = QStringLiteral("Nenhuma linha marcada. Ctrl+Espaço marca a linha destacada; tecle "
                                              "Enter de novo para confirmar sem nenhuma.");

// The rows in compact arrays (no item object per row) and the rows shown as a vector of their
// numbers, in row order: a filter narrows that vector instead of rebuilding a proxy's mapping.
class PickModel final : public QAbstractTableModel
{
public:
    QStringList headers;
    std::vector<QString> codes;
    std::vector<QString> cells;      // row-major, one per column
    std::vector<QString> searchText; // folded values, one separator between them so no word spans two columns
    std::vector<char> checked;
    std::vector<int> shown;
    int checkedCount = 0;

    int rows() const { return static_cast<int>(codes.size()); }
    int columns() const { return static_cast<int>(headers.size()); }
    int rowOf(const QModelIndex& index) const { return shown[static_cast<size_t>(index.row())]; }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(shown.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : columns();
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < headers.size())
            return headers[section];
        return {};
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto row = static_cast<size_t>(rowOf(index));
        if (role == Qt::DisplayRole)
            return cells[row * static_cast<size_t>(columns()) + static_cast<size_t>(index.column())];
        if (role == Qt::CheckStateRole && index.column() == 0)
            return checked[row] ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (index.column() == 0)
            f |= Qt::ItemIsUserCheckable;
        return f;
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role != Qt::CheckStateRole || index.column() != 0)
            return false;
        setChecked(index.row(), value.toInt() == Qt::Checked);
        return true;
    }
    void mark(int row, bool on)
    {
        char& c = checked[static_cast<size_t>(row)];
        checkedCount += (on ? 1 : 0) - (c ? 1 : 0);
        c = on ? 1 : 0;
    }
    // shownRow: a row of the model as shown.
    void setChecked(int shownRow, bool on)
    {
        const int row = shown[static_cast<size_t>(shownRow)];
        if ((checked[static_cast<size_t>(row)] != 0) == on)
            return;
        mark(row, on);
        const QModelIndex i = index(shownRow, 0);
        emit dataChanged(i, i, {Qt::CheckStateRole});
    }
    void setShownChecked(bool on)
    {
        if (shown.empty())
            return;
        for (int row : shown)
            mark(row, on);
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
    }

    // Every word must appear in the row's text. A search whose every old word lies inside one of its
    // words (the text grew) can only drop rows: it looks at the rows shown, not at all of them.
    void setSearch(const QString& text)
    {
        QStringList words = SearchText::fold(text).split(u' ', Qt::SkipEmptyParts);
        bool narrows = true;
        for (const QString& old : m_words) {
            bool inside = false;
            for (const QString& w : words)
                inside = inside || w.contains(old);
            narrows = narrows && inside;
        }
        if (words == m_words)
            return;
        std::vector<int> next;
        const auto keep = [&](int row) { return matches(row, words); };
        if (narrows) {
            next.reserve(shown.size());
            for (int row : shown)
                if (keep(row))
                    next.push_back(row);
        } else {
            next.reserve(codes.size());
            for (int row = 0; row < rows(); ++row)
                if (keep(row))
                    next.push_back(row);
        }
        m_words = std::move(words);
        beginResetModel();
        shown = std::move(next);
        endResetModel();
    }

    // Rows from `from` on were just read: the ones the search keeps are shown at the end.
    void appended(int from)
    {
        std::vector<int> more;
        for (int row = from; row < rows(); ++row)
            if (matches(row, m_words))
                more.push_back(row);
        if (more.empty())
            return;
        const int at = static_cast<int>(shown.size());
        beginInsertRows({}, at, at + static_cast<int>(more.size()) - 1);
        shown.insert(shown.end(), more.begin(), more.end());
        endInsertRows();
    }

private:
    bool matches(int row, const QStringList& words) const
    {
        const QString& s = searchText[static_cast<size_t>(row)];
        for (const QString& w : words)
            if (!s.contains(w))
                return false;
        return true;
    }

    QStringList m_words;
};

// The rows of the query, read by a forward-only statement of its own text (by column number, not
// a record per row): the first rows at once, the rest a few milliseconds' worth per turn of the event
// loop, so that the picker opens at once on a long list and a key typed meanwhile waits for one short
// turn, not for the list; whatever needs every row reads the rest first.
class Loader
{
public:
    static constexpr int kFirst = 500;            // rows read before the picker shows
    static constexpr qint64 kTurnNs = 6'000'000;  // reading time per turn of the event loop

    Loader(PickModel& model, TADOIBQuery* query, const QString& keyField, const QString& list)
        : m_model(model), m_query(query), m_all(ListFormat::isAll(list))
    {
        const QStringList incoming = ListFormat::decode(list);
        m_picked = QSet<QString>(incoming.begin(), incoming.end());
        std::vector<const TADOIBStringField*> shownFields;
        for (const TADOIBStringField* f : query->Fields())
            if (f->Visible) {
                shownFields.push_back(f);
                model.headers << (f->DisplayLabel.isEmpty() ? f->FieldName : f->DisplayLabel);
            }
        m_read = ListSql::run(query, query->chosenText(), {});
        const QSqlRecord record = m_read->record();
        m_key = record.indexOf(keyField);
        m_keyField = keyField;
        if (shownFields.empty()) { // a query without declared fields: its own columns
            for (int i = 0; i < record.count(); ++i) {
                model.headers << record.fieldName(i);
                m_columns.push_back(i);
            }
        } else {
            for (const TADOIBStringField* f : shownFields)
                m_columns.push_back(record.indexOf(f->FieldName));
        }
        read(kFirst);
    }

    bool done() const { return !m_read.statement; }

    // Reads up to n more rows, or what budgetNs allows; the model shows the ones its search keeps.
    void read(int n, qint64 budgetNs = std::numeric_limits<qint64>::max())
    {
        if (done())
            return;
        const int from = m_model.rows();
        QString joined;
        QElapsedTimer spent;
        spent.start();
        try {
            for (int i = 0; i < n; ++i) {
                if ((i & 63) == 63 && spent.nsecsElapsed() > budgetNs)
                    break;
                if (!SqlFetch::next(*m_read, m_query->description(), m_query->connectionName())) {
                    m_read = {}; // the statement and its transaction end with the rows
                    break;
                }
                if (m_key < 0)
                    throw EUserError(
                        QStringLiteral("A consulta da pesquisa não tem o campo chave \"%1\".").arg(m_keyField));
                QString code = m_read->value(m_key).toString();
                const bool on = m_all || m_picked.contains(code);
                m_model.codes.push_back(std::move(code));
                joined.clear();
                for (size_t c = 0; c < m_columns.size(); ++c) {
                    QString value = m_columns[c] < 0 ? QString() : m_read->value(m_columns[c]).toString();
                    if (c > 0)
                        joined += QChar(0x1f);
                    joined += value;
                    m_model.cells.push_back(std::move(value));
                }
                m_model.searchText.push_back(SearchText::fold(joined));
                m_model.checked.push_back(0);
                m_model.mark(m_model.rows() - 1, on);
            }
        } catch (...) {
            m_read = {};
            throw;
        }
        m_model.appended(from);
    }

    void readAll() { read(std::numeric_limits<int>::max()); }

private:
    PickModel& m_model;
    TADOIBQuery* m_query;
    bool m_all;
    QSet<QString> m_picked;
    ListSql::ReadQuery m_read;
    int m_key = -1;
    QString m_keyField;
    std::vector<int> m_columns;
};

} // namespace

struct ListPickerDialog::Impl
{
    PickModel model;
    std::unique_ptr<Loader> loader;
    QTimer more; // reads the next chunk of rows
    QLineEdit* search = nullptr;
    QTableView* view = nullptr;
    QLabel* count = nullptr;
    QLabel* hint = nullptr;
    bool emptyTold = false; // Enter on an empty pick said so once; the next Enter confirms it

    // Every row read, for what needs them all (the result, marking every row shown).
    void readAll()
    {
        if (loader->done())
            return;
        more.stop();
        loader->readAll();
        refreshCount();
    }
    void refreshCount()
    {
        count->setText(QStringLiteral("%1 de %2 selecionados").arg(model.checkedCount).arg(model.rows()));
    }
    void toggleCurrent()
    {
        const QModelIndex current = view->currentIndex();
        if (!current.isValid())
            return;
        model.setChecked(current.row(), !model.checked[static_cast<size_t>(model.rowOf(current))]);
    }
    // The arrows move the highlighted row while the focus stays in the search box.
    void moveCurrent(const QKeyEvent* key)
    {
        if (!view->currentIndex().isValid()) {
            if (model.rowCount() > 0)
                view->setCurrentIndex(model.index(0, 0));
            return;
        }
        QKeyEvent copy(key->type(), key->key(), key->modifiers());
        QCoreApplication::sendEvent(view, &copy);
    }
    // The current row stays current while it is shown; else the first row shown is.
    void setSearch(const QString& text)
    {
        const QModelIndex current = view->currentIndex();
        const int row = current.isValid() ? model.rowOf(current) : -1;
        model.setSearch(text);
        const auto at = std::lower_bound(model.shown.begin(), model.shown.end(), row);
        if (row >= 0 && at != model.shown.end() && *at == row)
            view->setCurrentIndex(model.index(static_cast<int>(at - model.shown.begin()), 0));
        else if (!view->currentIndex().isValid() && !model.shown.empty())
            view->setCurrentIndex(model.index(0, 0));
    }
};

ListPickerDialog::ListPickerDialog(TDataSource* source, const QString& keyField, const QString& caption,
                                   const QString& list, QWidget* parent)
    : QDialog(parent), d(std::make_unique<Impl>())
{
    if (!source || !source->DataSet)
        throw std::invalid_argument("ListPickerDialog: a data source with a dataset is needed");
    setObjectName(QStringLiteral("dlgPesquisaLista"));
    setWindowTitle(caption);
    d->loader = std::make_unique<Loader>(d->model, source->DataSet, keyField, list);

    d->search = new QLineEdit(this);
    d->search->setObjectName(QStringLiteral("edtPesquisa"));
    d->search->setPlaceholderText(QStringLiteral("Pesquisar por código ou nome"));
    d->search->setClearButtonEnabled(true);
    d->search->installEventFilter(this);

    // A table of rows of one height: a filter that shows 100 000 rows costs it nothing per row (a tree
    // lays every row out again).
    d->view = new QTableView(this);
    d->view->setObjectName(QStringLiteral("lstRegistros"));
    d->view->setShowGrid(false);
    d->view->setWordWrap(false);
    d->view->setTabKeyNavigation(false);
    d->view->setSelectionBehavior(QAbstractItemView::SelectRows);
    d->view->setSelectionMode(QAbstractItemView::SingleSelection);
    d->view->verticalHeader()->hide();
    d->view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    d->view->verticalHeader()->setDefaultSectionSize(d->view->fontMetrics().height() + 6);
    d->view->setModel(&d->model);
    d->view->horizontalHeader()->setHighlightSections(false);
    d->view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    d->view->horizontalHeader()->setStretchLastSection(true);
    d->view->horizontalHeader()->setResizeContentsPrecision(200); // sizes from a sample, not from every row
    d->view->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    d->view->installEventFilter(this);
    if (d->model.rowCount() > 0)
        d->view->setCurrentIndex(d->model.index(0, 0));
    d->hint = new QLabel(kHint, this);
    d->hint->setObjectName(QStringLiteral("lblDica"));
    d->hint->setWordWrap(true);

    auto* all = new QPushButton(QStringLiteral("&Marcar todos"), this);
    all->setObjectName(QStringLiteral("btnMarcarTodos"));
    auto* none = new QPushButton(QStringLiteral("&Desmarcar todos"), this);
    none->setObjectName(QStringLiteral("btnDesmarcarTodos"));
    for (QPushButton* b : {all, none})
        b->setAutoDefault(false);
    d->count = new QLabel(this);
    d->count->setObjectName(QStringLiteral("lblContagem"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Confirmar"));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    buttons->button(QDialogButtonBox::Cancel)->setAutoDefault(false);

    auto* marks = new QHBoxLayout;
    marks->addWidget(all);
    marks->addWidget(none);
    marks->addStretch();
    marks->addWidget(d->count);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(d->search);
    layout->addWidget(d->hint);
    layout->addWidget(d->view);
    layout->addLayout(marks);
    layout->addWidget(buttons);
    resize(480, 420);

    connect(d->search, &QLineEdit::textChanged, this, [this](const QString& text) { d->setSearch(text); });
    connect(all, &QPushButton::clicked, this, [this] {
        d->readAll();
        d->model.setShownChecked(true);
    });
    connect(none, &QPushButton::clicked, this, [this] {
        d->readAll();
        d->model.setShownChecked(false);
    });
    d->more.setInterval(1); // not 0: a pending zero timer would keep processEvents() reading
    connect(&d->more, &QTimer::timeout, this, [this] {
        try {
            d->loader->read(std::numeric_limits<int>::max(), Loader::kTurnNs);
        } catch (const EUserError& e) {
            d->more.stop();
            Dialogs::service().showError(e.sentence(), e.detail());
            reject();
            return;
        }
        d->refreshCount();
        if (d->loader->done())
            d->more.stop();
    });
    if (!d->loader->done())
        d->more.start();
    connect(&d->model, &QAbstractItemModel::dataChanged, this, [this] {
        d->refreshCount();
        d->emptyTold = false;
        d->hint->setText(kHint);
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    d->refreshCount();
    d->search->setFocus();
}

ListPickerDialog::~ListPickerDialog() = default;

QString ListPickerDialog::list() const
{
    d->readAll();
    QStringList codes;
    for (int row = 0; row < d->model.rows(); ++row)
        if (d->model.checked[static_cast<size_t>(row)])
            codes << d->model.codes[static_cast<size_t>(row)];
    return ListFormat::encode(codes);
}

int ListPickerDialog::rowCount() const
{
    d->readAll();
    return d->model.rows();
}

int ListPickerDialog::shownRowCount() const
{
    d->readAll();
    return d->model.rowCount();
}

int ListPickerDialog::selectedCount() const
{
    d->readAll();
    return d->model.checkedCount;
}

// Enter confirms; on an empty pick it first says so, and the next Enter confirms nothing picked.
void ListPickerDialog::confirmByKey()
{
    d->readAll();
    if (d->model.checkedCount == 0 && !d->emptyTold) {
        d->emptyTold = true;
        d->hint->setText(kNothingPicked);
        return;
    }
    accept();
}

bool ListPickerDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || (watched != d->search && watched != d->view))
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool ctrlSpace = key->key() == Qt::Key_Space && key->modifiers() == Qt::ControlModifier;
    // Space in the search box is a blank (names have them); it ticks only in the list.
    const bool tick = ctrlSpace || (key->key() == Qt::Key_Insert && key->modifiers() == Qt::NoModifier) ||
                      (watched == d->view && key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier);
    if (tick) {
        d->toggleCurrent();
        return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        confirmByKey();
        return true;
    }
    if (watched == d->search && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up ||
                                 key->key() == Qt::Key_PageDown || key->key() == Qt::Key_PageUp)) {
        d->moveCurrent(key);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

namespace ListPicker {
bool exec(QWidget* parent, TDataSource* source, const QString& keyField, const QString& caption,
          QString& list)
{
    ListPickerDialog dialog(source, keyField, caption, list, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    list = dialog.list();
    return true;
}
} // namespace ListPicker

void PesquisaLista(TDataSource* source, const QString& keyField, const QString& title, bool, QString& list)
{
    if (!source || !source->DataSet)
        throw std::invalid_argument("PesquisaLista: a data source with a dataset is needed");
    const qsizetype bar = title.indexOf(u'|');
    const QString caption = bar < 0 ? title : title.left(bar);
    const QString notice = bar < 0 ? QString() : title.mid(bar + 1);
    TADOIBQuery* query = source->DataSet;
    query->First();
    if (query->Eof()) {
        Dialogs::service().showInfo(notice.isEmpty() ? QStringLiteral("Não há registros para selecionar.")
                                                     : notice);
        return;
    }
    Dialogs::service().pickList(source, keyField, caption, list);
}
