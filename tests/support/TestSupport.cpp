/*
 * Builds row names from characters GoogleTest accepts, and gives a test its own copy of the
 * shipped XML report definitions, which ReportActions uses until the object is destroyed.
 */
#include "TestSupport.h"
#include "ui/reports/ReportActions.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

std::string rowName(const QString& label, size_t index)
{
    std::string name;
    // "Açúcar 1kg" with index 2 gives "A__car_1kg_2". The ASCII test is needed because
    // isLetterOrNumber also accepts ç and ú.
    for (const QChar c : label)
        name += c.unicode() < 0x80 && c.isLetterOrNumber() ? static_cast<char>(c.unicode()) : '_';
    return name + '_' + std::to_string(index);
}

TempReportFolder::TempReportFolder()
{
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary report folder");
    const QDir shipped(QStringLiteral(SUP_SOURCE_DIR "/reports"));
    for (const QString& name : shipped.entryList({QStringLiteral("*.xml")}, QDir::Files))
        if (!QFile::copy(shipped.filePath(name), m_dir.filePath(name)))
            throw std::runtime_error("cannot copy the report " + name.toStdString());
    // Set only once the copies are made: if the constructor throws, the destructor that resets the
    // directory does not run.
    ReportActions::setDirectory(m_dir.path());
}

TempReportFolder::~TempReportFolder()
{
    ReportActions::setDirectory(QString());
}
