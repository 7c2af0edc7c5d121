#include "LookupQuery.h"
#include "ProductData.h"
#include "SqlFetch.h"
#include "Statement.h"
#include "TADOIBQuery.h"
#include "core/Lumeris.h"
#include "core/SearchText.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

namespace {

const QString kKey = QStringLiteral("CDARVPROD");
const QString kName = QStringLiteral("NMPRODUTO");
constexpr int kPage = LookupQuery::kPage;
constexpr int kChunk = 250;        // rows one statement reads
constexpr int kBudget = 5000;      // rows a fetch reads at most, so that no keystroke waits for a full scan
constexpr int kWindow = 20000;     // rows of the list a word search filters in SQL per statement
constexpr int kScanBudget = 40000; // rows of the list one word-search fetch goes through at most
constexpr int kMaxWindow = 32000;  // codes of the word index one statement of a word search reads at most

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
    if (!bare || picture.isEmpty())
        return text;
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
    static const QString accentable = QStringLiteral("aceinouy");
    QString pattern = QStringLiteral("%");
    for (const QChar c : word)
        pattern +=
            (c.unicode() > 0x7f || accentable.contains(c)) ? QStringLiteral("_") : likeEscaped(c.toUpper());
    return pattern + u'%';
}

} // namespace

LookupQuery::LookupQuery(TADOIBQuery* list, const QStringList& fields)
    : m_list(list), m_fields(fields), m_engine(SqlDialects::ofConnection(list->connectionName()))
{
}

QString LookupQuery::keyField()
{
    return kKey;
}

QString LookupQuery::nameField()
{
    return kName;
}

void LookupQuery::setSearch(const QString& text)
{
    m_code.clear();
    m_words.clear();
    bool letters = false;
    for (const QChar c : text)
        letters = letters || c.isLetter();
    if (letters)
        m_words = wordsOf(SearchText::fold(text));
    else
        m_code = codePrefix(text);
}

void LookupQuery::setOrder(bool byName, bool descending)
{
    m_byName = byName;
    m_desc = descending;
}

void LookupQuery::restart()
{
    m_exhausted = false;
    m_hasLast = false;
    m_step = 0;
}

QString LookupQuery::filter(QVariantMap& binds) const
{
    QStringList terms;
    const QString key = QStringLiteral("L.") + kKey, name = QStringLiteral("L.") + kName;
    if (!m_code.isEmpty()) {
        if (m_engine == SqlDialect::SQLite) {
            // Byte order: the codes of a prefix lie in one range of the code index.
            terms << key + QStringLiteral(" >= :SUP_DE");
            binds[QStringLiteral("SUP_DE")] = m_code;
            const QChar last = m_code.back();
            if (last.unicode() < 0x7f) {
                terms << key + QStringLiteral(" < :SUP_ATE");
                binds[QStringLiteral("SUP_ATE")] = m_code.chopped(1) + QChar(last.unicode() + 1);
            }
        } else if (m_engine == SqlDialect::Firebird) {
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
    if (m_hasLast)
        terms << keyset(binds, stepsByName() ? m_step : -1);
    return terms.join(QStringLiteral(" AND "));
}

QString LookupQuery::wordTerms(QVariantMap& binds, const QString& alias) const
{
    QStringList terms;
    for (qsizetype i = 0; i < m_words.size(); ++i) {
        const QString param = QStringLiteral("SUP_P%1").arg(i);
        // SQLite's LIKE already ignores the case of ASCII letters, the only ones left in the pattern.
        const QString name = alias + kName;
        const QString column =
            m_engine == SqlDialect::SQLite ? name : QStringLiteral("UPPER(%1)").arg(name);
        terms << QStringLiteral("%1 LIKE :%2 ESCAPE '!'").arg(column, param);
        binds[param] = preFilter(m_words[i]);
    }
    return terms.join(QStringLiteral(" AND "));
}

// Firebird plans the OR of the name order's keyset as a bitmap over every later name; walked in steps
// (the rest of the last name, then the names after it), each statement reads an index range in order.
bool LookupQuery::stepsByName() const
{
    return m_engine == SqlDialect::Firebird && m_byName && m_words.isEmpty() && m_hasLast &&
           !m_lastName.isNull();
}

// The rows after the last one read, in the current order; a step of stepsByName, or all of them (-1).
QString LookupQuery::keyset(QVariantMap& binds, int step) const
{
    const QString key = QStringLiteral("L.") + kKey, name = QStringLiteral("L.") + kName;
    const QString after = m_desc ? QStringLiteral("<") : QStringLiteral(">");
    binds[QStringLiteral("SUP_K")] = m_lastKey;
    if (patternOrder())
        return QStringLiteral("%1 %2 :SUP_K").arg(key, m_desc ? QStringLiteral("~<~") : QStringLiteral("~>~"));
    if (!m_byName)
        return QStringLiteral("%1 %2 :SUP_K").arg(key, after);
    // NULL names sort lowest on some databases and highest on others.
    const bool nullsLow = m_engine != SqlDialect::PostgreSQL;
    const bool nullsFirst = nullsLow != m_desc;
    if (m_lastName.isNull()) {
        const QString nulls = QStringLiteral("(%1 IS NULL AND %2 %3 :SUP_K)").arg(name, key, after);
        return nullsFirst ? QStringLiteral("(%1 OR %2 IS NOT NULL)").arg(nulls, name) : nulls;
    }
    if (step == 0) {
        binds[QStringLiteral("SUP_N")] = m_lastName;
        return QStringLiteral("(%1 = :SUP_N AND %2 %3 :SUP_K)").arg(name, key, after);
    }
    if (step > 0) {
        binds.remove(QStringLiteral("SUP_K"));
        if (step == 2)
            return name + QStringLiteral(" IS NULL");
        binds[QStringLiteral("SUP_N")] = m_lastName;
        return QStringLiteral("%1 %2 :SUP_N").arg(name, after);
    }
    binds[QStringLiteral("SUP_N")] = m_lastName;
    binds[QStringLiteral("SUP_N2")] = m_lastName;
    const QString rest =
        QStringLiteral("(%1 %2= :SUP_N AND (%1 %2 :SUP_N2 OR %3 %2 :SUP_K))").arg(name, after, key);
    return nullsFirst ? rest : QStringLiteral("(%1 OR %2 IS NULL)").arg(rest, name);
}

// A code prefix on PostgreSQL is read from the pattern index (varchar_pattern_ops), in its byte
// order: the column's own index cannot serve LIKE 'x%' unless the collation is "C", and ordering by
// the collation would walk that index from its start, filtering, up to the prefix.
bool LookupQuery::patternOrder() const
{
    return m_engine == SqlDialect::PostgreSQL && !m_code.isEmpty() && !m_byName;
}

QString LookupQuery::orderBy(const QString& alias) const
{
    if (patternOrder())
        return alias + kKey + (m_desc ? QStringLiteral(" USING ~>~") : QStringLiteral(" USING ~<~"));
    const QString dir = m_desc ? QStringLiteral(" DESC") : QString();
    const QString key = alias + kKey + dir;
    return m_byName ? alias + kName + dir + QStringLiteral(", ") + key : key;
}

bool LookupQuery::accepts(const Row& row) const
{
    if (!m_code.isEmpty() && !row.key.startsWith(m_code))
        return false;
    return m_words.isEmpty() || wordsMatch(SearchText::fold(row.name.toString()), m_words);
}

LookupQuery::Row LookupQuery::rowOf(const QSqlRecord& record) const
{
    Row row;
    for (const QString& field : m_fields)
        row.values << record.value(field).toString();
    row.key = record.value(kKey).toString();
    row.name = record.value(kName);
    return row;
}

// Word search: the list is walked in windows of kWindow rows in the current order; each window
// is filtered by the LIKE pre-filter in SQL, so that a word found nowhere costs a bounded scan
// per fetch instead of one scan of the whole table.
void LookupQuery::readWordPage(std::vector<Row>& found)
{
    int scanned = 0;
    while (!m_exhausted && static_cast<int>(found.size()) < kPage && scanned < kScanBudget) {
        QVariantMap binds;
        const QString after = m_hasLast ? keyset(binds) : QString();
        const QString window = ListSql::text(m_list, after, orderBy(), kWindow);
        // The window's last row, where the next one starts.
        const auto end = ListSql::select(m_list, after, binds, orderBy(), 1, kWindow - 1);
        const bool more = SqlFetch::next(*end, m_list->description(), m_list->connectionName());
        QVariantMap matchBinds = binds;
        const QString matches =
            QStringLiteral("SELECT X.* FROM (\n%1\n) X\nWHERE %2\nORDER BY %3")
                .arg(window, wordTerms(matchBinds, QStringLiteral("X.")), orderBy(QStringLiteral("X.")));
        const auto query = ListSql::run(m_list, ListSql::limited(m_list, matches, kChunk), matchBinds);
        int n = 0;
        Row row;
        while (SqlFetch::next(*query, m_list->description(), m_list->connectionName())) {
            ++n;
            row = rowOf(query->record());
            if (accepts(row))
                found.push_back(row);
        }
        scanned += kWindow;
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
        m_lastKey = end->value(kKey).toString();
        m_lastName = end->value(kName);
        m_hasLast = true;
    }
}

// Whether the database holds the search words (PRODUTO_PALAVRA) and this user may read them.
bool LookupQuery::indexed()
{
    if (m_indexed)
        return *m_indexed;
    QString probe;
    switch (m_engine) {
    case SqlDialect::SQLite:
        probe =
            QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'PRODUTO_PALAVRA'");
        break;
    case SqlDialect::Firebird:
        probe = QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'PRODUTO_PALAVRA'");
        break;
    case SqlDialect::PostgreSQL:
        probe =
            QStringLiteral("SELECT 1 WHERE has_table_privilege(to_regclass('produto_palavra'), 'SELECT')");
        break;
    default:
        break;
    }
    bool found = false;
    if (!probe.isEmpty()) {
        const QString what = QStringLiteral("o índice de pesquisa");
        const auto query = Statement::run(m_list->connectionName(), what, probe, {});
        found = SqlFetch::next(*query, what, m_list->connectionName());
    }
    m_indexed = found;
    return found;
}

// The stored words that begin with the i-th typed word, from the word index.
QString LookupQuery::wordRange(QVariantMap& binds, const QString& alias, int i) const
{
    const QString word = m_words[i];
    const QString param = QStringLiteral("SUP_W%1").arg(i);
    binds[param] = word;
    if (m_engine == SqlDialect::Firebird)
        return QStringLiteral("%1PALAVRA STARTING WITH :%2").arg(alias, param);
    // Byte order on SQLite, and the column's "C" collation on PostgreSQL: a prefix is one range.
    QString range = QStringLiteral("%1PALAVRA >= :%2").arg(alias, param);
    const QChar last = word.back();
    if (last.unicode() < 0xffff && !last.isSurrogate()) {
        binds[param + u'E'] = word.chopped(1) + QChar(last.unicode() + 1);
        range += QStringLiteral(" AND %1PALAVRA < :%2E").arg(alias, param);
    }
    return range;
}

// Word search from the word index: the codes of the longest typed word (the fewest, as a rule), each
// other word checked by its own probe of the index, joined to the list: one page in the current order.
// The codes come first as a derived table of their own, so that every database drives the join from
// them and reads the list by its key, never the whole list.
// In code order the derived table holds only the next `window` codes of that word (a common word
// matches thousands: probing or joining them all before sorting them costs Firebird a record read
// each), and the other words are probed in the join, for those codes only. A code the list leaves out
// or another word misses comes with no row (the left join), so that the walk goes on after it.
QString LookupQuery::indexedStatement(QVariantMap& binds, int window) const
{
    int driver = 0;
    for (int i = 1; i < static_cast<int>(m_words.size()); ++i)
        if (m_words[i].size() > m_words[driver].size())
            driver = i;
    const QString range = wordRange(binds, QStringLiteral("P."), driver);
    const auto others = [&](const QString& codes) {
        QStringList probes;
        for (int i = 0; i < static_cast<int>(m_words.size()); ++i)
            if (i != driver)
                probes << QStringLiteral("EXISTS (SELECT 1 FROM PRODUTO_PALAVRA P%1 WHERE P%1.%2 = %3.%2 AND %4)")
                              .arg(i)
                              .arg(kKey, codes, wordRange(binds, QStringLiteral("P%1.").arg(i), i));
        return probes;
    };
    if (!m_byName) {
        QString where = range;
        if (m_hasLast) {
            where += QStringLiteral(" AND P.%1 %2 :SUP_K").arg(kKey, m_desc ? QStringLiteral("<") : QStringLiteral(">"));
            binds[QStringLiteral("SUP_K")] = m_lastKey;
        }
        const QString dir = m_desc ? QStringLiteral(" DESC") : QString();
        const QString codes = ListSql::limited(
            m_list, QStringLiteral("SELECT DISTINCT P.%1 FROM PRODUTO_PALAVRA P WHERE %2 ORDER BY P.%1%3").arg(kKey, where, dir),
            window);
        const QStringList join = QStringList{QStringLiteral("L.%1 = W.%1").arg(kKey)} + others(QStringLiteral("W"));
        return QStringLiteral("SELECT W.%1 AS SUP_W, L.* FROM (%2) W\nLEFT JOIN (\n%3\n) L ON %4\nORDER BY W.%1%5")
            .arg(kKey, codes, ListSql::body(m_list), join.join(QStringLiteral(" AND ")), dir);
    }
    // Two words of one name may begin with the same typed word: each code once.
    const QStringList words = QStringList{range} + others(QStringLiteral("P"));
    QString text = QStringLiteral("SELECT L.* FROM (SELECT DISTINCT P.%1 FROM PRODUTO_PALAVRA P WHERE %2) W\n"
                                  "JOIN (\n%3\n) L ON L.%1 = W.%1")
                       .arg(kKey, words.join(QStringLiteral(" AND ")), ListSql::body(m_list));
    if (m_hasLast)
        text += QStringLiteral("\nWHERE ") + keyset(binds);
    return ListSql::limited(m_list, text + QStringLiteral("\nORDER BY ") + orderBy(), kPage);
}

void LookupQuery::readIndexedPage(std::vector<Row>& found)
{
    if (m_byName) {
        QVariantMap binds;
        const auto query = ListSql::run(m_list, indexedStatement(binds, kPage), binds);
        if (takeRows(*query, found) < kPage)
            m_exhausted = true;
        return;
    }
    // Windows of codes in order, each twice the last, until the page is full: with other words to
    // match, a third of a common word's codes may be kept, or none.
    int window = m_words.size() > 1 ? 5 * kPage : kPage;
    for (int statements = 0; !m_exhausted && static_cast<int>(found.size()) < kPage && statements < 20;
         ++statements, window = std::min(2 * window, kMaxWindow)) {
        QVariantMap binds;
        const auto query = ListSql::run(m_list, indexedStatement(binds, window), binds);
        int codes = 0;
        bool full = false;
        while (!full && SqlFetch::next(*query, m_list->description(), m_list->connectionName())) {
            ++codes;
            const QSqlRecord record = query->record();
            m_lastKey = record.value(QStringLiteral("SUP_W")).toString();
            m_hasLast = true;
            if (record.isNull(kKey))
                continue; // a code the list leaves out, or another word misses
            Row row = rowOf(record);
            m_lastName = row.name;
            if (accepts(row))
                found.push_back(std::move(row));
            full = static_cast<int>(found.size()) >= kPage; // the walk goes on after this code
        }
        if (!full && codes < window)
            m_exhausted = true;
    }
}

QString LookupQuery::pageStatement(QVariantMap& binds) const
{
    if (!m_words.isEmpty())
        return indexedStatement(binds, m_byName || m_words.size() < 2 ? kPage : 5 * kPage);
    return ListSql::text(m_list, filter(binds), orderBy(), kChunk);
}

// Reads a statement's rows, the walk standing after the last; the ones that match go to found.
int LookupQuery::takeRows(QSqlQuery& query, std::vector<Row>& found)
{
    int n = 0;
    while (SqlFetch::next(query, m_list->description(), m_list->connectionName())) {
        ++n;
        Row row = rowOf(query.record());
        m_lastKey = row.key;
        m_lastName = row.name;
        m_hasLast = true;
        if (accepts(row))
            found.push_back(std::move(row));
    }
    return n;
}

std::vector<LookupQuery::Row> LookupQuery::readPage()
{
    std::vector<Row> found;
    int read = 0;
    if (!m_words.isEmpty()) {
        if (indexed())
            readIndexedPage(found);
        else
            readWordPage(found);
    }
    while (m_words.isEmpty() && !m_exhausted && static_cast<int>(found.size()) < kPage && read < kBudget) {
        QVariantMap binds;
        const QString text = pageStatement(binds);
        const auto query = ListSql::run(m_list, text, binds);
        const bool steps = stepsByName();
        const int n = takeRows(*query, found);
        read += n;
        if (n == kChunk)
            m_step = 0; // a new last row: the rest of its name first
        else if (steps && m_step < (m_desc ? 2 : 1)) // names left null sort last when descending
            ++m_step;
        else
            m_exhausted = true;
    }
    return found;
}
