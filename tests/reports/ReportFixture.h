#pragma once
#include "Cli_Sup00300/TfrmPedColPrecReg.h"
#include "RecordingDialogs.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// A small, known price-collection data set in a SQLite file opened read-only as the host's connection,
// a report directory holding the shipped SUP003 definition, and the SUP00300 window on top.
class ReportFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Prints the chosen report to a PDF file through the printer dialog; returns its text (pdftotext -layout).
    QString printToPdf(const QString& fileName = QStringLiteral("saida.pdf"));
    QString reportDir() const { return m_dir.filePath(QStringLiteral("relatorios")); }
    QString outDir() const { return m_dir.path(); }
    void setDates();

    QTemporaryDir m_dir;
    std::unique_ptr<RecordingDialogs> dialogs;
    std::unique_ptr<TfrmPedColPrecReg> window;
};

// The text of a PDF as pdftotext -layout reads it.
QString pdfText(const QString& path);
// Whether the texts appear in this order (each after the previous one).
::testing::AssertionResult inOrder(const QString& text, const QStringList& parts);
