// supdemo: creates a demo database (schema and deterministic data) on SQLite, Firebird or PostgreSQL.
#include "DemoData.h"
#include "core/Errors.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

// Reads the command line into connection settings and demo options, hands both to DemoData::create
// and prints the counts it returns. The exit code is 0 on success, 1 when creation throws an
// EUserError and 2 when the arguments are unusable, so a script can tell the last two apart.
int main(int argc, char** argv)
{
    // The application object has to exist before parser.process, which takes the arguments from
    // it.
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Cria um banco de dados de demonstração."));
    parser.addHelpOption();
    const QCommandLineOption driver({QStringLiteral("d"), QStringLiteral("driver")},
                                    QStringLiteral("sqlite, firebird ou postgresql (padrão: sqlite)."),
                                    QStringLiteral("driver"), QStringLiteral("sqlite"));
    const QCommandLineOption database(QStringLiteral("database"),
                                      QStringLiteral("Arquivo (SQLite, Firebird) ou nome do banco (PostgreSQL)."),
                                      QStringLiteral("database"));
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Servidor (vazio: arquivo local)."),
                                  QStringLiteral("host"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Porta do servidor."), QStringLiteral("port"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Usuário que cria as tabelas."),
                                  QStringLiteral("user"));
    // The password has no option of its own: the command line carries only the name of a variable
    // or of a file, so the secret does not show up in a process list or shell history.
    const QCommandLineOption passwordEnv(QStringLiteral("password-env"),
                                         QStringLiteral("Variável de ambiente com a senha."), QStringLiteral("name"));
    const QCommandLineOption passwordFile(QStringLiteral("password-file"),
                                          QStringLiteral("Arquivo (modo 600) com a senha."), QStringLiteral("file"));
    const QCommandLineOption reader(QStringLiteral("reader"),
                                    QStringLiteral("Usuário que recebe só leitura (padrão SUP_LEITOR; vazio: nenhum)."),
                                    QStringLiteral("user"), QStringLiteral("SUP_LEITOR"));
    const QCommandLineOption products(QStringLiteral("products"),
                                      QStringLiteral("Número de produtos (padrão 3000; 1000000 para escala)."),
                                      QStringLiteral("n"), QStringLiteral("3000"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Semente (padrão 1)."), QStringLiteral("s"),
                                  QStringLiteral("1"));
    const QCommandLineOption picture(QStringLiteral("picture"), QStringLiteral("Máscara do código de produto."),
                                     QStringLiteral("picture"), QStringLiteral("99.99.999.9999"));
    const QCommandLineOption existing(QStringLiteral("existing"),
                                      QStringLiteral("Usa um banco já criado (só cria as tabelas)."));
    parser.addOptions({driver, database, host, port, user, passwordEnv, passwordFile, reader, products, seed, picture,
                       existing});
    // With --help or an unknown option, process prints its text and ends the program here, so
    // nothing below runs.
    parser.process(app);

    DBGeral::ConnectionSettings settings;
    settings.driver = parser.value(driver);
    settings.database = parser.value(database);
    settings.host = parser.value(host);
    // Without --port the text is empty and toInt gives 0.
    settings.port = parser.value(port).toInt();
    settings.user = parser.value(user);
    settings.passwordEnv = parser.value(passwordEnv);
    settings.passwordFile = parser.value(passwordFile);
    DemoOptions options;
    bool ok = true;
    // toInt reports bad text only through ok: "abc" gives 0 with ok false, while a typed "0" gives
    // 0 with ok true and is accepted as a database without products.
    options.products = parser.value(products).toInt(&ok);
    if (!ok || options.products < 0 || settings.database.isEmpty()) {
        std::fprintf(stderr, "supdemo: informe --database e um --products válido (veja --help).\n");
        return 2;
    }
    // The seed is read as an unsigned 64-bit number, the same width as the state of
    // DemoNames::Random.
    options.seed = parser.value(seed).toULongLong();
    options.picture = parser.value(picture);
    options.readerUser = parser.value(reader);
    // The flag is inverted: giving --existing turns the creation of the database off.
    options.createDatabase = !parser.isSet(existing);
    // Without --user, adminUser keeps the default that DemoOptions gives it.
    if (!settings.user.isEmpty())
        options.adminUser = settings.user;
    try {
        QElapsedTimer timer;
        timer.start();
        const DemoSummary s = DemoData::create(settings, options);
        // The arguments must stay in the order of the format: seven counts as %d, then the time,
        // turned from milliseconds into seconds, so 2500 prints as 2.5.
        std::printf("%s: %d filiais, %d regiões, %d compradores, %d nós da árvore, %d produtos, %d fornecedores, "
                    "%d ofertas em %.1f s\n",
                    qPrintable(DBGeral::describe(settings)), s.branches, s.regions, s.buyers, s.treeNodes, s.products,
                    s.suppliers, s.offers, static_cast<double>(timer.elapsed()) / 1000.0);
    } catch (const EUserError& e) {
        // EDatabaseError derives from EUserError, so a lost connection ends here too, with the
        // driver's detail included in text().
        std::fprintf(stderr, "supdemo: %s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}
