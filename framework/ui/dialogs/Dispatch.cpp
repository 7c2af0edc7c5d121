#include "Dispatch.h"
#include "ui/dialogs/Dialogs.h"

namespace Dispatch {

QString describeCurrentException()
{
    try {
        throw;
    } catch (const EUserError& e) {
        return e.text();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Erro inesperado.");
    }
}

void showCurrentException() noexcept
{
    try {
        throw;
    } catch (const EAbort&) {
    } catch (...) {
        try {
            Dialogs::service().showError(describeCurrentException());
        } catch (...) {
            // Nothing left to tell the user with; never let it cross the event loop.
        }
    }
}

bool guard(const std::function<void()>& handler) noexcept
{
    try {
        handler();
        return true;
    } catch (...) {
        showCurrentException();
        return false;
    }
}

} // namespace Dispatch

namespace Consiste {

void MensErro(const QString& text, bool abort)
{
    Dialogs::service().showError(text);
    if (abort)
        throw EAbort();
}

} // namespace Consiste
