#include "DBGeral.h"
#include "ServerError.h"
#include "core/Errors.h"
#include "core/SecretFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <cstring>
#include <ibase.h>
#include <libpq-fe.h>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DBGeral {

namespace {

// What DBGeral knows of each connection it opened; worker threads open and close theirs too.
struct Opened
{
    QString description;
    ConnectionSettings settings;
};

std::mutex& openedMutex()
{
    static std::mutex m;
    return m;
}

QHash<QString, Opened>& opened()
{
    static QHash<QString, Opened> map;
    return map;
}

bool isDriver(const ConnectionSettings& s, const char* name)
{
    return s.driver.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Driver texts are English and technical: say first, in Portuguese, what most likely happened.
QString reasonOf(const QString& driverText)
{
    const QString t = driverText.toLower();
    if (t.contains(u"password") || t.contains(u"user name and password") || t.contains(u"authentication"))
        return QStringLiteral("usuário ou senha inválidos");
    if (t.contains(u"connection refused") || t.contains(u"could not connect") || t.contains(u"network request") ||
        t.contains(u"timeout") || t.contains(u"could not translate host") || t.contains(u"no route"))
        return QStringLiteral("o servidor não respondeu");
    if (t.contains(u"too many connections") || t.contains(u"too many clients") || t.contains(u"connection slots"))
        return QStringLiteral("não há conexões livres no servidor");
    if (t.contains(u"does not exist") || t.contains(u"no such file") || t.contains(u"arquivo não encontrado") || t.contains(u"i/o error"))
        return QStringLiteral("o banco de dados não existe");
    return QStringLiteral("erro do servidor");
}

QString scrub(QString text, const QString& secret)
{
    if (!secret.isEmpty())
        text.replace(secret, QStringLiteral("***"));
    return text;
}

// NVLSTR(a, b): a unless it is null, else b.
void sqliteNvlstr(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    sqlite3_result_value(ctx, sqlite3_value_type(argv[0]) != SQLITE_NULL ? argv[0] : argv[1]);
}

// STRPOS(text, part): the 1-based character position of part in text, 0 when absent.
void sqliteStrpos(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const auto* part = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    const char* found = std::strstr(text, part);
    if (!found) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    int chars = 1;
    for (const char* p = text; p < found; ++p)
        if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) // UTF-8: count lead bytes only
            ++chars;
    sqlite3_result_int(ctx, chars);
}

// Thrown inside open() while the connection's handle is alive; open() removes the connection. system:
// the database could not be opened (EDatabaseError), else the connection was refused (EUserError).
struct OpenFailure
{
    QString sentence;
    QString detail;
    bool system = true;
};

// A check that failed for a reason of the system (the server went away, ran out of resources, shut
// down) rather than because of what it found; open() names the database.
struct CheckFailure
{
    QString detail;
    bool lost;
};

[[noreturn]] void failOpen(const ConnectionSettings& s, const QString&, const QString& detail, const QString& secret,
                           const QString& reason = QString())
{
    throw OpenFailure{QStringLiteral("Não foi possível abrir o banco de dados %1: %2.")
                          .arg(describe(s), reason.isEmpty() ? reasonOf(detail) : reason),
                      scrub(detail, secret)};
}

[[noreturn]] void refuse(const ConnectionSettings& s, const QString&, const QString& why)
{
    throw OpenFailure{QStringLiteral("O banco de dados %1 não foi aberto: %2").arg(describe(s), why), QString(),
                      false};
}

void throwIfSystem(const QSqlDatabase& db, const QSqlError& error)
{
    if (ServerError::isSystem(db, error))
        throw CheckFailure{error.text(), ServerError::isLostConnection(db, error)};
}

QString singleValue(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next()) {
        throwIfSystem(db, q.lastError());
        return QString();
    }
    return q.value(0).toString();
}

// The rows of a check query, first column; false when it failed, also in a later fetch: a check that
// could not read all its rows never passes for one that found nothing.
bool values(QSqlDatabase& db, const QString& sql, QStringList& out)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(sql)) {
        throwIfSystem(db, q.lastError());
        return false;
    }
    while (q.next())
        out << q.value(0).toString().trimmed();
    throwIfSystem(db, q.lastError());
    return !q.lastError().isValid();
}

[[noreturn]] void refuseWriter(const ConnectionSettings& s, const QString& name, const QString& user,
                               const QStringList& rights)
{
    refuse(s, name,
           QStringLiteral("o usuário '%1' pode alterar dados: tem direitos além de leitura (%2). Use um usuário que só tenha "
                          "leitura (SELECT).")
               .arg(user, rights.join(QStringLiteral("; "))));
}

// Firebird has no read-only transaction through this driver: the user must hold no right but reading,
// which is checked here instead of trusted. Rights come from the user, PUBLIC and the roles granted to
// them (and to those roles); EXECUTE on the schema's own helper functions is reading.
void checkFirebirdReader(const ConnectionSettings& s, const QString& name, QSqlDatabase& db)
{
    const QString user = singleValue(db, QStringLiteral("SELECT CURRENT_USER FROM RDB$DATABASE")).trimmed();
    static const QString grantees = QStringLiteral(
        "(P.RDB$USER IN (CURRENT_USER, 'PUBLIC') AND COALESCE(P.RDB$USER_TYPE, 8) = 8"
        " OR P.RDB$USER_TYPE = 13 AND (P.RDB$USER IN (SELECT M.RDB$RELATION_NAME FROM RDB$USER_PRIVILEGES M"
        "   WHERE M.RDB$PRIVILEGE = 'M' AND M.RDB$USER IN (CURRENT_USER, 'PUBLIC'))"
        "  OR P.RDB$USER IN (SELECT M2.RDB$RELATION_NAME FROM RDB$USER_PRIVILEGES M2 JOIN RDB$USER_PRIVILEGES M1"
        "   ON M2.RDB$USER = M1.RDB$RELATION_NAME AND M2.RDB$PRIVILEGE = 'M'"
        "   WHERE M1.RDB$PRIVILEGE = 'M' AND M1.RDB$USER IN (CURRENT_USER, 'PUBLIC'))))");
    QStringList rights;
    const bool read =
        values(db,
               QStringLiteral("SELECT FIRST 5 TRIM(P.RDB$PRIVILEGE) || ' ' || TRIM(COALESCE(P.RDB$RELATION_NAME, ''))"
                              " FROM RDB$USER_PRIVILEGES P WHERE ") +
                   grantees +
                   QStringLiteral(
                       " AND P.RDB$PRIVILEGE <> 'S'"
                       " AND NOT (P.RDB$PRIVILEGE = 'M' AND P.RDB$RELATION_NAME <> 'RDB$ADMIN')"
                       " AND NOT (P.RDB$PRIVILEGE = 'G' AND P.RDB$OBJECT_TYPE <> 14)"
                       " AND NOT (P.RDB$PRIVILEGE = 'X' AND P.RDB$OBJECT_TYPE = 15 AND P.RDB$RELATION_NAME = 'NVLSTR')"
                       " AND NOT (P.RDB$PRIVILEGE <> 'M' AND (P.RDB$RELATION_NAME STARTING WITH 'RDB$'"
                       "   OR P.RDB$RELATION_NAME STARTING WITH 'MON$' OR P.RDB$RELATION_NAME STARTING WITH 'SEC$'))"),
               rights) &&
        values(db,
               QStringLiteral(
                   "SELECT FIRST 5 'OWNER ' || TRIM(O.NAME) FROM ("
                   " SELECT RDB$RELATION_NAME AS NAME, RDB$OWNER_NAME AS OWNER, RDB$SYSTEM_FLAG AS SYS FROM RDB$RELATIONS"
                   " UNION ALL SELECT RDB$PROCEDURE_NAME, RDB$OWNER_NAME, RDB$SYSTEM_FLAG FROM RDB$PROCEDURES"
                   " UNION ALL SELECT RDB$FUNCTION_NAME, RDB$OWNER_NAME, RDB$SYSTEM_FLAG FROM RDB$FUNCTIONS"
                   " UNION ALL SELECT RDB$GENERATOR_NAME, RDB$OWNER_NAME, RDB$SYSTEM_FLAG FROM RDB$GENERATORS) O"
                   " WHERE COALESCE(O.SYS, 0) = 0 AND O.OWNER = CURRENT_USER"),
               rights);
    const QString owner = singleValue(
        db, QStringLiteral("SELECT RDB$OWNER_NAME FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'RDB$DATABASE'"))
                              .trimmed();
    if (user.isEmpty() || !read)
        refuse(s, name, QStringLiteral("não foi possível verificar os direitos do usuário."));
    if (user.compare(QLatin1String("SYSDBA"), Qt::CaseInsensitive) == 0 || user.compare(owner, Qt::CaseInsensitive) == 0)
        refuseWriter(s, name, user, {QStringLiteral("dono do banco de dados")});
    static const QHash<QString, QString> names = {
        {QStringLiteral("I"), QStringLiteral("INSERT em")},     {QStringLiteral("U"), QStringLiteral("UPDATE em")},
        {QStringLiteral("D"), QStringLiteral("DELETE em")},     {QStringLiteral("R"), QStringLiteral("REFERENCES em")},
        {QStringLiteral("X"), QStringLiteral("EXECUTE em")},    {QStringLiteral("G"), QStringLiteral("USAGE em")},
        {QStringLiteral("M"), QStringLiteral("membro do papel")}, {QStringLiteral("OWNER"), QStringLiteral("dono de")},
        {QStringLiteral("C"), QStringLiteral("CREATE")},        {QStringLiteral("L"), QStringLiteral("ALTER")},
        {QStringLiteral("O"), QStringLiteral("DROP")}};
    for (QString& r : rights) {
        const QString code = r.section(u' ', 0, 0);
        r = names.value(code, code) + r.mid(code.size());
    }
    if (!rights.isEmpty())
        refuseWriter(s, name, user, rights);
}

// PostgreSQL: statements run in read-only transactions, and the user must hold no right beyond reading
// either, through PUBLIC or any role it is a member of: writing or owning a table, using a sequence,
// executing a volatile function or a procedure of the database's own schemas, creating objects.
void checkPostgresReader(const ConnectionSettings& s, const QString& name, QSqlDatabase& db)
{
    if (singleValue(db, QStringLiteral("SHOW default_transaction_read_only")) != QLatin1String("on") ||
        singleValue(db, QStringLiteral("SHOW standard_conforming_strings")) != QLatin1String("on"))
        refuse(s, name, QStringLiteral("o servidor não aceitou uma sessão somente de leitura."));
    static const QString ours = QStringLiteral(
        "n.nspname NOT IN ('pg_catalog', 'information_schema') AND n.nspname NOT LIKE 'pg\\_toast%' "
        "AND n.nspname NOT LIKE 'pg\\_temp%'");
    const QString sql = QStringLiteral(
        "WITH me AS (SELECT oid, rolname FROM pg_roles WHERE pg_has_role(current_user, oid, 'MEMBER'))"
        " SELECT what FROM ("
        "  SELECT 'papel ' || r.rolname || ' com atributo de administração' AS what FROM pg_roles r JOIN me ON me.oid = r.oid"
        "   WHERE r.rolsuper OR r.rolcreaterole OR r.rolcreatedb OR r.rolreplication OR r.rolbypassrls"
        "   OR r.rolname IN ('pg_write_server_files', 'pg_execute_server_program', 'pg_signal_backend')"
        "  UNION ALL SELECT 'escrita em ' || n.nspname || '.' || c.relname FROM pg_class c"
        "   JOIN pg_namespace n ON n.oid = c.relnamespace CROSS JOIN me"
        "   WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') AND %1"
        "   AND (has_table_privilege(me.oid, c.oid, 'INSERT, UPDATE, DELETE, TRUNCATE, REFERENCES, TRIGGER')"
        "    OR has_any_column_privilege(me.oid, c.oid, 'INSERT, UPDATE, REFERENCES'))"
        "  UNION ALL SELECT 'uso da sequência ' || n.nspname || '.' || c.relname FROM pg_class c"
        "   JOIN pg_namespace n ON n.oid = c.relnamespace CROSS JOIN me"
        "   WHERE c.relkind = 'S' AND %1 AND has_sequence_privilege(me.oid, c.oid, 'USAGE, UPDATE')"
        "  UNION ALL SELECT 'EXECUTE em ' || n.nspname || '.' || p.proname FROM pg_proc p"
        "   JOIN pg_namespace n ON n.oid = p.pronamespace CROSS JOIN me"
        "   WHERE %1 AND (p.prokind = 'p' OR p.provolatile = 'v') AND has_function_privilege(me.oid, p.oid, 'EXECUTE')"
        "  UNION ALL SELECT 'CREATE no esquema ' || n.nspname FROM pg_namespace n CROSS JOIN me"
        "   WHERE %1 AND has_schema_privilege(me.oid, n.oid, 'CREATE')"
        "  UNION ALL SELECT 'CREATE no banco ' || current_database() FROM me"
        "   WHERE has_database_privilege(me.oid, current_database(), 'CREATE')"
        " ) w LIMIT 5").arg(ours);
    QStringList rights;
    const QString user = singleValue(db, QStringLiteral("SELECT current_user"));
    if (user.isEmpty() || !values(db, sql, rights))
        refuse(s, name, QStringLiteral("não foi possível verificar os direitos do usuário."));
    if (!rights.isEmpty())
        refuseWriter(s, name, user, rights);
}

// SQLite: the file is open read-only, asked of SQLite itself.
void checkSqliteReadOnly(const ConnectionSettings& s, const QString& name, QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0 ||
        sqlite3_db_readonly(*static_cast<sqlite3* const*>(handle.data()), "main") != 1)
        refuse(s, name, QStringLiteral("o arquivo não foi aberto somente para leitura."));
}

// The server's notices (a backend told to end by a crash of another, RAISE NOTICE) would be printed raw
// on standard error by libpq; they go to the log instead, and the failure that follows is said once.
Q_LOGGING_CATEGORY(serverNotices, "sup.database.notice")

void noticeToLog(void*, const char* message)
{
    qCInfo(serverNotices, "PostgreSQL: %s", QString::fromUtf8(message).trimmed().toUtf8().constData());
}

void routeNotices(QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (handle.isValid() && qstrcmp(handle.typeName(), "pg_conn*") == 0)
        if (PGconn* conn = *static_cast<PGconn* const*>(handle.constData()))
            PQsetNoticeProcessor(conn, noticeToLog, nullptr);
}

// The Firebird server as Qt's driver names it: "host/port:path" ("host:path" on the default port), or
// the database as given ("host:path" there, or a local file).
QString firebirdTarget(const ConnectionSettings& s)
{
    if (s.host.isEmpty())
        return s.database;
    const QString host = s.port > 0 ? QStringLiteral("%1/%2").arg(s.host).arg(s.port) : s.host;
    return host + u':' + s.database;
}

void appendItem(QByteArray& dpb, char item, const QByteArray& value)
{
    dpb.append(item);
    dpb.append(static_cast<char>(qMin<qsizetype>(value.size(), 255)));
    dpb.append(value.left(255));
}

// Qt's driver passes no connection timeout to the Firebird client, which then waits up to 180 s for a
// server that accepts the connection and never answers. The same attach is tried first with the
// client's ConnectionTimeout set through the DPB, and ended at once: a silent server fails here within
// the configured time, a live one is attached to again by the driver.
void probeFirebird(const ConnectionSettings& s, const QString& name, const QString& secret)
{
    QByteArray dpb(1, static_cast<char>(isc_dpb_version1));
    appendItem(dpb, isc_dpb_user_name, s.user.toUtf8());
    appendItem(dpb, isc_dpb_password, secret.toUtf8());
    appendItem(dpb, isc_dpb_config, QByteArray("ConnectionTimeout=") + QByteArray::number(s.connectTimeout));
    const QByteArray target = firebirdTarget(s).toUtf8();
    ISC_STATUS_ARRAY status{};
    isc_db_handle handle = 0;
    const bool attached = isc_attach_database(status, static_cast<short>(target.size()), target.constData(), &handle,
                                              static_cast<short>(dpb.size()), dpb.constData()) == 0;
    dpb.fill('\0');
    if (attached) {
        isc_detach_database(status, &handle);
        return;
    }
    QStringList texts;
    const ISC_STATUS* p = status;
    char text[512];
    while (fb_interpret(text, sizeof text, &p) > 0)
        texts << QString::fromUtf8(text);
    // What the client says when the server accepted and did not answer within ConnectionTimeout.
    const bool silent = status[1] == isc_connect_reject;
    failOpen(s, name, texts.join(u' '), secret,
             silent ? QStringLiteral("o servidor não respondeu em %1 s").arg(s.connectTimeout) : QString());
}

} // namespace

QString connectionName()
{
    return QStringLiteral("dtmDBGeral");
}

ConnectionSettings fromSettings(QSettings& settings)
{
    ConnectionSettings c;
    settings.beginGroup(QStringLiteral("database"));
    c.driver = settings.value(QStringLiteral("driver"), QStringLiteral("sqlite")).toString();
    c.database = settings.value(QStringLiteral("database")).toString();
    c.host = settings.value(QStringLiteral("host")).toString();
    c.port = settings.value(QStringLiteral("port"), 0).toInt();
    c.user = settings.value(QStringLiteral("user")).toString();
    c.passwordEnv = settings.value(QStringLiteral("password_env")).toString();
    c.passwordFile = settings.value(QStringLiteral("password_file")).toString();
    const QString timeout = settings.value(QStringLiteral("connect_timeout")).toString().trimmed();
    const bool clearPassword = settings.contains(QStringLiteral("password"));
    settings.endGroup();
    if (!timeout.isEmpty()) {
        bool number = false;
        c.connectTimeout = timeout.toInt(&number);
        if (!number || c.connectTimeout < 1 || c.connectTimeout > kMaxConnectTimeout)
            throw EUserError(QStringLiteral("O tempo de espera da conexão ('connect_timeout=%1' em [database]) deve "
                                            "ser um número inteiro de segundos, de 1 a %2.")
                                 .arg(timeout)
                                 .arg(kMaxConnectTimeout));
    }
    if (clearPassword)
        throw EUserError(QStringLiteral("A senha do banco de dados não pode ficar no arquivo de configuração. "
                                        "Remova a chave 'password' e use 'password_env' (uma variável de ambiente) "
                                        "ou 'password_file' (um arquivo legível só pelo dono)."));
    return c;
}

QString qtDriver(const QString& driver)
{
    if (driver.compare(QLatin1String("sqlite"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("QSQLITE");
    if (driver.compare(QLatin1String("firebird"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("QIBASE");
    if (driver.compare(QLatin1String("postgresql"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("QPSQL");
    throw EUserError(QStringLiteral("Tipo de banco de dados desconhecido: '%1'. Use sqlite, firebird ou postgresql.")
                         .arg(driver));
}

QString describe(const ConnectionSettings& s)
{
    if (isDriver(s, "sqlite"))
        return QStringLiteral("SQLite '%1'").arg(s.database);
    QString where;
    if (!s.host.isEmpty())
        where = s.port > 0 ? QStringLiteral(" em %1:%2").arg(s.host).arg(s.port) : QStringLiteral(" em %1").arg(s.host);
    const QString who = s.user.isEmpty() ? QString() : QStringLiteral(" (usuário %1)").arg(s.user);
    const QString kind = isDriver(s, "firebird") ? QStringLiteral("Firebird") : isDriver(s, "postgresql")
                                                                              ? QStringLiteral("PostgreSQL")
                                                                              : s.driver;
    return QStringLiteral("%1 '%2'%3%4").arg(kind, s.database, where, who);
}

QString description(const QString& name)
{
    {
        std::lock_guard lock(openedMutex());
        const auto it = opened().constFind(name);
        if (it != opened().cend())
            return it->description;
    }
    return QStringLiteral("'%1'").arg(QSqlDatabase::database(name, false).databaseName());
}

QString password(const ConnectionSettings& s)
{
    if (!s.passwordEnv.isEmpty()) {
        if (!qEnvironmentVariableIsSet(s.passwordEnv.toLocal8Bit().constData()))
            throw EUserError(QStringLiteral("A variável de ambiente '%1', que deve conter a senha do banco de dados "
                                            "%2, não está definida.")
                                 .arg(s.passwordEnv, describe(s)));
        return qEnvironmentVariable(s.passwordEnv.toLocal8Bit().constData());
    }
    if (s.passwordFile.isEmpty())
        return QString();
    return SecretFile::read(s.passwordFile, QStringLiteral("do banco de dados %1").arg(describe(s)));
}

void registerSqliteFunctions(const QString& name)
{
    QSqlDatabase db = QSqlDatabase::database(name, false);
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw EUserError(QStringLiteral("A conexão %1 não é SQLite.").arg(description(name)));
    sqlite3* h = *static_cast<sqlite3* const*>(handle.data());
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    if (sqlite3_create_function_v2(h, "NVLSTR", 2, flags, nullptr, sqliteNvlstr, nullptr, nullptr, nullptr) !=
            SQLITE_OK ||
        sqlite3_create_function_v2(h, "STRPOS", 2, flags, nullptr, sqliteStrpos, nullptr, nullptr, nullptr) !=
            SQLITE_OK)
        throw EUserError(QStringLiteral("Não foi possível registrar as funções NVLSTR e STRPOS no banco de dados %1.")
                             .arg(description(name)));
}

void open(const ConnectionSettings& settings, const QString& name)
{
    const QString driver = qtDriver(settings.driver);
    const QString secret = password(settings);
    close(name);
    QString failure, failureDetail;
    bool system = false;
    try {
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, name);
        if (!db.isValid())
            failOpen(settings, name, QStringLiteral("o driver %1 não está instalado").arg(driver), secret);
        db.setDatabaseName(settings.database);
        if (isDriver(settings, "sqlite")) {
            // A read-only open would otherwise create an empty file on some paths; say what is wrong.
            if (!QFileInfo(settings.database).isFile())
                failOpen(settings, name, QStringLiteral("arquivo não encontrado"), secret);
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        } else {
            db.setHostName(settings.host);
            if (settings.port > 0)
                db.setPort(settings.port);
            db.setUserName(settings.user);
            db.setPassword(secret);
            if (isDriver(settings, "firebird")) {
                db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
                if (!settings.host.isEmpty() || settings.database.contains(u':'))
                    probeFirebird(settings, name, secret);
            } else { // jit off: the server compiles a long report's plan for most of a second, deaf to a cancel;
                     // lock_timeout: a read waits behind no one's table lock (an ALTER left open) for ever
                db.setConnectOptions(
                    QStringLiteral("connect_timeout=%1;options='-c default_transaction_read_only=on "
                                   "-c standard_conforming_strings=on -c jit=off -c lock_timeout=60s'")
                        .arg(settings.connectTimeout));
            }
        }
        if (!db.open())
            failOpen(settings, name, db.lastError().text(), secret);
        db.setPassword(QString()); // no copy of it stays in memory longer than the login
        routeNotices(db);
        if (isDriver(settings, "sqlite")) {
            checkSqliteReadOnly(settings, name, db);
            registerSqliteFunctions(name);
        } else if (isDriver(settings, "postgresql")) {
            checkPostgresReader(settings, name, db);
        } else {
            checkFirebirdReader(settings, name, db);
        }
    } catch (const OpenFailure& f) {
        failure = f.sentence;
        failureDetail = f.detail;
        system = f.system;
    } catch (const CheckFailure& f) {
        failure = QStringLiteral("Não foi possível abrir o banco de dados %1: %2.")
                      .arg(describe(settings), f.lost ? QStringLiteral("a conexão com o servidor foi perdida")
                                                      : QStringLiteral("o servidor falhou"));
        failureDetail = scrub(f.detail, secret);
        system = true;
    } catch (const EUserError& e) {
        failure = e.sentence();
        failureDetail = e.detail();
        system = false;
    }
    if (!failure.isEmpty()) {
        QSqlDatabase::removeDatabase(name);
        if (system)
            throw EDatabaseError(failure, failureDetail);
        throw EUserError(failure, failureDetail);
    }
    std::lock_guard lock(openedMutex());
    opened().insert(name, Opened{describe(settings), settings});
}

void openCopy(const QString& source, const QString& name)
{
    ConnectionSettings settings;
    {
        std::lock_guard lock(openedMutex());
        const auto it = opened().constFind(source);
        if (it == opened().cend())
            throw EUserError(QStringLiteral("A conexão '%1' não foi aberta pelo sistema: não há como abrir uma cópia dela.")
                                 .arg(source));
        settings = it->settings;
    }
    if (name == source)
        throw EUserError(QStringLiteral("A cópia da conexão '%1' precisa de um nome próprio.").arg(source));
    open(settings, name);
}

void close(const QString& name)
{
    if (QSqlDatabase::contains(name))
        QSqlDatabase::removeDatabase(name);
    std::lock_guard lock(openedMutex());
    opened().remove(name);
}

void mapReads(const QString& name)
{
    const QSqlDatabase db = QSqlDatabase::database(name, false);
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return;
    // As large as the library allows (it caps the size at its own limit); a file larger than this is
    // read through the page cache past it.
    sqlite3_exec(*static_cast<sqlite3* const*>(handle.data()), "PRAGMA mmap_size = 4294967296", nullptr, nullptr,
                 nullptr);
}

bool isOpen(const QString& name)
{
    return QSqlDatabase::contains(name) && QSqlDatabase::database(name, false).isOpen();
}

} // namespace DBGeral
