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
        try {
            throw;
        } catch (const EAbort&) {
        } catch (const EUserError& e) {
            Dialogs::service().showError(e.sentence(), e.detail());
        } catch (...) {
            Dialogs::service().showError(describeCurrentException());
        }
    } catch (...) {
        // Nothing left to tell the user with; never let it cross the event loop.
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

namespace {
// Consiste::MensErro lives below the dialogs; from the moment they load it shows through them.
[[maybe_unused]] const bool kErrorDisplay =
    (Consiste::setErrorDisplay([](const QString& text) { Dialogs::service().showError(text); }), true);
} // namespace
