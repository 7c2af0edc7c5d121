/*
 * Reports errors through a replaceable display function, and holds small text helpers.
 */
#include "Consiste.h"
#include "core/Errors.h"

#include <QtGlobal>
#include <atomic>

namespace Consiste {

namespace {
std::atomic<void (*)(const QString&)> errorDisplay{nullptr};
} // namespace

void setErrorDisplay(void (*display)(const QString& text))
{
    errorDisplay = display;
}

void MensErro(const QString& text, bool abort)
{
    // Loaded once, so the test and the call use the same pointer even if another thread replaces
    // it.
    if (const auto display = errorDisplay.load())
        display(text);
    else
        qCritical("%s", qUtf8Printable(text));
    if (abort)
        throw EAbort();
}

bool EmptyString(const QString& text)
{
    // An unfilled "__/__/____" is empty, while a single "0" is not.
    for (const QChar c : text)
        if (c.isLetterOrNumber())
            return false;
    return true;
}

QString Replicate(const QString& text, int count)
{
    return count > 0 ? text.repeated(count) : QString();
}

} // namespace Consiste
