#pragma once
#include "FrameworkExport.h"

#include <QDialog>
#include <QString>
#include <memory>

class QWidget;
class TDataSource;

namespace ListPicker {
// The multi-selection dialog behind PesquisaLista; false when cancelled (list unchanged).
FRAMEWORK_EXPORT bool exec(QWidget* parent, TDataSource* source, const QString& keyField,
                           const QString& caption, QString& list);
} // namespace ListPicker

// The picker dialog: one row per row of the source's query, with a box per row, its visible fields
// as columns (headed by their display labels), a search box that filters as one types (every word
// must appear in the code or the name, accents and letter case ignored), select all / none (of the
// rows shown). From the search box the arrows move the highlighted row and Ctrl+Space or Insert tick
// it (Space types a blank there; in the list it ticks too); Enter accepts, but on an empty pick it
// first says so and accepts at the next Enter; Escape cancels. A hint under the search box says so. The codes of
// the incoming list come pre-selected ("T" selects every row); the result holds the selected codes in
// row order, so codes no longer in the query drop out. A long list opens on its first rows; the rest
// are read a few milliseconds' worth per turn of the event loop (the search filters what is read as it
// comes in), and whatever needs every row (the result, the counts, marking all) reads the rest first.
class FRAMEWORK_EXPORT ListPickerDialog : public QDialog
{
    Q_OBJECT
public:
    ListPickerDialog(TDataSource* source, const QString& keyField, const QString& caption,
                     const QString& list, QWidget* parent = nullptr);
    ~ListPickerDialog() override;

    // The selected codes in the list format (ListFormat.h).
    QString list() const;
    int rowCount() const;
    int shownRowCount() const;
    int selectedCount() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void confirmByKey();
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Multi-selection over the rows of a data source's query. The title is "caption|notice": the
// caption heads the picker, the notice is shown instead when the query has no rows. The list string
// comes in pre-selecting its codes and goes out holding the picked ones (see ListFormat.h); cancel
// leaves it as it was. The Boolean is reserved and ignored.
FRAMEWORK_EXPORT void PesquisaLista(TDataSource* source, const QString& keyField, const QString& title,
                                    bool reserved, QString& list);
