// The dialog service's header declares no widget, so only the link can refuse it below the user interface.
#include "ui/dialogs/Dialogs.h"

void probeDialogs()
{
    Dialogs::service().showError(QStringLiteral("x"));
}
