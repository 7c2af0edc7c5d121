#include "DBGeral.h"
#include "core/Errors.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <cstring>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DBGeral {

namespace {

QHash<QString, QString>& descriptions()
{
    static QHash<QString, QString> map;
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
    if (t.contains(u"does not exist") || t.contains(u"no such file") || t.contains(u"i/o error"))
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

// Thrown inside open() while the connection's handle is alive; open() removes the connection.
struct OpenFailure
{
    QString text;
};

[[noreturn]] void failOpen(const ConnectionSettings& s, const QString&, const QString& detail, const QString& secret)
{
    throw OpenFailure{QStringLiteral("Não foi possível abrir o banco de dados %1: %2.\n%3")
                          .arg(describe(s), reasonOf(detail), scrub(detail, secret).trimmed())};
}

[[noreturn]] void refuse(const ConnectionSettings& s, const QString&, const QString& why)
{
    throw OpenFailure{QStringLiteral("O banco de dados %1 não foi aberto: %2").arg(describe(s), why)};
}

QString singleValue(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next())
        return QString();
    return q.value(0).toString();
}

// Firebird has no read-only session through this driver: the user must hold no right to change
// anything, which is checked here instead of trusted.
void checkFirebirdReader(const ConnectionSettings& s, const QString& name, QSqlDatabase& db)
{
    const QString user = singleValue(db, QStringLiteral("SELECT CURRENT_USER FROM RDB$DATABASE")).trimmed();
    const QString writes = singleValue(
        db, QStringLiteral("SELECT COUNT(*) FROM RDB$USER_PRIVILEGES P JOIN RDB$RELATIONS R"
                           " ON R.RDB$RELATION_NAME = P.RDB$RELATION_NAME"
                           " WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 AND P.RDB$PRIVILEGE IN ('I', 'U', 'D')"
                           " AND P.RDB$USER IN (CURRENT_USER, 'PUBLIC')"));
    const QString owner = singleValue(
        db, QStringLiteral("SELECT RDB$OWNER_NAME FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'RDB$DATABASE'"))
                              .trimmed();
    if (user.isEmpty() || writes.isEmpty())
        refuse(s, name, QStringLiteral("não foi possível verificar os direitos do usuário."));
    if (user.compare(QLatin1String("SYSDBA"), Qt::CaseInsensitive) == 0 ||
        user.compare(owner, Qt::CaseInsensitive) == 0 || writes != QLatin1String("0"))
        refuse(s, name,
               QStringLiteral("o usuário '%1' pode alterar dados. Use um usuário que só tenha direito de leitura "
                              "(SELECT).")
                   .arg(user));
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
    const bool clearPassword = settings.contains(QStringLiteral("password"));
    settings.endGroup();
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
    const auto it = descriptions().constFind(name);
    if (it != descriptions().cend())
        return *it;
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
    struct stat st{};
    const QByteArray path = QFile::encodeName(s.passwordFile);
    if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        throw EUserError(
            QStringLiteral("O arquivo de senha '%1' do banco de dados %2 não existe.").arg(s.passwordFile, describe(s)));
    if (st.st_uid != ::geteuid() || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        throw EUserError(QStringLiteral("O arquivo de senha '%1' do banco de dados %2 pode ser lido por outros "
                                        "usuários. Deixe-o legível só pelo dono (chmod 600).")
                             .arg(s.passwordFile, describe(s)));
    QFile file(s.passwordFile);
    if (!file.open(QIODevice::ReadOnly))
        throw EUserError(QStringLiteral("Não foi possível ler o arquivo de senha '%1' do banco de dados %2.")
                             .arg(s.passwordFile, describe(s)));
    QString text = QString::fromUtf8(file.readAll());
    while (text.endsWith(u'\n') || text.endsWith(u'\r')) // the file's final newline is no part of it
        text.chop(1);
    return text;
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
    QString failure;
    try {
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, name);
        if (!db.isValid())
            failOpen(settings, name, QStringLiteral("driver %1 not available").arg(driver), secret);
        db.setDatabaseName(settings.database);
        if (isDriver(settings, "sqlite")) {
            // A read-only open would otherwise create an empty file on some paths; say what is wrong.
            if (!QFileInfo(settings.database).isFile())
                failOpen(settings, name, QStringLiteral("no such file"), secret);
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        } else {
            db.setHostName(settings.host);
            if (settings.port > 0)
                db.setPort(settings.port);
            db.setUserName(settings.user);
            db.setPassword(secret);
            if (isDriver(settings, "firebird"))
                db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
            else
                db.setConnectOptions(
                    QStringLiteral("connect_timeout=5;options='-c default_transaction_read_only=on'"));
        }
        if (!db.open())
            failOpen(settings, name, db.lastError().text(), secret);
        db.setPassword(QString()); // no copy of it stays in memory longer than the login
        if (isDriver(settings, "sqlite")) {
            registerSqliteFunctions(name);
        } else if (isDriver(settings, "postgresql")) {
            if (singleValue(db, QStringLiteral("SHOW default_transaction_read_only")) != QLatin1String("on"))
                refuse(settings, name, QStringLiteral("o servidor não aceitou uma sessão somente de leitura."));
        } else {
            checkFirebirdReader(settings, name, db);
        }
    } catch (const OpenFailure& f) {
        failure = f.text;
    } catch (const EUserError& e) {
        failure = e.text();
    }
    if (!failure.isEmpty()) {
        QSqlDatabase::removeDatabase(name);
        throw EUserError(failure);
    }
    descriptions().insert(name, describe(settings));
}

void close(const QString& name)
{
    if (QSqlDatabase::contains(name))
        QSqlDatabase::removeDatabase(name);
    descriptions().remove(name);
}

bool isOpen(const QString& name)
{
    return QSqlDatabase::contains(name) && QSqlDatabase::database(name, false).isOpen();
}

} // namespace DBGeral
