#pragma once
#include "FrameworkExport.h"

#include <QString>
#include <QStringList>

// A code picture of several levels, such as "99.99.999.9999" for group, subgroup, family and item.
// '9' stands for a digit, 'A' for a letter or digit; any other character separates two levels.
class FRAMEWORK_EXPORT TDBPicture
{
public:
    TDBPicture() = default;
    explicit TDBPicture(const QString& picture);

    QString picture() const { return m_picture; }
    int GetTtNiveis() const { return static_cast<int>(m_levels.size()); }
    // Code characters up to and including a level (separators between levels count); the level is
    // decimal text: not a number or below 1 gives 0, above the last level the full length.
    int TamAcNivel(const QString& level) const;
    // The edit mask of such codes, in the masked edit's syntax.
    QString editMask() const;

private:
    QString m_picture;
    QStringList m_levels;
};
