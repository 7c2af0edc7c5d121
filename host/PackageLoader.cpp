/*
 * Keeps a map from package name to its loaded library and the windows it opened. Opening goes
 * through load(), which reuses an entry or adds one once the library and its entry point are
 * found, then notes which windows the entry call added. Unloading closes and frees those windows
 * before the library goes, and the destructor asks this of every package.
 */
#include "PackageLoader.h"
#include "core/Errors.h"

#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

namespace {
using IniProcFn = void (*)();

// Top-level windows too: without an MDI area (headless runs) screens open as windows of their own.
QList<QWidget*> openWindows(QMdiArea* area)
{
    QList<QWidget*> result;
    if (area)
        for (QMdiSubWindow* sub : area->subWindowList())
            result << sub;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            result << w;
    return result;
}
} // namespace

PackageLoader::PackageLoader(QString folder, QMdiArea* area) : m_folder(std::move(folder)), m_area(area) {}

PackageLoader::~PackageLoader()
{
    unloadAll();
}

bool PackageLoader::isLoaded(const QString& package) const
{
    return m_loaded.count(package) > 0;
}

PackageLoader::Loaded& PackageLoader::load(const QString& package)
{
    auto it = m_loaded.find(package);
    if (it != m_loaded.end())
        return it->second;
    auto library = std::make_unique<QLibrary>(QDir(m_folder).filePath(package));
    if (!library->load())
        throw EUserError(QStringLiteral("Não foi possível carregar o pacote %1 da pasta %2: %3")
                             .arg(package, QDir::toNativeSeparators(m_folder), library->errorString()));
    if (!library->resolve("IniProc")) {
        // Read before unload(), which can change the library's error text.
        const QString reason = library->errorString();
        library->unload();
        throw EUserError(QStringLiteral("O pacote %1 não tem o ponto de entrada IniProc: %2").arg(package, reason));
    }
    Loaded loaded;
    loaded.library = std::move(library);
    return m_loaded.emplace(package, std::move(loaded)).first->second;
}

void PackageLoader::open(const QString& package)
{
    Loaded& loaded = load(package);
    const auto iniProc = reinterpret_cast<IniProcFn>(loaded.library->resolve("IniProc"));
    // IniProc returns nothing, so its windows are found by difference: with A open before and A
    // and B after, B is recorded.
    const QList<QWidget*> before = openWindows(m_area);
    iniProc();
    for (QWidget* w : openWindows(m_area))
        if (!before.contains(w))
            loaded.windows << w;
}

bool PackageLoader::unload(const QString& package)
{
    auto it = m_loaded.find(package);
    if (it == m_loaded.end())
        return true;
    // The first refusal ends the unload: the package stays loaded and listed, and windows already
    // closed stay closed.
    for (const QPointer<QWidget>& window : it->second.windows)
        if (window && !window->close())
            return false;
    // Windows are freed later by the event loop; their code lives in the package, so free them now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A window already freed reads as null here, and deleting null does nothing.
    for (const QPointer<QWidget>& window : it->second.windows)
        delete window.data();
    it->second.library->unload();
    m_loaded.erase(it);
    return true;
}

bool PackageLoader::unloadAll()
{
    bool all = true;
    // The names are copied first because unload() erases from the map being walked.
    QStringList packages;
    for (const auto& entry : m_loaded)
        packages << entry.first;
    for (const QString& package : packages)
        all = unload(package) && all;
    return all;
}
