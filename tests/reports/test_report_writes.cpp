// Writing definitions and PDFs when the folder is contended or the disk is full: one copy per title
// whatever the number of writers, the system's reason in the message, nothing under the target name.
#include "ReportFixture.h"
#include "ui/reports/DeliveryActions.h"
#include "ui/reports/ReportActions.h"
#include "ui/dialogs/Dispatch.h"
#include "reports/ReportDefinition.h"
#include "reports/ReportExport.h"
#include "ui/reports/ReportPreview.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// The folder's files, hidden ones too, as one line that a failure prints readably.
std::string files(const QString& folder)
{
    // Sorting by name lets two listings be compared as plain strings, and the hidden entries make
    // a leftover dot-file fail a test.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name).join(u' ').toStdString();
}

// Separate processes rather than threads, so a lock held inside one process cannot make this pass.
// One run must exit with 0 and the other nine must report the duplicate title.
TEST(SaveCopy, TenProcessesSavingOneTitleAtOnceMakeOneCopy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QFile::copy(QStringLiteral(SUP_SOURCE_DIR "/reports/SUP003.xml"),
                            dir.filePath(QStringLiteral("SUP003.xml"))));
    // This path goes to the ten children as an argument, but the file is created once they have
    // all started, so process start-up does not stagger the saves.
    const QString go = dir.filePath(QStringLiteral("go"));
    const QString title = QStringLiteral("Coleta semanal");
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < 10; ++i) {
        runs.push_back(std::make_unique<QProcess>());
        runs.back()->start(QStringLiteral(SAVE_COPY_CHILD), {dir.path(), title, go});
        ASSERT_TRUE(runs.back()->waitForStarted());
    }
    // The temporary QFile creates an empty file and closes it at the end of the statement; its
    // existence is the signal.
    QFile(go).open(QIODevice::WriteOnly);
    int saved = 0;
    for (auto& run : runs) {
        ASSERT_TRUE(run->waitForFinished(60000));
        const QString err = QString::fromUtf8(run->readAllStandardError());
        // The whole error output is compared, so a refused run must write exactly this text,
        // without even a trailing newline.
        if (run->exitCode() == 0)
            ++saved;
        else
            EXPECT_EQ(err, QStringLiteral("Já existe um relatório com o título \"Coleta semanal\"."));
    }
    EXPECT_EQ(saved, 1);
    // The signal file would otherwise show up in the listing below. The winning copy takes its
    // name from the title: "Coleta semanal" becomes the suffix "-coleta-semanal".
    QFile::remove(go);
    EXPECT_EQ(files(dir.path()), "SUP003-coleta-semanal.xml SUP003.xml");
    // Loading the copy shows that it is a complete definition and not merely a file with the right
    // name.
    EXPECT_EQ(Report::load(dir.filePath(QStringLiteral("SUP003-coleta-semanal.xml"))).title, title);
}

// A tiny filesystem of its own, filled up: writes there fail as on a full disk.
class FullDisk : public ReportFixture
{
protected:
    // The order matters: the fixture's window first, then the mount, the definition copied while
    // there is room, the report list read from the new folder, and the fill last.
    void SetUp() override
    {
        ReportFixture::SetUp();
        ASSERT_TRUE(m_mount.isValid());
        QProcess mount;
        mount.start(QStringLiteral("mount"),
                    {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                     QStringLiteral("size=64k"), QStringLiteral("tmpfs"), m_mount.path()});
        const bool mounted = mount.waitForFinished(10000) && mount.exitStatus() == QProcess::NormalExit &&
                             mount.exitCode() == 0;
        // A skip here returns from SetUp and the test body does not run. TearDown still does, and
        // m_mounted is false then, so it unmounts nothing.
        if (!mounted)
            GTEST_SKIP() << "NOT TESTED: cannot mount a small tmpfs here (needs root): "
                         << mount.readAllStandardError().toStdString();
        // Set right after the mount, so that a failed assertion further down still gets the
        // filesystem unmounted.
        m_mounted = true;
        ASSERT_TRUE(QFile::copy(reportDir() + QStringLiteral("/SUP003.xml"),
                                folder() + QStringLiteral("/SUP003.xml")));
        ReportActions::setDirectory(folder());
        ReportActions::fillReportList(*window);
        QFile filler(folder() + QStringLiteral("/enchimento"));
        // Without Unbuffered, QFile could accept a block into its own buffer and report it written
        // although the disk had no room.
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        // The loop ends on the first short or failed write. 64k is sixteen blocks of 4096 bytes,
        // and the definition already takes part of that.
        while (filler.write(block) == block.size()) {
        }
        filler.close();
        // Taken after the fill, so the baseline holds the definition and the filler; a partial or
        // temporary file left by a test makes the listing differ.
        m_before = files(folder());
    }
    void TearDown() override
    {
        if (m_mounted) {
            // Unmounting has to come before m_mount is destroyed, because a directory with a
            // filesystem on it cannot be removed.
            QProcess::execute(QStringLiteral("umount"), {m_mount.path()});
        }
        ReportFixture::TearDown();
    }
    QString folder() const { return m_mount.path(); }

    QTemporaryDir m_mount;
    bool m_mounted = false;
    std::string m_before;
};

TEST_F(FullDisk, SaveAsSaysThereIsNoSpaceAndLeavesNoFile)
{
    // Clearing the record leaves just the messages of the action under test; the scripted answer
    // is the title typed for the new copy.
    dialogs->shown.clear();
    dialogs->textAnswers = {QStringLiteral("Coleta de sexta")};
    Dispatch::guard([&] { ReportActions::saveAs(*window); });
    EXPECT_EQ(
        dialogs->texts(QStringLiteral("error")),
        QStringList{QStringLiteral(
                        "Não foi possível gravar o relatório no diretório '%1': sem espaço no dispositivo.")
                        .arg(QDir::toNativeSeparators(folder()))});
    EXPECT_EQ(files(folder()), m_before);
}

TEST_F(FullDisk, PdfSaysThereIsNoSpaceAndLeavesNoFile)
{
    setDates();
    dialogs->shown.clear();
    const QString pdf = folder() + QStringLiteral("/coleta.pdf");
    // An empty text means there was no PDF to read back; the reason is checked in the recorded
    // error.
    EXPECT_EQ(printToPdf(pdf), QString());
    EXPECT_EQ(
        dialogs->texts(QStringLiteral("error")),
        QStringList{
            QStringLiteral("Não foi possível gravar o arquivo '%1': sem espaço no dispositivo.").arg(pdf)});
    EXPECT_EQ(files(folder()), m_before);
}

// One document per supplier: the folder full, the first one fails, and nothing of the run is left.
TEST_F(FullDisk, BurstSaysThereIsNoSpaceAndLeavesNoFile)
{
    setDates();
    dialogs->shown.clear();
    Dispatch::guard([&] { DeliveryActions::burst(*window, folder()); });
    const QStringList errors = dialogs->texts(QStringLiteral("error"));
    // An assertion and not an expectation, because errors[0] is read next.
    ASSERT_EQ(errors.size(), 1) << dialogs->texts().join(u'\n').toStdString();
    EXPECT_TRUE(errors[0].contains(QStringLiteral("sem espaço no dispositivo"))) << errors[0].toStdString();
    EXPECT_EQ(files(folder()), m_before);
}

class FullDiskExport : public FullDisk, public ::testing::WithParamInterface<Report::ExportFormat>
{
};

TEST_P(FullDiskExport, SaysThereIsNoSpaceAndLeavesNoFile)
{
    setDates();
    // The export starts from an open preview, which is found by its object name among the window's
    // children.
    Dispatch::guard([&] { ReportActions::preview(*window); });
    auto* preview = window->findChild<Report::ReportPreview*>(QStringLiteral("frmVisualizacao"));
    ASSERT_NE(preview, nullptr);
    dialogs->shown.clear();
    // The suffix follows the format under test, and the scripted answer stands for the user
    // choosing this path in the save dialog.
    const QString path = folder() + QStringLiteral("/coleta") + Report::exportSuffix(GetParam());
    dialogs->saveFileAnswers.push_back(path);
    Dispatch::guard([&] { preview->exportData(); });
    preview->close();
    EXPECT_EQ(
        dialogs->texts(QStringLiteral("error")),
        QStringList{
            QStringLiteral("Não foi possível gravar o arquivo '%1': sem espaço no dispositivo.").arg(path)});
    EXPECT_EQ(files(folder()), m_before);
}

INSTANTIATE_TEST_SUITE_P(Formats, FullDiskExport, ::testing::Values(Report::ExportFormat::Csv, Report::ExportFormat::Xlsx),
                         [](const auto& info) { return info.param == Report::ExportFormat::Csv ? "csv" : "xlsx"; });

} // namespace
