#pragma once
#include "FrameworkExport.h"

#include <QDate>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <utility>

// Named filter sets of a screen ("variantes"), one JSON file each; the format is in docs/variants.md.
namespace FilterVariants {

inline constexpr int kVersion = 1;

// The validity period of a variant: fixed dates, or a rule resolved against the day it is loaded.
struct Validity
{
    enum class Kind { Fixed, Today, CurrentWeek, NextWeek, TodayPlusDays, WeekOfYear };
    Kind kind = Kind::Fixed;
    QDate from, to; // Fixed only; either may be null (an empty field)
    int n = 0;      // TodayPlusDays: days after today; WeekOfYear: the week
};
FRAMEWORK_EXPORT QString kindName(Validity::Kind kind);
// The period a rule gives on `today`, in the window's week numbering (weeks inside the calendar year,
// week 53 asked of a 52-week year is week 52).
FRAMEWORK_EXPORT std::pair<QDate, QDate> resolve(const Validity& validity, const QDate& today);
FRAMEWORK_EXPORT QJsonObject toJson(const Validity& validity);
// Throws EUserError naming what is wrong.
FRAMEWORK_EXPORT Validity validityFromJson(const QJsonObject& object);

struct Entry
{
    QString name;
    bool shared = false;
    QString path;
};

// The variants of one screen: personal ones in `personalFolder`, shared ones (read-only unless the
// folder is writable) in `sharedFolder` (empty: none), read only where SharedTrust trusts them, with
// `sharedGroup` the group whose members write them. Every failure throws EUserError in Portuguese.
class FRAMEWORK_EXPORT Store
{
public:
    Store(const QString& screen, const QString& personalFolder, const QString& sharedFolder,
          const QString& sharedGroup = QString());
    // The user's own folder: <AppConfigLocation>/variants.
    static QString personalRoot();

    // Personal first, then shared; a shared variant with a personal one's name is hidden by it.
    QList<Entry> list();
    // Files found damaged, of an unknown version or not to be trusted, each reported once per process.
    QStringList takeProblems();
    // Why the variant of that name was left out of the last list() (its file damaged or not
    // trusted); empty when it was not.
    QString problemOf(const QString& name) const { return m_left.value(name); }

    // The variant's filter state ("state" object of its file). Throws when unknown or damaged.
    QJsonObject load(const QString& name, Entry* found = nullptr);
    // Saves to the personal folder, or the shared one when `shared` (refused when not writable).
    // A new name is claimed atomically: two windows saving one name at once never both win.
    void save(const QString& name, const QJsonObject& state, bool replace, bool shared = false);
    void rename(const QString& from, const QString& to);
    void remove(const QString& name);

    QString defaultName();
    void setDefault(const QString& name); // empty: no default
    bool sharedWritable() const;

    QStringList names(); // for messages: every known variant, personal then shared

private:
    QString fileOf(const QString& folder, const QString& name) const;
    QJsonObject readFile(const QString& path, const QString& name); // throws when damaged
    void write(const QString& path, const QJsonObject& document, bool replace);
    QString folder(bool shared) const;
    // Why the shared folder or that file of it may not be read; empty when it may.
    QString sharedFault(const QString& path = QString()) const;
    void report(const QString& path, const QString& problem);

    QString m_screen;
    QString m_personal;
    QString m_shared;
    QString m_sharedGroup;
    QStringList m_problems;
    QMap<QString, QString> m_left;
};

// The folders every store of the process uses: the host sets the shared one from its settings
// ([variants] shared_folder, shared_group); the personal one defaults to Store::personalRoot().
FRAMEWORK_EXPORT void setRoots(const QString& personal, const QString& shared,
                               const QString& sharedGroup = QString());
FRAMEWORK_EXPORT QString personalFolder();
FRAMEWORK_EXPORT QString sharedFolder();
FRAMEWORK_EXPORT QString sharedGroup(); // [variants] shared_group

// Every variant's path that was already reported damaged in this process.
FRAMEWORK_EXPORT QSet<QString>& reportedFiles();

} // namespace FilterVariants
