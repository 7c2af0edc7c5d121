/*
 * Both functions rest on one keyed look-up, in which an empty answer means the code was found;
 * ValidEx only adds showing the refusal.
 */
#include "ValidEx.h"
#include "ui/dialogs/Dispatch.h"

QString ValidExMessage(TDataSource* source, int pictType, QString& code, const QString& message)
{
    if (CodeInList(source, pictType, code))
        return {};
    return message.isEmpty() ? QStringLiteral("Produto não cadastrado.") : message;
}

bool ValidEx(TDataSource* source, int pictType, QString& code, const TValidOptions&, const QString& message,
             bool abort)
{
    const QString refused = ValidExMessage(source, pictType, code, message);
    if (refused.isEmpty())
        return true;
    // With abort this throws, so the false below is reached only without it.
    Consiste::MensErro(refused, abort);
    return false;
}
