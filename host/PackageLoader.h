#pragma once
#include <QLibrary>
#include <QList>
#include <map>
#include <QPointer>
#include <QString>
#include <memory>

class QMdiArea;
class QWidget;

// Loads screen packages from the package folder and enters them through their IniProc. It remembers
// the windows each package opened, and closes them before the package is unloaded.
class PackageLoader
{
public:
    PackageLoader(QString folder, QMdiArea* area);
    ~PackageLoader();

    // Loads the package (once) and calls its IniProc. Throws EUserError with the reason when the
    // package cannot be loaded, has no IniProc, or IniProc fails.
    void open(const QString& package);

    // Closes the package's windows (false when one refused to close), then unloads it.
    bool unload(const QString& package);
    bool unloadAll();

    bool isLoaded(const QString& package) const;
    QString folder() const { return m_folder; }

private:
    struct Loaded
    {
        std::unique_ptr<QLibrary> library;
        QList<QPointer<QWidget>> windows; // MDI children, or top-level windows without an MDI area
    };
    Loaded& load(const QString& package);

    QString m_folder;
    QMdiArea* m_area;
    std::map<QString, Loaded> m_loaded;
};
