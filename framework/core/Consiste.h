#pragma once
#include "FrameworkExport.h"
#include "core/DateTime.h"

#include <QChar>
#include <QString>

// Text and calendar helpers that every screen uses, and its error message.
namespace Consiste {
// Shows the text as an error; with abort, then throws EAbort. It shows through the error display the
// dialogs install as they load (ui/dialogs/Dispatch.cpp); without them, in the log.
FRAMEWORK_EXPORT void MensErro(const QString& text, bool abort);
FRAMEWORK_EXPORT void setErrorDisplay(void (*display)(const QString& text));

// True when the text holds nothing a user typed: no letter or digit, whatever mask literals,
// blanks and placeholders it shows.
FRAMEWORK_EXPORT bool EmptyString(const QString& text);
FRAMEWORK_EXPORT QString Replicate(const QString& text, int count);

// Week-day name of a date, Sunday first ("Domingo" ... "Sábado").
FRAMEWORK_EXPORT QString NomeSemana(TDateTime date);
// Week number of a date in its year, 1 to 53.
FRAMEWORK_EXPORT int NumeroSemana(TDateTime date);
// The date of a week of a year: kind 'I' gives the first day of the week, 'F' its last day (both
// inside the year).
FRAMEWORK_EXPORT TDateTime DataSemana(int week, QChar kind, int year);
} // namespace Consiste
