#pragma once
#include "FrameworkExport.h"
#include "ui/reports/RuleCheck.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

class QLabel;
class TADOIBQuery;
class TButtonFlat;
class TDataSource;
class TMessages;
class TRadioButton;

// One row of a filter window's list filters (the regions, the buyers): its "Todas"/"Lista" pair, its
// search button, the label that shows the picked codes, the statement the picker lists, the report
// parameter that receives the list and its messages. The list string is the window's own: "T" for
// all, the picker's codes, or empty while "Lista" has nothing picked (ListFormat.h).
class FRAMEWORK_EXPORT ListFilter
{
public:
    struct Row
    {
        const char* key;  // its part of a variant
        const char* what; // names that part when it cannot be loaded
        TRadioButton* all;
        TRadioButton* lista;
        TButtonFlat* search;
        QLabel* picked;
        TADOIBQuery* query;
        TDataSource* source;
        const char* keyField;
        const char* nameField;
        const char* parameter; // the report reads the list under this name and its numbered copies
        int copies;            // numbered 1 to copies
        const char* titleKey;  // catalogue keys: the picker's caption, its notice for an empty list,
        const char* emptyKey;  // the rule's message when "Lista" has nothing picked
        const char* requiredKey;
    };

    ListFilter(const Row& row, QString& list, const TMessages* catalogue, std::function<void()> changed);

    const Row& row() const { return m_row; }
    const QString& list() const { return *m_list; }

    // The handlers of the row's controls.
    void chooseAll();
    void chooseList();
    void pick();
    // F9 on "Lista" picks, as the search button does; nothing while "Lista" is not chosen.
    void keyDown(int key);

    // The rule: "Lista" chosen with nothing picked, when the flag asks for a complete filter.
    RuleCheck check(bool obrigatorio) const;
    // The names the report may read the list under.
    QStringList parameterNames() const;

    // The row's part of a variant, and back; loading throws EUserError naming the codes that are gone
    // (the others are kept).
    QJsonObject state() const;
    void apply(const QJsonObject& state);

private:
    void show();
    QMap<QString, QString> namesOf() const;

    Row m_row;
    QString* m_list;
    const TMessages* m_catalogue;
    std::function<void()> m_changed;
    QMap<QString, QString> m_names;
};
