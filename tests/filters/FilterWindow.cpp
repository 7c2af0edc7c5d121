/*
 * Seeds the database behind the window tests and notes what each pick is offered before the
 * scripted dialogs answer it, so a test can compare one pick with the next.
 */
#include "FilterWindow.h"
#include "data/TDataSource.h"

bool PickRecorder::pickList(TDataSource* source, const QString& keyField, const QString& caption,
                            QString& list)
{
    // Taken before the base call, which may replace list with the scripted answer.
    incoming << list;
    int n = 0;
    for (source->DataSet->First(); !source->DataSet->Eof(); source->DataSet->Next())
        ++n;
    rowsSeen.push_back(n);
    return RecordingDialogs::pickList(source, keyField, caption, list);
}

QStringList FilterWindow::database() const
{
    // The schema goes first because the inserts need its tables. OP3 has no COMPRADOR row: three
    // operators, two buyers.
    return TestDatabase::schema() +
           QStringList{
               QStringLiteral("INSERT INTO FILIAL VALUES ('01', 'Matriz', NULL)"),
               QStringLiteral("INSERT INTO REGIAO VALUES ('01', 'Sul')"),
               QStringLiteral("INSERT INTO REGIAO VALUES ('02', 'Sudeste')"),
               QStringLiteral("INSERT INTO OPERADOR VALUES ('OP1', 'João Comprador')"),
               QStringLiteral("INSERT INTO OPERADOR VALUES ('OP2', 'Maria Compradora')"),
               QStringLiteral("INSERT INTO OPERADOR VALUES ('OP3', 'José sem compras')"),
               QStringLiteral("INSERT INTO COMPRADOR VALUES ('OP1')"),
               QStringLiteral("INSERT INTO COMPRADOR VALUES ('OP2')"),
           };
}
