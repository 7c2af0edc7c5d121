#pragma once
#include "TfrmPedColPrecReg.h"
#include "RecordingDialogs.h"
#include "TestDatabases.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// A small, known price-collection data set opened read-only as the host's connection (a SQLite file,
// or a database of its own on the Firebird or PostgreSQL test server), a report directory holding the
// shipped SUP003 definition, and the SUP00300 window on top.
namespace Report {
class ReportDesigner;
}

class ReportFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    virtual TestDatabases::Backend backend() const { return TestDatabases::Backend::SQLite; }
    // Closes the window and the connection, and starts again with the same rows on another database.
    void reopenOn(TestDatabases::Backend backend);
    // Changes the rows of the database in use (the window is made anew over them).
    void writeRows(const QStringList& statements);

    // Prints the chosen report to a PDF file through the printer dialog; returns its text (pdftotext -layout).
    QString printToPdf(const QString& fileName = QStringLiteral("saida.pdf"));
    // The next printer dialog answered with a PDF file of that name; returns its path.
    QString answerPrinterWithPdf(const QString& fileName);
    QString reportDir() const { return m_dir.filePath(QStringLiteral("relatorios")); }
    QString outDir() const { return m_dir.path(); }
    void setDates();
    // The designer as the user opens it: Ctrl+E in the window's first control; null when it does not show.
    Report::ReportDesigner* openDesigner();

    QTemporaryDir m_dir;
    TestDatabases::Backend m_backend = TestDatabases::Backend::SQLite;
    TestDatabases::Database m_database;
    std::unique_ptr<RecordingDialogs> dialogs;
    std::unique_ptr<TfrmPedColPrecReg> window;
};

// The text of a PDF as pdftotext -layout reads it.
QString pdfText(const QString& path);
// Whether the texts appear in this order (each after the previous one).
::testing::AssertionResult inOrder(const QString& text, const QStringList& parts);
