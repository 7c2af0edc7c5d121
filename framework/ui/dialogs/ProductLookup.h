#pragma once
#include "FrameworkExport.h"

#include <QDialog>
#include <memory>

class QLineEdit;
class QTableView;
class TDataSource;

// The single-pick lookup over a product list (the query of a data source, which stays closed).
//
// The list is never held in memory: it is read in pages of a keyed ("keyset") walk in SQL over the
// list's text wrapped as a derived table, in the order of the column whose header was clicked (code
// or name, each backed by an index). Typing filters as it goes:
// - a text without letters is a code prefix, laid into the code picture when typed without its
//   separators ("0102" finds "01.02..."); the database answers it from the code index;
// - any other text is a set of words that must each begin a word of the name, in any order,
//   ignoring case and accents. SQL cannot fold accents the same way on every backend, so each word
//   becomes a LIKE pre-filter in which every letter that may carry an accent (a c e i n o u y) and
//   every non-ASCII letter is a one-character wildcard: no name that matches is lost, provided names
//   are stored precomposed (Latin-1). The list is walked in windows of a fixed number of rows in the
//   current order, each filtered by that pre-filter in SQL; the rows it lets through are checked
//   exactly in the application, on the folded name. One fetch goes through a bounded number of
//   windows, so that a keystroke never waits for a scan of the whole table; the rest comes as the
//   user scrolls (or the view asks for more).
class FRAMEWORK_EXPORT ProductLookupDialog : public QDialog
{
    Q_OBJECT
public:
    ProductLookupDialog(QWidget* parent, TDataSource* source, const QString& title);
    ~ProductLookupDialog() override;

    // What typing in the search box does.
    void search(const QString& text);
    // Sorts by a column (0 code, 1 name), as a click on its header does.
    void sortBy(int column, Qt::SortOrder order);
    // Rows read so far, and the code of one of them.
    int rowsLoaded() const;
    QString codeAt(int row) const;
    // Reads the next page, as scrolling to the end does; false when there is no more.
    bool fetchMore();
    // The code of the row the user stands on; empty for none.
    QString currentCode() const;

    // The notice that the database lacks the product search index (hidden while it has it).
    QString notice() const;
    QLineEdit* searchBox() const;
    QTableView* grid() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

namespace ProductLookup {
// Runs the dialog; true when a row was picked, the data source's dataset then standing on it.
FRAMEWORK_EXPORT bool exec(QWidget* parent, TDataSource* source, const QString& title);
} // namespace ProductLookup
