#pragma once
#include <QString>
#include <QTemporaryDir>
#include <string>

// A parameterised row's name for GoogleTest: the label's ASCII letters and digits, '_' for the rest,
// then the row's index, so that labels that read alike stay apart and a failure names its row.
std::string rowName(const QString& label, size_t index);

// The report folder of a test: always a temporary folder, with copies of the shipped definitions,
// installed as the report directory for the object's lifetime. Save as writes there, never into
// the source tree.
class TempReportFolder
{
public:
    TempReportFolder();
    ~TempReportFolder();
    TempReportFolder(const TempReportFolder&) = delete;
    TempReportFolder& operator=(const TempReportFolder&) = delete;

    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};
