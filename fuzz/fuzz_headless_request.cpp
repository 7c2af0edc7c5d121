// The host's command line and request dates over arbitrary arguments: never a crash, and a request
// that is accepted is one the headless run can honour as read.
#include "HostOptions.h"

#include <cstdint>
#include <cstdlib>

namespace {
void require(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // One argument per NUL-separated piece, as argv gives them.
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QStringList arguments;
    for (const QByteArray& piece : bytes.split('\0'))
        arguments << QString::fromUtf8(piece);
    const ParsedOptions parsed = HostCommandLine::parse(arguments);
    const HostOptions& o = parsed.options;
    if (parsed.error.isEmpty() && !o.help && !o.version) {
        require(o.timeoutSeconds >= 0);
        if (o.mode == HostOptions::Mode::Headless) {
            require(!o.request.screen.isEmpty());
            require(o.request.command == QLatin1String("print") ||
                    o.request.command == QLatin1String("saveas"));
            require(o.request.command != QLatin1String("print") || !o.request.output.isEmpty());
            require(o.request.command != QLatin1String("saveas") || !o.request.title.trimmed().isEmpty());
        } else {
            require(o.request.sets.empty() && o.request.picks.empty() && o.request.command.isEmpty());
        }
        for (const HeadlessRequest::Set& set : o.request.sets)
            require(!set.control.isEmpty());
        for (const HeadlessRequest::Pick& pick : o.request.picks)
            require(!pick.button.isEmpty() && !pick.codes.isEmpty());
    }
    for (const QString& argument : arguments)
        if (const std::optional<QDate> date = HostCommandLine::requestDate(argument))
            require(date->isValid());
    return 0;
}
