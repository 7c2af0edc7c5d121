/*
 * Turns the command line into HostOptions or one error sentence, and writes the help and version
 * texts. One table of options drives recognition, the need for a value, repetition and the help
 * listing. Parsing goes left to right, stores each value and notes which options were given; the
 * rules between options are checked only after the last argument, so their order on the line is
 * free. The first error ends the parse, and a request for help or version ends it at once without
 * those checks.
 */
#include "HostOptions.h"

#include <QRegularExpression>
#include <QSet>

#ifndef SUP_VERSION
// Used when the build passes no version; versionText then answers "suphost 0".
#define SUP_VERSION "0"
#endif

namespace {

// A new option needs a value here, a row in kOptions and a case in the switch of parse.
enum class Opt {
    Help,
    Version,
    Config,
    Demo,
    Open,
    Screenshot,
    Headless,
    Timeout,
    Set,
    Pick,
    Variant,
    Command,
    Output,
    Format,
    Title,
    DryRun,
    SendAgain
};

// What parse, crossCheck and helpText need to know about one option. Names are compared as
// Latin-1, while the value and help texts are read as UTF-8 and may carry accents.
struct OptionRow
{
    Opt id;
    // Without the leading dashes, which dashed adds for messages and help.
    const char* name;
    const char* value; // nullptr: a flag
    const char* help;
    // When set, crossCheck refuses the option unless the run mode is Headless.
    bool headlessOnly;
    // When not set, parse refuses a second use instead of letting the last one win.
    bool repeatable;
};

// The host's options, in the order --help lists them.
constexpr OptionRow kOptions[] = {
    {Opt::Help, "help", nullptr, "Mostra esta ajuda e sai.", false, false},
    {Opt::Version, "version", nullptr, "Mostra a versão e sai.", false, false},
    {Opt::Config, "config", "arquivo",
     "Arquivo de configuração (padrão: ~/.config/SupApp/suphost/suphost.ini, senão o do sistema, "
     "/etc/suphost/suphost.ini).",
     false, false},
    {Opt::Demo, "demo", nullptr, "Usa o banco SQLite de demonstração.", false, false},
    {Opt::Open, "open", "tela", "Abre uma tela ao iniciar (por exemplo SUP00300).", false, false},
    {Opt::Screenshot, "screenshot", "arquivo.png", "Grava uma imagem PNG da tela aberta e sai.", false,
     false},
    {Opt::Headless, "headless", nullptr, "Roda a tela sem janela e sai com o resultado do comando.", false,
     false},
    {Opt::Timeout, "timeout", "segundos", "Interrompe a execução (status 3) quando passar deste tempo.",
     false, false},
    {Opt::Set, "set", "NOME=VALOR", "Preenche um controle (com --headless; datas dd/mm/aaaa ou aaaa-mm-dd).",
     true, true},
    {Opt::Pick, "pick", "BOTÃO=COD,COD",
     "Escolhe os códigos na lista de um botão de pesquisa (com --headless).", true, true},
    {Opt::Variant, "variant", "nome",
     "Carrega uma variante salva (pessoal ou compartilhada) antes de --set e --pick (com --headless).", true,
     false},
    {Opt::Command, "command", "comando", "print, saveas, export, burst ou send (com --headless).", true, false},
    {Opt::Output, "output", "arquivo",
     "Arquivo de saída: o PDF de print, a planilha de export; a pasta dos PDFs por fornecedor de burst.", true,
     false},
    {Opt::Format, "format", "csv|xlsx", "Formato da planilha de export: csv ou xlsx.", true, false},
    {Opt::Title, "title", "título", "Título da cópia de saveas.", true, false},
    {Opt::DryRun, "dry-run", nullptr,
     "Com send: lista fornecedores, endereços e páginas, e os sem endereço; não envia nada.", true, false},
    {Opt::SendAgain, "send-again", nullptr, "Com send: envia de novo também o que já foi enviado.", true, false},
};

// Qt's own options: QApplication reads them from argv; here they are only stepped over.
const QSet<QString>& qtOptionsWithValue()
{
    // For these the following argument is skipped too; a name missing here would be reported as an
    // unknown option.
    static const QSet<QString> set = {QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
                                      QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
                                      QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowtitle"),
                                      QStringLiteral("qwindowicon"),     QStringLiteral("display"),
                                      QStringLiteral("geometry"),        QStringLiteral("style"),
                                      QStringLiteral("stylesheet"),      QStringLiteral("session")};
    return set;
}

const QSet<QString>& qtFlags()
{
    // These take no value, so only the argument itself is skipped.
    static const QSet<QString> set = {QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                                      QStringLiteral("nograb"), QStringLiteral("dograb"),
                                      QStringLiteral("sync")};
    return set;
}

// The match is exact and case-sensitive, with no abbreviations. The pointer is into the constant
// table, so it stays valid for the whole run; nullptr means the name is unknown.
const OptionRow* findOption(const QString& name)
{
    for (const OptionRow& row : kOptions)
        if (name == QLatin1String(row.name))
            return &row;
    return nullptr;
}

// ASCII letters, digits and underscore only, not starting with a digit.
bool isIdentifier(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

// NAME=VALUE: the name a control's, the value anything (empty too).
bool splitAssignment(const QString& text, QString& name, QString& value)
{
    // Cuts at the first equals sign, so the value may hold more of them: "edtObs=a=b" gives
    // "edtObs" and "a=b". Text with no sign, or with nothing before it, is refused.
    const qsizetype eq = text.indexOf(u'=');
    if (eq <= 0)
        return false;
    name = text.left(eq);
    value = text.mid(eq + 1);
    // The name and value are already filled in by now, so callers must not use them when the
    // result is false.
    return isIdentifier(name);
}

QString dashed(const char* name)
{
    return QStringLiteral("--") + QLatin1String(name);
}

// The checks across options, once every option has been read.
QString crossCheck(const HostOptions& o, const QSet<Opt>& given)
{
    const bool headless = o.mode == HostOptions::Mode::Headless;
    // Looks at what was given, not at the mode: both options set the mode and the later one would
    // have overwritten the earlier.
    if (given.contains(Opt::Headless) && given.contains(Opt::Screenshot))
        return QStringLiteral("Use --headless ou --screenshot, não os dois.");
    if (given.contains(Opt::Demo) && given.contains(Opt::Config))
        return QStringLiteral("Use --config ou --demo, não os dois.");
    // "--config=" passes the parse with an empty value; the set of given options tells that apart
    // from no --config at all.
    if (given.contains(Opt::Config) && o.config.isEmpty())
        return QStringLiteral("Informe o arquivo de configuração em --config.");
    if (given.contains(Opt::Screenshot) && o.screenshot.isEmpty())
        return QStringLiteral("Informe o arquivo PNG em --screenshot.");
    // Goes in table order, so when several such options are misplaced the message names the one
    // listed first in the help.
    if (!headless)
        for (const OptionRow& row : kOptions)
            if (row.headlessOnly && given.contains(row.id))
                return QStringLiteral("A opção %1 só vale com --headless.").arg(dashed(row.name));
    // A run with a window needs nothing more; the rules below concern the headless request alone.
    if (!headless)
        return {};
    if (o.open.isEmpty())
        return QStringLiteral("Informe a tela com --open (por exemplo --open SUP00300).");
    if (o.request.command.isEmpty())
        return QStringLiteral("Informe o comando com --command: print, saveas, export, burst ou send.");
    // Tested before the command itself is known to be valid, so an unknown command given with
    // --format gets this message first.
    if (given.contains(Opt::Format) && o.request.command != QLatin1String("export"))
        return QStringLiteral("--format só vale com --command export.");
    if ((given.contains(Opt::DryRun) || given.contains(Opt::SendAgain)) && o.request.command != QLatin1String("send"))
        return QStringLiteral("--dry-run e --send-again só valem com --command send.");
    // Each command has its own needs and refusals, so that an option it would not use is reported
    // instead of ignored. Command names must match exactly: "Print" falls through to the unknown
    // command message.
    if (o.request.command == QLatin1String("print")) {
        if (o.request.output.isEmpty())
            return QStringLiteral("Informe o arquivo PDF com --output.");
        if (given.contains(Opt::Title))
            return QStringLiteral("--title só vale com --command saveas.");
    } else if (o.request.command == QLatin1String("export")) {
        // parse has already trimmed and lower-cased the format, so "CSV" is accepted.
        if (o.request.format != QLatin1String("csv") && o.request.format != QLatin1String("xlsx"))
            return QStringLiteral("Informe o formato com --format: csv ou xlsx.");
        if (o.request.output.isEmpty())
            return QStringLiteral("Informe o arquivo da planilha com --output.");
        if (given.contains(Opt::Title))
            return QStringLiteral("--title só vale com --command saveas.");
    } else if (o.request.command == QLatin1String("saveas")) {
        // A title of spaces alone is refused, but an accepted one keeps its outer spaces.
        if (o.request.title.trimmed().isEmpty())
            return QStringLiteral("Informe o título da cópia com --title.");
        if (given.contains(Opt::Output))
            return QStringLiteral("--output só vale com --command print ou export.");
    } else if (o.request.command == QLatin1String("burst")) {
        if (o.request.output.isEmpty())
            return QStringLiteral("Informe a pasta dos PDFs por fornecedor com --output.");
        if (given.contains(Opt::Title))
            return QStringLiteral("--title só vale com --command saveas.");
    } else if (o.request.command == QLatin1String("send")) {
        if (given.contains(Opt::Output) || given.contains(Opt::Title))
            return QStringLiteral("--output e --title não valem com --command send.");
    } else {
        return QStringLiteral("Comando '%1' desconhecido: use print, saveas, export, burst ou send.")
            .arg(o.request.command);
    }
    // An empty text means that the options agree with each other.
    return {};
}

} // namespace

namespace HostCommandLine {

// Reads dd/mm/yyyy or yyyy-mm-dd with every digit present: "05/03/2024" and "2024-03-05" both give
// 5 March 2024, while "5/3/2024" gives nothing.
std::optional<QDate> requestDate(const QString& text)
{
    static const QRegularExpression br(QStringLiteral("^([0-9]{2})/([0-9]{2})/([0-9]{4})$"));
    static const QRegularExpression iso(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})$"));
    // Starts out invalid, so text in neither form ends in the same refusal as an impossible day
    // such as 31/02/2024.
    QDate date;
    if (const auto m = br.match(text); m.hasMatch())
        date = QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    else if (const auto m2 = iso.match(text); m2.hasMatch())
        date = QDate(m2.captured(1).toInt(), m2.captured(2).toInt(), m2.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// The list must not include the program name, since a bare word is refused as unexpected. Callers
// should look at the error before using the options.
ParsedOptions parse(const QStringList& arguments)
{
    ParsedOptions out;
    HostOptions& o = out.options;
    QSet<Opt> given;
    // Returns a copy of the result with the error set; options read before the error are still in
    // it.
    auto fail = [&out](const QString& text) {
        out.error = text;
        return out;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString arg = arguments.at(i);
        // The short forms are handled here because the table is searched only for names with two
        // dashes. Mistakes later on the line go unreported, but an earlier one has already ended
        // the parse.
        if (arg == QLatin1String("-h") || arg == QLatin1String("-v")) {
            (arg == QLatin1String("-h") ? o.help : o.version) = true;
            return out;
        }
        // There are no positional arguments, and "--" is not taken as an end of options.
        if (!arg.startsWith(u'-') || arg == QLatin1String("-") || arg == QLatin1String("--"))
            return fail(QStringLiteral("Argumento inesperado: '%1'. Veja --help.").arg(arg));
        // Either one or two dashes are removed, so Qt's options are recognised in both spellings.
        // The host's own still need two: "-open" is unknown.
        QString name = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
        QString value;
        bool inlineValue = false;
        // Only the first equals sign separates the option from its value: "--set=edtCod=12" gives
        // the name "set" and the value "edtCod=12", which splitAssignment cuts again later.
        if (const qsizetype eq = name.indexOf(u'='); eq >= 0) {
            value = name.mid(eq + 1);
            name.truncate(eq);
            inlineValue = true;
        }
        if (!inlineValue && qtOptionsWithValue().contains(name)) {
            // If the value is missing at the end of the line, the index passes the end and the
            // loop simply stops.
            ++i; // Qt reads the option and its value from argv
            continue;
        }
        if (!inlineValue && qtFlags().contains(name))
            continue;
        const OptionRow* row = arg.startsWith(QLatin1String("--")) ? findOption(name) : nullptr;
        if (!row)
            return fail(QStringLiteral("Opção desconhecida: '%1'. Veja --help.").arg(arg));
        if (row->value && !inlineValue) {
            if (i + 1 >= arguments.size())
                return fail(QStringLiteral("A opção %1 precisa de um valor (%2).")
                                .arg(dashed(row->name), QString::fromUtf8(row->value)));
            // The next argument is taken as it is, even when it starts with a dash, and stepping
            // over it keeps it from being read as an option.
            value = arguments.at(++i);
        } else if (!row->value && inlineValue) {
            // "--demo=" is refused as well, since the sign alone counts as giving a value.
            return fail(QStringLiteral("A opção %1 não leva valor.").arg(dashed(row->name)));
        }
        // Must come before the insert below, or the first use would already look like a
        // repetition.
        if (given.contains(row->id) && !row->repeatable)
            return fail(QStringLiteral("A opção %1 foi dada mais de uma vez.").arg(dashed(row->name)));
        given.insert(row->id);
        switch (row->id) {
        case Opt::Help:
            o.help = true;
            return out;
        case Opt::Version:
            o.version = true;
            return out;
        case Opt::Config:
            o.config = value;
            break;
        case Opt::Demo:
            o.demo = true;
            break;
        case Opt::Open:
            o.open = value;
            // Kept in two places: the window opens the screen from the options, while a headless
            // run receives only the request.
            o.request.screen = value;
            break;
        case Opt::Screenshot:
            o.screenshot = value;
            o.mode = HostOptions::Mode::Screenshot;
            break;
        case Opt::Headless:
            o.mode = HostOptions::Mode::Headless;
            break;
        case Opt::Timeout: {
            static const QRegularExpression digits(QStringLiteral("^[0-9]{1,7}$"));
            // Seven digits at most keep the number well within an int. "0", "-5", "1.5" and
            // "12345678" all end as 0 and are refused below.
            const int seconds = digits.match(value).hasMatch() ? value.toInt() : 0;
            if (seconds <= 0)
                return fail(
                    QStringLiteral("--timeout precisa de um número inteiro de segundos maior que zero: '%1'.")
                        .arg(value));
            o.timeoutSeconds = seconds;
            break;
        }
        case Opt::Set: {
            HeadlessRequest::Set set;
            if (!splitAssignment(value, set.control, set.value))
                return fail(QStringLiteral("Use NOME=VALOR em --set: '%1'.").arg(value));
            // Assignments are kept in the order given, and a control named twice keeps both
            // entries.
            o.request.sets.push_back(set);
            break;
        }
        case Opt::Pick: {
            HeadlessRequest::Pick pick;
            QString codes;
            if (!splitAssignment(value, pick.button, codes))
                return fail(QStringLiteral("Use BOTÃO=COD,COD em --pick: '%1'.").arg(value));
            // Codes are trimmed, and blanks and repeats are dropped in the order given:
            // "btnForn=10, 20,,10" leaves 10 and 20.
            for (const QString& code : codes.split(u','))
                if (!code.trimmed().isEmpty() && !pick.codes.contains(code.trimmed()))
                    pick.codes << code.trimmed();
            // Reached by "btnForn=" or "btnForn=,", where the button is named but no code remains.
            if (pick.codes.isEmpty())
                return fail(QStringLiteral("Nenhum código em --pick: '%1'.").arg(value));
            o.request.picks.push_back(pick);
            break;
        }
        case Opt::Variant:
            if (value.trimmed().isEmpty())
                return fail(QStringLiteral("Informe o nome da variante em --variant."));
            o.request.variant = value;
            break;
        case Opt::Command:
            // Stored as typed; whether the command exists is decided in crossCheck.
            o.request.command = value;
            break;
        case Opt::Output:
            o.request.output = value;
            break;
        case Opt::Format:
            o.request.format = value.trimmed().toLower();
            break;
        case Opt::Title:
            o.request.title = value;
            break;
        case Opt::DryRun:
            o.request.dryRun = true;
            break;
        case Opt::SendAgain:
            o.request.sendAgain = true;
            break;
        }
    }
    // Has to wait until the loop ends: --format, for instance, may come before the --command it
    // depends on.
    if (QString why = crossCheck(o, given); !why.isEmpty())
        return fail(why);
    return out;
}

QString helpText(const QString& program)
{
    QString text =
        QStringLiteral("Uso: %1 [opções]\nSuprimentos: telas de compras.\n\nOpções:\n").arg(program);
    for (const OptionRow& row : kOptions) {
        // The text is decoded before it is padded, so an accented letter counts as one column.
        QString left = QStringLiteral("  ") + dashed(row.name);
        if (row.value)
            left += u' ' + QString::fromUtf8(row.value);
        // Padding to 30 columns aligns the help texts: "  --screenshot arquivo.png" has 26
        // characters and gets 4 spaces, plus the one between the columns. A longer left part would
        // not be cut; it would push its own help text to the right.
        text += left.leftJustified(30) + u' ' + QString::fromUtf8(row.help) + u'\n';
    }
    text += QStringLiteral("\nAs opções do Qt (por exemplo -platform offscreen) também valem.\n"
                           "Status de saída sem janela (--headless, --screenshot): 0 feito; 1 recusado por "
                           "uma regra, pelos dados ou "
                           "pela saída;\n2 pedido errado (opção, controle ou valor); 3 falha do sistema "
                           "(banco de dados, servidor, "
                           "sinal, tempo limite).\n");
    return text;
}

QString versionText()
{
    return QStringLiteral("suphost %1").arg(QLatin1String(SUP_VERSION));
}

} // namespace HostCommandLine
