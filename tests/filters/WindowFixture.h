#pragma once
#include "TfrmPedColPrecReg.h"
#include "RecordingDialogs.h"
#include "TestDatabase.h"
#include "TestSupport.h"

#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// Records the list each pick receives and the rows its query holds, then answers as scripted.
class PickRecorder : public RecordingDialogs
{
public:
    QStringList incoming;
    std::vector<int> rowsSeen;
    bool pickList(TDataSource* source, const QString& keyField, const QString& caption,
                  QString& list) override;
};

// The real window over a small SQLite database, shown and activated as the host does.
class WindowFixture : public ::testing::Test
{
protected:
    static QStringList rows();
    void SetUp() override;
    void TearDown() override;

    // Writes to the database behind the window's read-only connection.
    void write(const QStringList& statements);

    TempReportFolder reports;
    TestDatabase db{rows()};
    PickRecorder dialogs;
    QPointer<TfrmPedColPrecReg> w;
};
