#pragma once
#include "FrameworkExport.h"
#include "reports/ReportDefinition.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace Report {

// The report definitions of one folder: "<CODE>.xml" is a code's standard definition, "<CODE>-<name>.xml"
// the copies saved under other titles.
class FRAMEWORK_EXPORT Store
{
public:
    explicit Store(const QString& folder = QString()) : m_folder(folder) {}

    // The host's folder, which windows start with (set once from the settings).
    static void setDefaultFolder(const QString& folder);
    static QString defaultFolder();

    QString folder() const { return m_folder; }

    struct Entry
    {
        QString title;
        QString path;
    };
    // The code's standard definition first, then its copies by title. Files that fail to load are left
    // out and their messages added to errors.
    std::vector<Entry> definitions(const QString& code, QStringList* errors = nullptr) const;

    // Writes the definition as a new copy under its title, in a file of its own; refuses (EUserError) a
    // title another definition of the code has. Returns the new file's path.
    QString saveCopy(const QString& code, const Definition& definition) const;
    // Whether another definition of the code already has that title (letter case ignored).
    bool titleTaken(const QString& code, const QString& title, const QString& exceptPath = QString()) const;

    // The lock file in the folder that every writer of the code's definitions holds from its title check
    // to its write.
    static QString lockFileName(const QString& code);
    // The file name a copy under that title gets: letters and digits only, never a path.
    static QString copyFileName(const QString& code, const QString& title);

private:
    QString m_folder;
};

} // namespace Report
