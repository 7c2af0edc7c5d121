#pragma once
#include "data/DBGeral.h"
#include "reports/MailSettings.h"

#include <QLocale>
#include <QString>

// The host's settings, from one INI file.
//
//   [packages]  folder          where screen packages are loaded from
//   [reports]   folder          the report definitions
//   [session]   branch          the branch the user works in
//               product_picture the product-code picture, e.g. 99.99.999.9999
//               locale          for dates, default pt_BR
//   [variants]  shared_folder   the screens' shared filter variants (none when not set)
//               shared_group    the group whose members write them (docs/variants.md)
//   [database]  driver, database, host, port, user, password_env, password_file
//   [mail]      the SMTP server requests are sent through (reports/MailSettings.h)
struct HostSettings
{
    QString file;
    QString packageFolder;
    QString reportFolder;
    QString sharedVariantFolder;
    QString sharedVariantGroup;
    QString branch;
    QString productPicture;
    QLocale locale;
    DBGeral::ConnectionSettings database;
    MailSettings mail;
    QString mailProblem; // why [mail] cannot be used: told when sending, not at every start

    // Reads the file; a missing file gives the defaults (packages and reports beside the executable).
    // Relative paths (database file, password file, folders) are relative to the file's folder. A
    // file that cannot be read, or that holds a password, throws EUserError.
    static HostSettings load(const QString& file);
    // The default settings file: the user's (~/.config/SupApp/suphost/suphost.ini), else the system's.
    static QString defaultFile();
    // The user's settings file, whether it exists or not.
    static QString userFile();
    // The system's settings: etc/suphost/suphost.ini of the installation the executable is part of
    // (/etc for /usr/bin); empty when there is none.
    static QString systemFile();
    // Where the system's settings are read from: the file, or where it would be when there is none.
    static QString systemPlace();
    // The report definitions shipped with the host.
    static QString shippedReportFolder();
    // Writes the current branch back (the only setting the host changes), to the user's file.
    void saveBranch() const;

    // Puts the session into the framework: branch, picture, locale, report folder.
    void applySession() const;
};
