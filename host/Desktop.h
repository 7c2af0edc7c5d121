#pragma once
#include <QLocale>

class QApplication;
class QCoreApplication;

// What the desktop shows of the host besides its windows: Qt's own texts in Portuguese, the icon,
// the name the session matches with the .desktop file.
namespace Desktop {
// Loads Qt's translation of its own texts (file and print dialogs, message box buttons) for the
// locale; false when the translation is not installed (then Qt's texts stay in English).
bool loadQtTranslations(QCoreApplication& app,
                        const QLocale& locale = QLocale(QLocale::Portuguese, QLocale::Brazil));
// Translations, window icon and desktop file name, once the application exists.
void setUp(QApplication& app);
} // namespace Desktop
