/*
 * Judges from stat's owner and mode bits who could change a file or folder, and answers with a
 * reason in Portuguese, or an empty string when there is none. The constructor looks the
 * configured group up once, and the later checks compare its gid. The folder check walks from the
 * resolved folder up to the root, while the file check looks at the one file alone, so the full
 * rule needs both calls. Both end in fault(), which reports only the first problem it meets.
 */
#include "SharedTrust.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct User
{
    bool found = false;
    QString name;
    gid_t primary = 0;
};

struct Group
{
    bool found = false;
    QString name;
    gid_t gid = 0;
    QStringList members;
};

User userOf(uid_t uid)
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    // A user that does not exist gives 0 with a null result, so both are tested. The strings of
    // the entry live in the buffer and are copied into QString before it goes.
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &result) != 0 || !result)
        return {};
    return {true, QString::fromLocal8Bit(entry.pw_name), entry.pw_gid};
}

Group groupFrom(const group& entry)
{
    Group g{true, QString::fromLocal8Bit(entry.gr_name), entry.gr_gid, {}};
    for (char** m = entry.gr_mem; m && *m; ++m)
        g.members << QString::fromLocal8Bit(*m);
    return g;
}

Group groupOf(gid_t gid)
{
    std::vector<char> buffer(65536);
    group entry{};
    group* result = nullptr;
    // An entry that does not fit in the buffer is an error too and counts as a group not found.
    if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &result) != 0 || !result)
        return {};
    return groupFrom(entry);
}

Group groupNamed(const QString& name)
{
    std::vector<char> buffer(65536);
    group entry{};
    group* result = nullptr;
    if (getgrnam_r(QFile::encodeName(name).constData(), &entry, buffer.data(), buffer.size(), &result) != 0 ||
        !result)
        return {};
    return groupFrom(entry);
}

QString userName(uid_t uid)
{
    const User u = userOf(uid);
    // An id without an account still has to appear in a message, so its number stands in for the
    // name.
    return u.found ? u.name : QString::number(uid);
}

QString groupName(gid_t gid)
{
    const Group g = groupOf(gid);
    return g.found ? g.name : QString::number(gid);
}

} // namespace

SharedTrust::SharedTrust(const QString& group) : m_group(group.trimmed())
{
    if (m_group.isEmpty())
        return;
    const Group g = groupNamed(m_group);
    // When the lookup fails m_gid stays 0, which is a real gid (root's group), so m_gid means
    // something only while m_groupFound is true.
    m_groupFound = g.found;
    m_gid = g.gid;
}

bool SharedTrust::trustedOwner(uid_t owner) const
{
    if (owner == 0 || owner == geteuid())
        return true;
    // With no group configured or found, only root and the effective user pass as owners.
    if (!m_groupFound)
        return false;
    const User u = userOf(owner);
    // The group's member list usually omits users who have it as their primary group, so both are
    // checked.
    return u.found && (u.primary == m_gid || groupOf(m_gid).members.contains(u.name));
}

bool SharedTrust::trustedGroupWrite(gid_t group, uid_t owner) const
{
    if (m_groupFound && group == m_gid)
        return true;
    // A user private group (the owner's primary group, named after it, nobody else in it): a umask of
    // 002 gives its files group write, and that lets nobody else write them.
    const User u = userOf(owner);
    const Group g = groupOf(group);
    // If either lookup fails there is no proof of a private group, and the write bit counts as a
    // fault.
    return u.found && g.found && u.primary == group && g.name == u.name &&
           (g.members.isEmpty() || g.members == QStringList{u.name});
}

// `above` marks a parent of the folder being judged. Only there does the sticky bit excuse write
// access: /tmp with mode 1777 passes as a parent, but is refused as the folder itself, where
// others could add files. The owner is checked in every case, sticky or not.
QString SharedTrust::fault(const QString& path, bool folder, bool above) const
{
    const QString subject =
        folder ? QStringLiteral("a pasta '%1'").arg(QDir::toNativeSeparators(path)) : QStringLiteral("ele");
    // The participle agrees with the subject: "a pasta" takes "alterada", "ele" takes "alterado".
    const QString ending = folder ? QStringLiteral("a") : QStringLiteral("o");
    struct stat st
    {
    };
    // stat follows links, so the target's owner and mode are judged, not the link's.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("%1 não pôde ser examinad%2").arg(subject, ending);
    // A sticky folder (as /tmp) lets nobody remove or rename what others own in it.
    const bool sticky = above && (st.st_mode & S_ISVTX);
    if ((st.st_mode & S_IWOTH) && !sticky)
        return QStringLiteral("%1 pode ser alterad%2 por qualquer usuário").arg(subject, ending);
    if ((st.st_mode & S_IWGRP) && !sticky && !trustedGroupWrite(st.st_gid, st.st_uid))
        return QStringLiteral("%1 pode ser alterad%2 pelo grupo %3, que não é o de [variants] shared_group")
            .arg(subject, ending, groupName(st.st_gid));
    if (!trustedOwner(st.st_uid))
        return QStringLiteral("%1 pertence a %2, que não é root, este usuário nem membro do grupo de "
                              "[variants] shared_group")
            .arg(subject, userName(st.st_uid));
    return {};
}

QString SharedTrust::folderFault(const QString& folder) const
{
    // A configured group that does not exist is reported before any folder is looked at;
    // fileFault() does not report it.
    if (!m_group.isEmpty() && !m_groupFound)
        return QStringLiteral("o grupo '%1' de [variants] shared_group não existe").arg(m_group);
    // The folder as it really is (links resolved), then every folder above it up to the root: whoever
    // may change one of them may put another folder in its place.
    QString path = QFileInfo(folder).canonicalFilePath();
    if (path.isEmpty())
        return {}; // not there yet: nothing to read
    if (const QString own = fault(path, true, false); !own.isEmpty())
        return own;
    // For /a/b/c this checks /a/b, /a and then /, leaving the loop once the root itself has been
    // judged.
    for (QDir up(path); up.cdUp();) {
        if (const QString above = fault(up.path(), true, true); !above.isEmpty())
            return above;
        if (up.isRoot())
            break;
    }
    return {};
}

QString SharedTrust::fileFault(const QString& file) const
{
    return fault(file, false, false);
}
