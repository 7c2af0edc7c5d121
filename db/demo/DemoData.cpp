/*
 * Builds a demo database from nothing: create() makes the empty database, runs the embedded schema
 * script, fills the tables with generated rows and grants the reader its rights. Each script goes
 * through statements(), which cuts it into single commands, and each command through exec(), which
 * throws on failure. The rows come from fill(), which draws from one seeded generator and queues
 * them in an Inserter per table. Indexes and triggers are held back until the rows and search
 * words are committed. A failure closes the connection first and then removes a database made by
 * the same run.
 */
#include "DemoData.h"
#include "DemoNames.h"
#include "core/Errors.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <cmath>
#include <functional>
#include <optional>

using DemoNames::Random;

namespace DemoData {

namespace {

bool is(const QString& driver, const char* name)
{
    return driver.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Takes the text by value because replace() edits it in place. Inner quotes are doubled: D'Oeste
// becomes 'D''Oeste'.
QString quoted(QString text)
{
    return u'\'' + text.replace(u'\'', QStringLiteral("''")) + u'\'';
}

// Rows go in groups of several per statement where the backend takes it: far fewer round trips.
class Inserter
{
public:
    // The column count must match the table, and the batch must be at least 1. With a batch of 1,
    // add() writes each row at once.
    Inserter(QSqlDatabase& db, const QString& table, int columns, int rowsPerStatement)
        : m_db(db), m_table(table), m_columns(columns), m_batch(rowsPerStatement)
    {
    }
    // Destruction does not write queued rows, so the owner must call flush() after the last add().
    ~Inserter() = default;
    Inserter(const Inserter&) = delete;
    Inserter& operator=(const Inserter&) = delete;

    // The row must hold exactly m_columns values in the table's column order, since they are
    // appended to one flat list without any check.
    void add(std::initializer_list<QVariant> row)
    {
        for (const QVariant& v : row)
            m_values.push_back(v);
        if (++m_rows == m_batch)
            flush();
    }
    void flush()
    {
        // Makes a closing flush() harmless when the last add() already filled a batch; without it
        // an INSERT with no rows would be prepared.
        if (m_rows == 0)
            return;
        if (beforeFlush)
            beforeFlush();
        // A prepared statement has a fixed number of placeholders, so the kept one fits only a
        // full batch. A shorter remainder gets its own statement: 230 rows in batches of 100 run
        // the kept one twice and a 30-row one once.
        QSqlQuery* q = m_rows == m_batch ? full() : nullptr;
        std::optional<QSqlQuery> tail;
        if (!q) {
            tail.emplace(m_db);
            prepare(*tail, m_rows);
            q = &*tail;
        }
        // Placeholders are numbered across the rows: with 3 columns, the last value of the second
        // row is at position 1 * 3 + 2 = 5.
        for (int i = 0; i < static_cast<int>(m_values.size()); ++i)
            q->bindValue(i, m_values[static_cast<size_t>(i)]);
        if (!q->exec())
            throw EUserError(QStringLiteral("Erro ao gravar em %1: %2").arg(m_table, q->lastError().text()));
        m_values.clear();
        m_rows = 0;
    }
    // Rows this table's keys point to must be in first.
    std::function<void()> beforeFlush;

private:
    // Prepared on first use, so a table that never fills a batch does not pay for it.
    QSqlQuery* full()
    {
        if (!m_full) {
            m_full.emplace(m_db);
            prepare(*m_full, m_batch);
        }
        return &*m_full;
    }
    void prepare(QSqlQuery& q, int rows)
    {
        // Three columns and two rows give (?,?,?),(?,?,?). The INSERT names no columns, so a
        // change of column order in the schema must be repeated in the add() calls.
        QString one = QStringLiteral("(?") + QStringLiteral(",?").repeated(m_columns - 1) + u')';
        QStringList all;
        for (int i = 0; i < rows; ++i)
            all << one;
        if (!q.prepare(QStringLiteral("INSERT INTO %1 VALUES %2").arg(m_table, all.join(u','))))
            throw EUserError(QStringLiteral("Erro ao preparar a gravação em %1: %2").arg(m_table, q.lastError().text()));
    }

    // Held by reference: the connection must outlive the Inserter and its prepared statement.
    QSqlDatabase& m_db;
    QString m_table;
    int m_columns;
    int m_batch;
    int m_rows = 0;
    std::vector<QVariant> m_values;
    std::optional<QSqlQuery> m_full;
};

// The product-code picture as level widths and the separator after each level.
struct Picture
{
    std::vector<int> widths;
    QString separators; // one per level but the last

    // Reads 99.99.999.9999 as widths 2, 2, 3, 4 with a dot after each of the first three.
    explicit Picture(const QString& picture)
    {
        int width = 0;
        for (QChar c : picture) {
            // Digit and letter positions count alike, because the codes made here use digits only.
            if (c == u'9' || c == u'A') {
                ++width;
            } else if (width > 0) {
                widths.push_back(width);
                separators += c;
                width = 0;
            }
        }
        // The last level usually has no separator after it to close it, so it is added here.
        if (width > 0)
            widths.push_back(width);
        // fill() numbers four levels and indexes widths[2] and widths[3], so another count must
        // stop here.
        if (widths.size() != 4)
            throw EUserError(QStringLiteral("A máscara de produto '%1' precisa de quatro níveis (grupo, subgrupo, "
                                            "família e item) para os dados de demonstração.")
                                 .arg(picture));
    }
    // Fewer numbers give the code of a higher node: {1, 2} gives 01.02 and {1, 2, 3, 4} gives
    // 01.02.003.0004 under the picture above. rightJustified() pads but does not cut, so each
    // number must fit its level's width.
    QString code(std::initializer_list<int> numbers) const
    {
        QString out;
        size_t level = 0;
        for (int n : numbers) {
            if (level > 0)
                out += separators[static_cast<qsizetype>(level - 1)];
            out += QString::number(n).rightJustified(widths[level], u'0');
            ++level;
        }
        return out;
    }
    // The highest number a level can hold: width 3 gives 10^3 - 1 = 999.
    int capacity(size_t level) const { return static_cast<int>(std::pow(10, widths[level])) - 1; }
};

// Zero-based positions in the product tree and the brand list; the codes add 1 to them.
struct FamilyRef
{
    int group, subgroup, base, brand;
};

// Writes the tables in the order their rows refer to each other and leaves the transaction to the
// caller. The draws share one sequence, so adding, removing or moving a random call changes the
// data generated after it for the same seed.
DemoSummary fill(QSqlDatabase& db, const QString& driver, const DemoOptions& options)
{
    const Picture picture(options.picture);
    Random random(options.seed);
    DemoSummary summary;
    // Firebird gets one row per statement. For SQLite, 100 rows of the widest table here (8
    // columns) bind 800 values, under the default limit of 999 in older SQLite builds; weigh that
    // before raising the batch or adding columns.
    const int batch = is(driver, "firebird") ? 1 : is(driver, "postgresql") ? 500 : 100;

    Inserter filial(db, QStringLiteral("FILIAL"), 3, batch);
    // A branch without a central one gets a typed NULL rather than an empty string.
    for (const auto& b : DemoNames::branches())
        filial.add({b.code, b.name, b.central.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(b.central)});
    filial.flush();
    summary.branches = static_cast<int>(DemoNames::branches().size());

    Inserter regiao(db, QStringLiteral("REGIAO"), 2, batch);
    for (const auto& r : DemoNames::regions())
        regiao.add({r.code, r.name});
    regiao.flush();
    summary.regions = static_cast<int>(DemoNames::regions().size());

    // Operators: logins like "mandrade"; the first ones are the buyers.
    QStringList buyers;
    {
        Inserter operador(db, QStringLiteral("OPERADOR"), 2, batch);
        QStringList used;
        const int operators = 24;
        for (int i = 0; i < operators; ++i) {
            const QString first = random.pick(DemoNames::firstNames());
            const QString last = random.pick(DemoNames::surnames());
            QString login = (DemoNames::asciiFold(first).left(1) + DemoNames::asciiFold(last)).left(10);
            // Makes a repeated login unique by extending the previous attempt: after mandrade
            // comes mandrade2, then mandrade23. The base is cut to 10 characters before the number
            // goes on, so a login can be longer than 10.
            for (int n = 2; used.contains(login); ++n)
                login = login.left(10) + QString::number(n);
            used << login;
            operador.add({login, first + u' ' + last});
            // The first 14 of the 24 operators also become buyers; products are assigned from this
            // list further down.
            if (i < 14)
                buyers << login;
        }
        operador.flush();
        summary.operators = operators;
        // Written after OPERADOR, whose logins it repeats.
        Inserter comprador(db, QStringLiteral("COMPRADOR"), 1, batch);
        for (const QString& b : buyers)
            comprador.add({b});
        comprador.flush();
        summary.buyers = static_cast<int>(buyers.size());
    }

    // The families in brand-major order, so that a small database still spans every group.
    const auto& tree = DemoNames::productTree();
    const QStringList& brands = DemoNames::brands();
    std::vector<FamilyRef> families;
    for (int b = 0; b < brands.size(); ++b)
        for (int g = 0; g < static_cast<int>(tree.size()); ++g)
            for (int s = 0; s < static_cast<int>(tree[static_cast<size_t>(g)].subgroups.size()); ++s)
                for (int f = 0; f < static_cast<int>(tree[static_cast<size_t>(g)].subgroups[static_cast<size_t>(s)].families.size()); ++f)
                    families.push_back({g, s, f, b});
    // A negative request counts as zero products.
    const int products = std::max(0, options.products);
    // Aims at 20 products per family, rounding up, within one family and all of them: 1000
    // products use (1000 + 19) / 20 = 50 families. Zero products still use one, which keeps the
    // divisions by this number valid.
    const int used = std::clamp((products + 19) / 20, 1, static_cast<int>(families.size()));
    // Rounded up, this is the highest item number a family will receive; it must fit the fourth
    // level of the picture.
    const int perFamily = (products + used - 1) / used;
    if (perFamily > picture.capacity(3))
        throw EUserError(QStringLiteral("A máscara de produto '%1' não comporta %2 produtos.")
                             .arg(options.picture)
                             .arg(products));
    // Unique within a subgroup because the brand position stays below the number of brands: with
    // 10 brands, base 2 and brand 3 give 2 * 10 + 3 + 1 = 24.
    const auto familyNumber = [&](const FamilyRef& f) { return f.base * static_cast<int>(brands.size()) + f.brand + 1; };
    // The highest family number when a subgroup has four base families: 3 * brands + (brands - 1)
    // + 1. A fifth base family in the tree would need a higher factor here.
    if (4 * brands.size() > picture.capacity(2))
        throw EUserError(QStringLiteral("A máscara de produto '%1' tem poucas famílias para os dados de demonstração.")
                             .arg(options.picture));

    // The last value of each row is the depth: 1 for a group, 2 for a subgroup, 3 for a family.
    // Items are not tree nodes; they go into PRODUTO.
    Inserter arvprod(db, QStringLiteral("ARVPROD"), 3, batch);
    for (int g = 0; g < static_cast<int>(tree.size()); ++g) {
        const auto& group = tree[static_cast<size_t>(g)];
        arvprod.add({picture.code({g + 1}), group.name, 1});
        for (int s = 0; s < static_cast<int>(group.subgroups.size()); ++s)
            arvprod.add({picture.code({g + 1, s + 1}), group.subgroups[static_cast<size_t>(s)].name, 2});
        summary.treeNodes += 1 + static_cast<int>(group.subgroups.size());
    }
    // Only the families that products are spread over get a node, in the same order the product
    // loop uses.
    for (int i = 0; i < used; ++i) {
        const FamilyRef& f = families[static_cast<size_t>(i)];
        const auto& fam = tree[static_cast<size_t>(f.group)].subgroups[static_cast<size_t>(f.subgroup)].families[static_cast<size_t>(f.base)];
        arvprod.add({picture.code({f.group + 1, f.subgroup + 1, familyNumber(f)}), fam.name + u' ' + brands[f.brand], 3});
        ++summary.treeNodes;
    }
    arvprod.flush();

    // Suppliers, each dealing in one group of products, spread over the regions.
    const int groups = static_cast<int>(tree.size());
    // At least five suppliers per region, or one per 200 products if that is more: 1,000,000
    // products give 5000. A supplier's group is not stored; it is its zero-based number modulo the
    // number of groups, which the offers below rely on.
    const int suppliers = std::max(static_cast<int>(DemoNames::regions().size()) * 5, products / 200);
    {
        Inserter fornecedor(db, QStringLiteral("FORNECEDOR"), 8, batch);
        for (int i = 0; i < suppliers; ++i) {
            const auto& region = random.pick(DemoNames::regions());
            const int roll = random.below(100);
            // Rolls 0–74 give J, 75–89 give F and 90–99 give O: 75, 15 and 10 percent.
            const QChar type = roll < 75 ? u'J' : roll < 90 ? u'F' : u'O';
            const QString name = DemoNames::supplierName(random, type).left(60);
            const QString registration = DemoNames::registration(random, type);
            // The first part runs from 3000 to 9999; the second is padded to four digits, so 42
            // becomes 0042.
            const QString phone = QStringLiteral("(%1) %2-%3")
                                      .arg(region.areaCode)
                                      .arg(3000 + random.below(7000))
                                      .arg(random.below(10000), 4, 10, QChar(u'0'));
            const QStringList words = name.split(u' ');
            const QString mailbox = type == u'F' ? DemoNames::asciiFold(words.first()) + u'.' +
                                                       DemoNames::asciiFold(words.last())
                                                 : QStringLiteral("compras");
            // Uses the second word of the name, or the first when there is only one.
            const QString domain = type == u'F' ? QStringLiteral("email.com.br")
                                                : DemoNames::asciiFold(words.size() > 1 ? words[1] : words[0]) +
                                                      QStringLiteral(".com.br");
            // The code is the loop position plus 1, padded to six digits. PRODFORN builds its
            // supplier codes by the same rule, so the two must change together.
            fornecedor.add({QString::number(i + 1).rightJustified(6, u'0'), name, region.code, QString(type),
                            registration.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(registration),
                            phone, (mailbox + u'@' + domain).left(60),
                            QString(random.below(100) < 85 ? u'S' : u'N')});
        }
        fornecedor.flush();
        summary.suppliers = suppliers;
    }

    Inserter produto(db, QStringLiteral("PRODUTO"), 5, batch);
    Inserter prodforn(db, QStringLiteral("PRODFORN"), 2, batch);
    // Each product adds one or two offers, so the offers can fill a batch while their products are
    // still queued; this writes the products first. The capture is by reference, so produto must
    // be declared before prodforn and outlive it.
    prodforn.beforeFlush = [&produto] { produto.flush(); };
    for (int i = 0; i < products; ++i) {
        // Deals products to the families in turn. With 50 families, products 0 to 49 are item 1 of
        // each, and product 50 is item 2 of the first.
        const FamilyRef& f = families[static_cast<size_t>(i % used)];
        const int item = i / used + 1;
        const auto& fam = tree[static_cast<size_t>(f.group)].subgroups[static_cast<size_t>(f.subgroup)].families[static_cast<size_t>(f.base)];
        // The kind changes with every item and the size once per round of kinds, so 3 kinds and 4
        // sizes give 12 different pairs before names repeat. Neither list may be empty, as its
        // size is a divisor.
        const QString kind = fam.kinds[item % fam.kinds.size()];
        const QString size = fam.sizes[(item / fam.kinds.size()) % fam.sizes.size()];
        const QString name = (fam.name + u' ' + kind + u' ' + brands[f.brand] + u' ' + size).left(50);
        const QString code = QString::number(i + 1).rightJustified(7, u'0');
        // About one product in 50 has no buyer. The others alternate between two neighbouring
        // buyers chosen by the group, wrapping at the end of the list.
        const QVariant buyer = random.below(50) == 0
                                   ? QVariant(QMetaType(QMetaType::QString))
                                   : QVariant(buyers[(f.group * 2 + item % 2) % buyers.size()]);
        produto.add({code, picture.code({f.group + 1, f.subgroup + 1, familyNumber(f), item}), name, fam.unit, buyer});
        // One or two suppliers of the product's group offer it.
        const int ofGroup = (suppliers - f.group + groups - 1) / groups;
        // Suppliers of a group lie a whole number of groups apart. With 12 suppliers and 5 groups,
        // group 1 has (12 - 1 + 4) / 5 = 3 of them, at 1, 6 and 11, and the draw picks one of
        // these.
        const int first = f.group + groups * random.below(ofGroup);
        prodforn.add({QString::number(first + 1).rightJustified(6, u'0'), code});
        ++summary.offers;
        // About half the products get a second supplier, provided the group has another one to
        // give.
        if (ofGroup > 1 && random.below(2) == 0) {
            int second = f.group + groups * random.below(ofGroup);
            // On a repeated draw, takes the group's next supplier, wrapping around: in the example
            // above, 11 leads to 1. This keeps the same supplier and product pair from being
            // inserted twice.
            if (second == first)
                second = f.group + groups * ((((first - f.group) / groups) + 1) % ofGroup);
            prodforn.add({QString::number(second + 1).rightJustified(6, u'0'), code});
            ++summary.offers;
        }
    }
    // Writes the remaining products before the remaining offers that point to them.
    produto.flush();
    prodforn.flush();
    summary.products = products;
    return summary;
}

} // namespace

namespace {
// A SQLite trigger's body holds statements of its own: the trigger ends at its END.
bool insideTriggerBody(const QString& current, const QString& terminator)
{
    // Works on the text gathered before a semicolon. After BEGIN DELETE FROM X the trigger is
    // still open; once the text ends in END, the next semicolon closes it. A statement within the
    // body must therefore not itself finish with END. Scripts that switch the terminator do not
    // need this check.
    static const QRegularExpression trigger(QStringLiteral("^\\s*CREATE\\s+TRIGGER\\b.*\\bBEGIN\\b"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression end(QStringLiteral("\\bEND\\s*$"), QRegularExpression::CaseInsensitiveOption);
    return terminator == u";" && trigger.match(current).hasMatch() && !end.match(current).hasMatch();
}

// One of the scripts of db/<backend>/ built into the program.
QString scriptFile(const QString& driver, const QString& file)
{
    // A driver that is neither Firebird nor PostgreSQL gets the SQLite scripts.
    const QString folder = is(driver, "firebird") ? QStringLiteral("firebird")
                           : is(driver, "postgresql") ? QStringLiteral("postgresql")
                                                      : QStringLiteral("sqlite");
    QFile in(QStringLiteral(":/db/%1/%2").arg(folder, file));
    if (!in.open(QIODevice::ReadOnly))
        throw EUserError(QStringLiteral("O script %1 do banco de dados %2 não foi encontrado.").arg(file, folder));
    return QString::fromUtf8(in.readAll());
}
} // namespace

// Scans once, character by character, dropping comments and copying quoted text whole before
// looking for the terminator, so a semicolon inside either does not split a statement. The results
// are trimmed, carry no terminator and leave out empty statements.
QStringList statements(const QString& script)
{
    // SET TERM is an instruction to the script reader, not SQL for the server, so it is obeyed
    // here and not returned. SET TERM ^ ; switches to ^, and SET TERM ; ^ switches back.
    static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    QString terminator = QStringLiteral(";");
    QString current;
    const qsizetype n = script.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = script[i];
        if (c == u'-' && i + 1 < n && script[i + 1] == u'-') {
            while (i < n && script[i] != u'\n')
                ++i;
            // The newline stays so that the words before and after the comment do not run
            // together.
            current += u'\n';
            continue;
        }
        if (c == u'/' && i + 1 < n && script[i + 1] == u'*') {
            const qsizetype end = script.indexOf(QStringLiteral("*/"), i + 2);
            // Stops on the closing slash, which the loop then steps over; an unclosed comment
            // swallows the rest of the script.
            i = end < 0 ? n : end + 1;
            continue;
        }
        // Covers string literals and PostgreSQL's $$ bodies. A doubled quote needs no special
        // case: 'a''b' is read as two literals side by side and copied unchanged.
        if (c == u'\'' || (c == u'$' && i + 1 < n && script[i + 1] == u'$')) {
            const QString quote = c == u'\'' ? QStringLiteral("'") : QStringLiteral("$$");
            const qsizetype end = script.indexOf(quote, i + quote.size());
            const qsizetype stop = end < 0 ? n : end + quote.size();
            current += script.mid(i, stop - i);
            // One short of the end, because the loop's own increment follows.
            i = stop - 1;
            continue;
        }
        if (script.mid(i, terminator.size()) == terminator && !insideTriggerBody(current, terminator)) {
            const QString statement = current.trimmed();
            const auto term = setTerm.match(statement);
            if (term.hasMatch())
                terminator = term.captured(1);
            else if (!statement.isEmpty())
                out << statement;
            current.clear();
            i += terminator.size() - 1;
            continue;
        }
        current += c;
    }
    // Keeps a last statement that has no terminator.
    if (!current.trimmed().isEmpty())
        out << current.trimmed();
    return out;
}

QString schemaScript(const QString& driver)
{
    return scriptFile(driver, QStringLiteral("schema.sql"));
}

QString migrationScript(const QString& driver)
{
    return scriptFile(driver, QStringLiteral("migrate_search.sql"));
}

QStringList searchFill(const QString& driver)
{
    // The migration's statements that fill the words from the products (not its DDL, nor COMMIT).
    QStringList out;
    // The prefix tests work because statements() has already removed leading comments and blanks.
    // A new kind of statement in the migration script counts as filling unless its first word is
    // excluded here.
    for (const QString& statement : statements(migrationScript(driver)))
        if (!statement.startsWith(QLatin1String("CREATE"), Qt::CaseInsensitive) &&
            !statement.startsWith(QLatin1String("COMMIT"), Qt::CaseInsensitive) &&
            !statement.startsWith(QLatin1String("REVOKE"), Qt::CaseInsensitive))
            out << statement;
    return out;
}

// For statements whose result is not needed. The error quotes only the first 80 characters, enough
// to recognise the statement.
void exec(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw EUserError(QStringLiteral("Erro no banco de dados ao executar \"%1\": %2")
                             .arg(sql.left(80), q.lastError().text()));
}

// Registers the connection under the given name. The caller must let go of each handle to it
// before calling removeDatabase() with that name.
QSqlDatabase openWritable(const DBGeral::ConnectionSettings& settings, const QString& connectionName)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(DBGeral::qtDriver(settings.driver), connectionName);
    db.setDatabaseName(settings.database);
    if (!is(settings.driver, "sqlite")) {
        db.setHostName(settings.host);
        // Without a port the driver uses its own default.
        if (settings.port > 0)
            db.setPort(settings.port);
        db.setUserName(settings.user);
        db.setPassword(DBGeral::password(settings));
        if (is(settings.driver, "firebird"))
            db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
    }
    if (!db.open()) {
        const QString error = db.lastError().text();
        // Qt wants no handle left on a connection being removed, so this one is emptied first; the
        // error text was copied before that.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw EUserError(QStringLiteral("Não foi possível abrir o banco de dados %1 para gravação: %2")
                             .arg(DBGeral::describe(settings), error));
    }
    // The session is already open, so the handle need not keep the password. Closing and reopening
    // it would require setting the password again.
    db.setPassword(QString());
    return db;
}

void createDatabase(const DBGeral::ConnectionSettings& settings)
{
    // Only the old file is removed; SQLite creates the new one when the connection opens.
    if (is(settings.driver, "sqlite")) {
        if (QFile::exists(settings.database) && !QFile::remove(settings.database))
            throw EUserError(QStringLiteral("Não foi possível substituir o arquivo '%1'.").arg(settings.database));
        return;
    }
    if (is(settings.driver, "postgresql")) {
        // A database name cannot be a bound parameter, so it goes into the SQL text and is limited
        // to plain identifiers.
        static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
        if (!identifier.match(settings.database).hasMatch())
            throw EUserError(QStringLiteral("Nome de banco de dados inválido: '%1'.").arg(settings.database));
        // The new database cannot be connected to yet, so the command runs from the server's
        // postgres database.
        DBGeral::ConnectionSettings maintenance = settings;
        maintenance.database = QStringLiteral("postgres");
        const QString name = QStringLiteral("supdemo_create");
        {
            // The inner block ends the handle's life before the connection is removed.
            QSqlDatabase db = openWritable(maintenance, name);
            // template0 accepts an encoding that differs from the one template1 was created with.
            exec(db, QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0").arg(settings.database));
        }
        QSqlDatabase::removeDatabase(name);
        return;
    }
    // Firebird creates databases only through its own tools; the password travels on isql's input.
    QString target = settings.database;
    // Builds the server form of the path, host/port:path, leaving out the port when it is not set.
    // Only without a host is the path a local file that may need replacing.
    if (!settings.host.isEmpty())
        target = settings.host + (settings.port > 0 ? QStringLiteral("/%1").arg(settings.port) : QString()) + u':' +
                 settings.database;
    else if (QFile::exists(settings.database) && !QFile::remove(settings.database))
        throw EUserError(QStringLiteral("Não foi possível substituir o arquivo '%1'.").arg(settings.database));
    // The packaged name is tried first because unixODBC also installs a tool called isql.
    QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    if (isql.isEmpty())
        isql = QStandardPaths::findExecutable(QStringLiteral("isql"));
    if (isql.isEmpty())
        throw EUserError(QStringLiteral("O utilitário isql do Firebird não foi encontrado (pacote firebird3.0-utils)."));
    const QString secret = DBGeral::password(settings);
    QString script = QStringLiteral("CREATE DATABASE %1 USER %2").arg(quoted(target), quoted(settings.user));
    // Without a password the clause is left out altogether.
    if (!secret.isEmpty())
        script += QStringLiteral(" PASSWORD %1").arg(quoted(secret));
    script += QStringLiteral(" PAGE_SIZE 16384 DEFAULT CHARACTER SET UTF8;\n");
    QProcess process;
    // Brings isql's error messages into the same text that is checked and reported below.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(isql, {QStringLiteral("-q")});
    process.write(script.toUtf8());
    // End of input makes isql finish; otherwise the wait below would run to its limit of 60
    // seconds.
    process.closeWriteChannel();
    process.waitForFinished(60000);
    const QString output = QString::fromLocal8Bit(process.readAll()).trimmed();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || output.contains(u"failed"))
        throw EUserError(QStringLiteral("Não foi possível criar o banco de dados %1: %2")
                             .arg(DBGeral::describe(settings), output.isEmpty() ? process.errorString() : output));
}

// Runs the whole script in its own order, indexes and triggers included, while create() runs the
// same script with those postponed.
void createSchema(QSqlDatabase& db, const QString& driver)
{
    for (const QString& statement : statements(schemaScript(driver)))
        exec(db, statement);
}

// Needs the tables in place, since the grants name existing objects. Does nothing without a user
// or on SQLite, which has no users.
void grantReadOnly(QSqlDatabase& db, const QString& driver, const QString& user)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    if (user.isEmpty() || is(driver, "sqlite"))
        return;
    if (!identifier.match(user).hasMatch())
        throw EUserError(QStringLiteral("Nome de usuário inválido: '%1'.").arg(user));
    if (is(driver, "postgresql")) {
        // PostgreSQL needs USAGE on the schema as well as SELECT on its tables.
        exec(db, QStringLiteral("GRANT USAGE ON SCHEMA public TO %1").arg(user));
        // Covers the tables that exist at this moment; one created later needs its own grant.
        exec(db, QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO %1").arg(user));
        return;
    }
    // The Firebird branch grants table by table, so a table added to the schema must also be
    // listed here for the reader to see it.
    for (const char* table : {"FILIAL", "REGIAO", "OPERADOR", "COMPRADOR", "ARVPROD", "PRODUTO", "PRODUTO_PALAVRA",
                              "FORNECEDOR", "PRODFORN"})
        exec(db, QStringLiteral("GRANT SELECT ON %1 TO %2").arg(QLatin1String(table), user));
    exec(db, QStringLiteral("GRANT EXECUTE ON FUNCTION NVLSTR TO %1").arg(user));
}

namespace {
// A database this run made and could not fill is removed, so that no later run takes it for a good one.
void dropCreated(const DBGeral::ConnectionSettings& settings) noexcept
{
    // Runs while another exception is being handled, so nothing may escape; a failed drop is
    // ignored.
    try {
        if (is(settings.driver, "postgresql")) {
            // PostgreSQL does not drop the database a session is connected to, so this connects to
            // postgres. The caller must already have closed its own connection.
            DBGeral::ConnectionSettings maintenance = settings;
            maintenance.database = QStringLiteral("postgres");
            {
                QSqlDatabase db = openWritable(maintenance, QStringLiteral("supdemo_drop"));
                QSqlQuery(db).exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(settings.database));
            }
            QSqlDatabase::removeDatabase(QStringLiteral("supdemo_drop"));
        } else if (settings.host.isEmpty()) {
            QFile::remove(settings.database);
        }
    } catch (...) {
        // the original failure is the one to report
    }
}
} // namespace

// Runs the whole sequence on one named connection. With createDatabase off, the schema goes into
// the database already named by the settings, and a failure does not drop it.
DemoSummary create(const DBGeral::ConnectionSettings& given, const DemoOptions& options)
{
    DBGeral::ConnectionSettings settings = given;
    // The administrator replaces only the user name; the remaining settings stay as given.
    if (is(settings.driver, "firebird") && !options.adminUser.isEmpty())
        settings.user = options.adminUser;
    if (options.createDatabase)
        createDatabase(settings);
    const QString name = QStringLiteral("supdemo_fill");
    DemoSummary summary;
    {
        QSqlDatabase db = openWritable(settings, name);
        try {
            if (is(settings.driver, "sqlite")) {
                // Trades protection against a crash for speed during the load. It comes before the
                // transaction, as SQLite does not change these modes inside one.
                exec(db, QStringLiteral("PRAGMA journal_mode = OFF"));
                exec(db, QStringLiteral("PRAGMA synchronous = OFF"));
                // A negative size is in KiB: 262144 KiB is 256 MiB.
                exec(db, QStringLiteral("PRAGMA cache_size = -262144"));
            }
            // Secondary indexes are built once the rows are in: much faster than row by row.
            // So are the search words: filled in one statement, their triggers made afterwards.
            QStringList indexes, triggers;
            // Only statements that begin exactly with these words are postponed; CREATE UNIQUE
            // INDEX, for one, runs at once with the tables.
            for (const QString& statement : statements(schemaScript(settings.driver))) {
                if (statement.startsWith(QLatin1String("CREATE INDEX"), Qt::CaseInsensitive))
                    indexes << statement;
                else if (statement.startsWith(QLatin1String("CREATE TRIGGER"), Qt::CaseInsensitive))
                    triggers << statement;
                else
                    exec(db, statement);
            }
            // Starts after the schema statements, because Firebird can use a new table only once
            // its creation is committed. One transaction for all rows also avoids a commit per
            // statement.
            if (!db.transaction())
                throw EUserError(QStringLiteral("Não foi possível iniciar a transação: %1").arg(db.lastError().text()));
            summary = fill(db, settings.driver, options);
            // Needs the products, so it follows fill(), and shares its transaction so that
            // products and words are committed together.
            for (const QString& statement : searchFill(settings.driver))
                exec(db, statement);
            if (!db.commit())
                throw EUserError(QStringLiteral("Não foi possível gravar os dados: %1").arg(db.lastError().text()));
            // Indexes come first, then triggers, which from here on act on later changes only.
            for (const QString& statement : indexes + triggers)
                exec(db, statement);
            // Gives the query planner statistics on the loaded rows and new indexes; Firebird has
            // no such statement.
            if (!is(settings.driver, "firebird"))
                exec(db, QStringLiteral("ANALYZE"));
            grantReadOnly(db, settings.driver, options.readerUser);
        } catch (...) {
            // The order matters: the session is closed and its handle released before the
            // connection is removed, and only then can the database be dropped.
            db.rollback();
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            // Only a database this run was asked to create is removed.
            if (options.createDatabase)
                dropCreated(settings);
            throw;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return summary;
}

} // namespace DemoData
