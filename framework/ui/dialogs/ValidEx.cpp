#include "ValidEx.h"
#include "ui/dialogs/Dispatch.h"

bool ValidEx(TDataSource* source, int pictType, QString& code, const TValidOptions&, const QString& message,
             bool abort)
{
    if (CodeInList(source, pictType, code))
        return true;
    Consiste::MensErro(message.isEmpty() ? QStringLiteral("Produto não cadastrado.") : message, abort);
    return false;
}
