#pragma once
#include "FrameworkExport.h"

#include <QString>
#include <sys/types.h>

// Whether files that several users share (the shared variants) may be trusted, as ssh and sudo judge
// files that others can change (the rule is in docs/variants.md): the file and its folders belong to
// root, to the user running or to a member of the configured group; nobody else may write them (group
// write only for the configured group or the owner's private group); and no folder above them may be
// changed by anyone else unless it is sticky, as /tmp is.
class FRAMEWORK_EXPORT SharedTrust
{
public:
    // `group`: the group whose members write the shared folder ([variants] shared_group); empty: none.
    explicit SharedTrust(const QString& group);

    // Why the folder, or one above it, cannot be trusted ("a pasta '…' pode ser alterada por qualquer
    // usuário"); empty when it can.
    QString folderFault(const QString& folder) const;
    // Why the file cannot be trusted ("ele pertence a nobody, …"); empty when it can.
    QString fileFault(const QString& file) const;

private:
    QString fault(const QString& path, bool folder, bool above) const;
    bool trustedOwner(uid_t owner) const;
    bool trustedGroupWrite(gid_t group, uid_t owner) const;

    QString m_group;
    bool m_groupFound = false;
    gid_t m_gid = 0;
};
