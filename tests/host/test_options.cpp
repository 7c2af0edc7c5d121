// The host's command line read as a pure function: every option once, Qt's own left to Qt, the
// request checked as a whole before anything runs; request dates in both accepted forms.
#include "HostOptions.h"

#include <gtest/gtest.h>

namespace {

// Holds HostCommandLine to tables of literal command lines and dates. args() turns a brace list of
// UTF-8 literals into the QStringList that parse() takes, and each outcome is read back from the
// returned ParsedOptions: its error text for the refused lines, its options for the accepted ones.
// The tables run as parameterized tests, one case to a row, so a new rule usually needs just a new
// row. requestDate() is checked apart from parse(), since it answers with an optional day and no
// message.
QStringList args(std::initializer_list<const char*> list)
{
    QStringList out;
    for (const char* a : list)
        out << QString::fromUtf8(a);
    return out;
}

struct Refused
{
    const char* name;
    // A copied row copies the view and not the strings. That holds for the copies ValuesIn makes,
    // because the arrays behind kRefused live as long as the table itself.
    std::initializer_list<const char*> args;
    const char* error;
};

// Each row breaks one rule and satisfies its neighbours, so that a single message can be expected:
// saveas_with_output also gives a title, or the missing title could be reported instead. In
// 'sbtRegiao= , ' the name is good, but the list splits into blanks and leaves no code.
const Refused kRefused[] = {
    {"unknown_option", {"--bogus"}, "Opção desconhecida: '--bogus'. Veja --help."},
    {"single_dash_host_option", {"-headless"}, "Opção desconhecida: '-headless'. Veja --help."},
    {"stray_argument", {"SUP00300"}, "Argumento inesperado: 'SUP00300'. Veja --help."},
    {"missing_value", {"--config"}, "A opção --config precisa de um valor (arquivo)."},
    {"flag_with_value", {"--headless=sim"}, "A opção --headless não leva valor."},
    {"repeated_option", {"--open", "A", "--open", "B"}, "A opção --open foi dada mais de uma vez."},
    {"headless_and_screenshot",
     {"--headless", "--screenshot", "a.png"},
     "Use --headless ou --screenshot, não os dois."},
    {"demo_and_config", {"--demo", "--config", "a.ini"}, "Use --config ou --demo, não os dois."},
    {"empty_config", {"--config="}, "Informe o arquivo de configuração em --config."},
    {"command_without_headless", {"--command", "print"}, "A opção --command só vale com --headless."},
    {"saveas_without_title",
     {"--headless", "--open", "S", "--command", "saveas"},
     "Informe o título da cópia com --title."},
    {"saveas_with_output",
     {"--headless", "--open", "S", "--command", "saveas", "--title", "T", "--output", "a.pdf"},
     "--output só vale com --command print ou export."},
    {"print_with_title",
     {"--headless", "--open", "S", "--command", "print", "--output", "a.pdf", "--title", "T"},
     "--title só vale com --command saveas."},
    {"zero_timeout",
     {"--timeout", "0"},
     "--timeout precisa de um número inteiro de segundos maior que zero: '0'."},
    {"negative_timeout",
     {"--timeout=-5"},
     "--timeout precisa de um número inteiro de segundos maior que zero: '-5'."},
    {"huge_timeout",
     {"--timeout", "99999999999"},
     "--timeout precisa de um número inteiro de segundos maior que zero: '99999999999'."},
    {"set_without_equals", {"--headless", "--set", "depDataIni"}, "Use NOME=VALOR em --set: 'depDataIni'."},
    {"set_with_a_bad_name", {"--headless", "--set", "a b=1"}, "Use NOME=VALOR em --set: 'a b=1'."},
    {"pick_without_codes",
     {"--headless", "--pick", "sbtRegiao= , "},
     "Nenhum código em --pick: 'sbtRegiao= , '."},
};

// GoogleTest finds this by argument lookup and names the row in a failure; without it the struct
// would be printed as raw bytes.
void PrintTo(const Refused& r, std::ostream* os)
{
    *os << r.name;
}

class RefusedCommandLine : public ::testing::TestWithParam<Refused>
{
};

TEST_P(RefusedCommandLine, NamesWhatIsWrong)
{
    const ParsedOptions parsed = HostCommandLine::parse(args(GetParam().args));
    // The whole message is compared, quoted argument included, so a change of wording in the host
    // must be made in the table too.
    EXPECT_EQ(parsed.error.toStdString(), GetParam().error);
}

// The row's name becomes part of the test's name, so it must be unique in its table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, RefusedCommandLine, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, AHeadlessRequestIsReadWholeAndQtOptionsAreLeftToQt)
{
    // The Qt options stand at both ends and two of them take a value: 'offscreen' and 'fusion'
    // must go with their option, or they would be refused as stray arguments.
    const ParsedOptions parsed =
        HostCommandLine::parse(args({"-platform", "offscreen", "--headless", "--config=/etc/s.ini",
                                     "--open",    "SUP00300",  "--set",      "depDataIni=2026-12-14",
                                     "--set",     "edtX=a=b",  "--pick",     "sbtRegiao=03, 01,03,",
                                     "--command", "print",     "--output",   "/srv/c.pdf",
                                     "--timeout", "600",       "-style",     "fusion",
                                     "-reverse"}));
    ASSERT_EQ(parsed.error.toStdString(), "");
    const HostOptions& o = parsed.options;
    EXPECT_EQ(o.mode, HostOptions::Mode::Headless);
    EXPECT_EQ(o.config, QStringLiteral("/etc/s.ini"));
    EXPECT_EQ(o.request.screen, QStringLiteral("SUP00300"));
    // Fatal, because the subscripts that follow would read past the end of a shorter list.
    ASSERT_EQ(o.request.sets.size(), 2u);
    EXPECT_EQ(o.request.sets[0].control, QStringLiteral("depDataIni"));
    EXPECT_EQ(o.request.sets[0].value, QStringLiteral("2026-12-14"));
    // Only the first '=' separates name from value: 'edtX=a=b' sets edtX to 'a=b'.
    EXPECT_EQ(o.request.sets[1].value, QStringLiteral("a=b"));
    ASSERT_EQ(o.request.picks.size(), 1u);
    EXPECT_EQ(o.request.picks[0].button, QStringLiteral("sbtRegiao"));
    // From '03, 01,03,' the blanks are trimmed, the repeated 03 and the empty last item are
    // dropped, and the order typed is kept.
    EXPECT_EQ(o.request.picks[0].codes, (QStringList{QStringLiteral("03"), QStringLiteral("01")}));
    EXPECT_EQ(o.request.output, QStringLiteral("/srv/c.pdf"));
    EXPECT_EQ(o.timeoutSeconds, 600);
}

TEST(CommandLine, HelpAndVersionWinOverEverythingElse)
{
    // --bogus alone is an error in the table above; here it must not hide the help.
    EXPECT_TRUE(HostCommandLine::parse(args({"--headless", "--help", "--bogus"})).options.help);
    EXPECT_TRUE(HostCommandLine::parse(args({"-v"})).options.version);
    const QString help = HostCommandLine::helpText(QStringLiteral("suphost"));
    for (const char* part : {"Uso: suphost [opções]", "--timeout segundos", "--pick BOTÃO=COD,COD",
                             "aaaa-mm-dd", "3 falha do sistema"})
        EXPECT_TRUE(help.contains(QString::fromUtf8(part))) << part;
    EXPECT_TRUE(HostCommandLine::versionText().startsWith(QStringLiteral("suphost ")));
}

struct DateRow
{
    const char* name;
    const char* text;
    QDate expected; // invalid: refused
};

// Day and month take two digits and the year four, with nothing around them. 2024 has a 29
// February and 2026 has not, so the same day is accepted in one row and refused in the other.
const DateRow kDates[] = {
    {"brazilian", "14/12/2026", QDate(2026, 12, 14)},
    {"iso", "2026-12-14", QDate(2026, 12, 14)},
    {"leap_day", "2024-02-29", QDate(2024, 2, 29)},
    {"no_leap_day", "29/02/2026", QDate()},
    {"month_13", "2026-13-01", QDate()},
    {"day_zero", "00/12/2026", QDate()},
    {"year_zero", "0000-01-01", QDate()},
    {"single_digits", "1/3/2026", QDate()},
    {"two_digit_year", "14/12/26", QDate()},
    {"american", "12-14-2026", QDate()},
    {"blanks_around", " 14/12/2026", QDate()},
    {"with_time", "2026-12-14 10:00", QDate()},
    {"arabic_indic_digits", "\xd9\xa1\xd9\xa4/12/2026", QDate()},
    {"empty", "", QDate()},
};

void PrintTo(const DateRow& r, std::ostream* os)
{
    *os << r.name;
}

class RequestDate : public ::testing::TestWithParam<DateRow>
{
};

TEST_P(RequestDate, IsADayInEitherFormOrNothing)
{
    const std::optional<QDate> date = HostCommandLine::requestDate(QString::fromUtf8(GetParam().text));
    if (GetParam().expected.isValid()) {
        ASSERT_TRUE(date.has_value());
        EXPECT_EQ(*date, GetParam().expected);
    } else {
        // The message is built only when the check fails, which is when the optional holds a day,
        // so the dereference has a value to read.
        EXPECT_FALSE(date.has_value()) << date->toString(Qt::ISODate).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RequestDate, ::testing::ValuesIn(kDates),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
