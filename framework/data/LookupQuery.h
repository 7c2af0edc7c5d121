#pragma once
#include "FrameworkExport.h"
#include "data/SqlDialect.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>
#include <vector>

class QSqlQuery;
class QSqlRecord;
class TADOIBQuery;

// The statements behind the product lookup (ui/dialogs/ProductLookup.h tells how a search reads):
// a code prefix or words of the name over the rows of a list query, in code or name order, read a
// page at a time by a keyed walk in SQL. It holds only where the walk stands; the dialog's model
// holds the rows.
class FRAMEWORK_EXPORT LookupQuery
{
public:
    static constexpr int kPage = 100; // rows a read adds

    struct Row
    {
        QStringList values; // one per field asked for
        QString key;
        QVariant name;
    };

    // fields: the list fields each row carries, in column order.
    LookupQuery(TADOIBQuery* list, const QStringList& fields);

    static QString keyField();
    static QString nameField();

    // A new search or order; restart() then reads from the first row.
    void setSearch(const QString& text);
    void setOrder(bool byName, bool descending);
    bool byName() const { return m_byName; }
    void restart();

    // The next rows, at most about a page; a read that finds the end sets exhausted().
    std::vector<Row> readPage();
    bool exhausted() const { return m_exhausted; }
    // True once a word search ran without the database's search words (the slow path).
    bool searchIndexMissing() const { return m_indexed.has_value() && !*m_indexed && !m_words.isEmpty(); }
    // The statement of the next page (a word search: from the word index), and its parameters.
    QString pageStatement(QVariantMap& binds) const;
    // Stops the walk (after a failed read).
    void stop() { m_exhausted = true; }

private:
    QString filter(QVariantMap& binds) const;
    QString wordTerms(QVariantMap& binds, const QString& alias) const;
    QString keyset(QVariantMap& binds, int step = -1) const;
    bool stepsByName() const;
    QString orderBy(const QString& alias = QStringLiteral("L.")) const;
    bool patternOrder() const;
    bool accepts(const Row& row) const;
    Row rowOf(const QSqlRecord& record) const;
    void readWordPage(std::vector<Row>& found);
    void readIndexedPage(std::vector<Row>& found);
    int takeRows(QSqlQuery& query, std::vector<Row>& found);
    bool indexed();
    QString wordRange(QVariantMap& binds, const QString& alias, int i) const;
    QString indexedStatement(QVariantMap& binds, int window) const;

    TADOIBQuery* m_list;
    QStringList m_fields;
    SqlDialect m_engine;
    QString m_code;
    QStringList m_words;
    bool m_byName = false;
    bool m_desc = false;
    bool m_exhausted = false;
    bool m_hasLast = false;
    QString m_lastKey;
    QVariant m_lastName;
    int m_step = 0; // stepsByName: 0 the rest of the last name, 1 the names after it, 2 the names left null
    std::optional<bool> m_indexed; // whether the database has the search words (asked once)
};
