#include "ListPicker.h"
#include "core/SearchText.h"
#include "Dialogs.h"
#include "core/Errors.h"
#include "core/ListFormat.h"
#include "data/TADOIBQuery.h"
#include "data/TDataSource.h"

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <QVBoxLayout>
#include <vector>

namespace {

struct Row
{
    QString code;
    QStringList values;
    QString searchText; // folded values, one separator between them so no word spans two columns
    bool checked = false;
};

class PickModel final : public QAbstractTableModel
{
public:
    QStringList headers;
    std::vector<Row> rows;

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(headers.size());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < headers.size())
            return headers[section];
        return {};
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const Row& row = rows[static_cast<size_t>(index.row())];
        if (role == Qt::DisplayRole)
            return row.values.value(index.column());
        if (role == Qt::CheckStateRole && index.column() == 0)
            return row.checked ? Qt::Checked : Qt::Unchecked;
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
    void setChecked(int row, bool checked)
    {
        Row& r = rows[static_cast<size_t>(row)];
        if (r.checked == checked)
            return;
        r.checked = checked;
        const QModelIndex i = index(row, 0);
        emit dataChanged(i, i, {Qt::CheckStateRole});
    }
    void setAllChecked(const std::vector<int>& which, bool checked)
    {
        if (which.empty())
            return;
        for (int row : which)
            rows[static_cast<size_t>(row)].checked = checked;
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
    }
};

class WordFilter final : public QSortFilterProxyModel
{
public:
    void setSearch(const QString& text)
    {
        m_words = SearchText::fold(text).split(u' ', Qt::SkipEmptyParts);
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex&) const override
    {
        const auto* model = static_cast<const PickModel*>(sourceModel());
        const QString& text = model->rows[static_cast<size_t>(sourceRow)].searchText;
        for (const QString& word : m_words)
            if (!text.contains(word))
                return false;
        return true;
    }

private:
    QStringList m_words;
};

void load(PickModel& model, TADOIBQuery* query, const QString& keyField)
{
    std::vector<TADOIBStringField*> shown;
    for (TADOIBStringField* f : query->Fields())
        if (f->Visible) {
            shown.push_back(f);
            model.headers << (f->DisplayLabel.isEmpty() ? f->FieldName : f->DisplayLabel);
        }
    query->First();
    if (!query->Eof() && !query->currentRecord().contains(keyField))
        throw EUserError(
            QStringLiteral("A consulta da pesquisa não tem o campo chave \"%1\".").arg(keyField));
    const bool noFields = shown.empty();
    if (noFields) // a query without declared fields: its own columns
        for (int i = 0; i < query->currentRecord().count(); ++i)
            model.headers << query->currentRecord().fieldName(i);
    for (; !query->Eof(); query->Next()) {
        const QSqlRecord record = query->currentRecord();
        Row row;
        row.code = record.value(keyField).toString();
        if (noFields)
            for (int i = 0; i < record.count(); ++i)
                row.values << record.value(i).toString();
        else
            for (const TADOIBStringField* f : shown)
                row.values << f->AsString();
        row.searchText = SearchText::fold(row.values.join(QChar(0x1f)));
        model.rows.push_back(std::move(row));
    }
}

} // namespace

struct ListPickerDialog::Impl
{
    PickModel model;
    WordFilter filter;
    QLineEdit* search = nullptr;
    QTreeView* view = nullptr;
    QLabel* count = nullptr;

    std::vector<int> shownRows() const
    {
        std::vector<int> rows;
        rows.reserve(static_cast<size_t>(filter.rowCount()));
        for (int i = 0; i < filter.rowCount(); ++i)
            rows.push_back(filter.mapToSource(filter.index(i, 0)).row());
        return rows;
    }
    int selected() const
    {
        int n = 0;
        for (const Row& r : model.rows)
            n += r.checked ? 1 : 0;
        return n;
    }
    void refreshCount()
    {
        count->setText(QStringLiteral("%1 de %2 selecionados").arg(selected()).arg(model.rows.size()));
    }
    void toggleCurrent()
    {
        const QModelIndex current = view->currentIndex();
        if (!current.isValid())
            return;
        const int row = filter.mapToSource(current).row();
        model.setChecked(row, !model.rows[static_cast<size_t>(row)].checked);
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
    load(d->model, source->DataSet, keyField);
    const bool allCodes = ListFormat::isAll(list);
    const QStringList incoming = ListFormat::decode(list);
    const QSet<QString> picked(incoming.begin(), incoming.end());
    for (Row& row : d->model.rows)
        row.checked = allCodes || picked.contains(row.code);
    d->filter.setSourceModel(&d->model);

    d->search = new QLineEdit(this);
    d->search->setObjectName(QStringLiteral("edtPesquisa"));
    d->search->setPlaceholderText(QStringLiteral("Pesquisar por código ou nome"));
    d->search->setClearButtonEnabled(true);
    d->search->installEventFilter(this);

    d->view = new QTreeView(this);
    d->view->setObjectName(QStringLiteral("lstRegistros"));
    d->view->setRootIsDecorated(false);
    d->view->setUniformRowHeights(true); // keeps 10,000 rows cheap to lay out
    d->view->setAllColumnsShowFocus(true);
    d->view->setSelectionMode(QAbstractItemView::SingleSelection);
    d->view->setModel(&d->filter);
    d->view->header()->setStretchLastSection(true);
    d->view->header()->setResizeContentsPrecision(200); // sizes from a sample, not from every row
    d->view->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    d->view->installEventFilter(this);
    if (d->filter.rowCount() > 0)
        d->view->setCurrentIndex(d->filter.index(0, 0));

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
    layout->addWidget(d->view);
    layout->addLayout(marks);
    layout->addWidget(buttons);
    resize(480, 420);

    connect(d->search, &QLineEdit::textChanged, this, [this](const QString& text) {
        d->filter.setSearch(text);
        if (!d->view->currentIndex().isValid() && d->filter.rowCount() > 0)
            d->view->setCurrentIndex(d->filter.index(0, 0));
    });
    connect(all, &QPushButton::clicked, this, [this] { d->model.setAllChecked(d->shownRows(), true); });
    connect(none, &QPushButton::clicked, this, [this] { d->model.setAllChecked(d->shownRows(), false); });
    connect(&d->model, &QAbstractItemModel::dataChanged, this, [this] { d->refreshCount(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    d->refreshCount();
    d->search->setFocus();
}

ListPickerDialog::~ListPickerDialog() = default;

QString ListPickerDialog::list() const
{
    QStringList codes;
    for (const Row& r : d->model.rows)
        if (r.checked)
            codes << r.code;
    return ListFormat::encode(codes);
}

int ListPickerDialog::rowCount() const
{
    return static_cast<int>(d->model.rows.size());
}

int ListPickerDialog::shownRowCount() const
{
    return d->filter.rowCount();
}

int ListPickerDialog::selectedCount() const
{
    return d->selected();
}

bool ListPickerDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (watched == d->search) {
        // The arrows leave the search for the list, so that one can type, go down and pick.
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up || key->key() == Qt::Key_PageDown ||
            key->key() == Qt::Key_PageUp) {
            d->view->setFocus();
            if (!d->view->currentIndex().isValid() && d->filter.rowCount() > 0)
                d->view->setCurrentIndex(d->filter.index(0, 0));
            else if (key->key() != Qt::Key_Down) {
                QKeyEvent copy(key->type(), key->key(), key->modifiers());
                QCoreApplication::sendEvent(d->view, &copy);
            }
            return true; // Down lands on the current row
        }
    } else if (watched == d->view) {
        if (key->key() == Qt::Key_Space) {
            d->toggleCurrent();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            accept();
            return true;
        }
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
