/*
 * Gives the application Qt's translated texts, its window icon and its desktop file name.
 */
#include "Desktop.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

namespace Desktop {

bool loadQtTranslations(QCoreApplication& app, const QLocale& locale)
{
    // installTranslator does not take ownership; as a child of the application the translator
    // lives as long as it is in use.
    auto* translator = new QTranslator(&app);
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

void setUp(QApplication& app)
{
    loadQtTranslations(app);
    // The pictures of the installation the executable belongs to (made at build time when a converter
    // was there), else the theme's.
    QIcon icon;
    // For an executable in /usr/bin this is /usr/share/icons/hicolor. Each size folder that has
    // the picture adds it to the one icon, and Qt chooses among them.
    const QDir hicolor(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/icons/hicolor"));
    for (const QString& size : hicolor.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString picture = hicolor.filePath(size + QStringLiteral("/apps/suphost.png"));
        if (QFileInfo::exists(picture))
            icon.addFile(picture);
    }
    QApplication::setWindowIcon(icon.isNull() ? QIcon::fromTheme(QStringLiteral("suphost")) : icon);
    QGuiApplication::setDesktopFileName(QStringLiteral("suphost"));
}

} // namespace Desktop
