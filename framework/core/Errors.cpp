/*
 * Turns the exception being handled into text by rethrowing it and catching it by type.
 */
#include "Errors.h"

namespace Dispatch {

QString describeCurrentException()
{
    try {
        // Valid only inside a catch block; with no exception in flight, this ends the program.
        throw;
    } catch (const EUserError& e) {
        return e.text();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Erro inesperado.");
    }
}

} // namespace Dispatch
