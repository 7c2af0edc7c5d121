#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// Exit statuses of runs without a user (headless, screenshot); scripts and schedulers read them.
namespace ExitStatus {
constexpr int Done = 0;
constexpr int Refused = 1;      // a rule, the data or the output refused
constexpr int WrongRequest = 2; // a bad option, an unknown control, a bad value
constexpr int Failure = 3;      // the system failed: database, server, signal, timeout
} // namespace ExitStatus

// A screen run without a display, for scheduled and scripted reports: open the screen, set its
// controls by name, give one command, and report through the exit status.
struct HeadlessRequest
{
    struct Set
    {
        QString control;
        QString value;
    };
    struct Pick
    {
        QString button;
        QStringList codes; // as given, without repeats
    };
    QString screen;          // e.g. SUP00300
    std::vector<Set> sets;   // edit and date texts, radio buttons (true), spin values
    std::vector<Pick> picks; // a search button and the codes its picker returns
    QString variant;         // a saved filter variant, loaded before the sets and picks
    QString command;         // print | saveas | export | burst | send
    QString output;          // the PDF file (print), the spreadsheet (export), the folder (burst)
    QString format;          // csv | xlsx (export)
    QString title;           // the new title (saveas)
    bool dryRun = false;     // send: list what would go, send nothing
    bool sendAgain = false;  // send: what was sent before too
};

// The host's command line, read once before anything else runs (no QApplication needed).
struct HostOptions
{
    enum class Mode { Interactive, Headless, Screenshot };
    Mode mode = Mode::Interactive;
    bool help = false;
    bool version = false;
    bool demo = false;
    QString config; // empty: --demo's or the user's default file
    QString open;
    QString screenshot;
    int timeoutSeconds = 0; // 0: none
    HeadlessRequest request;

    bool interactive() const { return mode == Mode::Interactive; }
};

struct ParsedOptions
{
    HostOptions options;
    QString error; // empty when the command line is right; else the message (a wrong request)
};

namespace HostCommandLine {
// Reads the arguments (without the program name). Qt's own options (-platform offscreen, ...) are
// left to Qt. Never throws.
ParsedOptions parse(const QStringList& arguments);
// The --help text, in Portuguese.
QString helpText(const QString& program);
QString versionText();
// A date as a request gives it: dd/mm/aaaa or aaaa-mm-dd, a real day; anything else is nullopt.
std::optional<QDate> requestDate(const QString& text);
} // namespace HostCommandLine
