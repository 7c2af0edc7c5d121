/*
 * Copies the shipped report definitions into the user's folder by comparing three SHA-256 sums per
 * file: the shipped file, the user's copy, and the shipped file as last recorded in the settings
 * file.
 */
#include "DemoReports.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

namespace {
QByteArray checksum(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// Whole or not at all: a definition half written would be refused at the next start.
bool copyOver(const QString& from, const QString& to)
{
    QFile source(from);
    QSaveFile target(to);
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly))
        return false;
    // Until commit succeeds the old target stays in place; a short write returns before commit and
    // leaves it unchanged.
    return target.write(source.readAll()) == source.size() && target.commit();
}
} // namespace

void DemoReports::refresh(const QString& shipped, const QString& folder)
{
    QDir().mkpath(folder);
    QSettings seeded(QDir(folder).filePath(QStringLiteral(".shipped")), QSettings::IniFormat);
    for (const QFileInfo& file : QDir(shipped).entryInfoList({QStringLiteral("*.xml")}, QDir::Files)) {
        const QString target = QDir(folder).filePath(file.fileName());
        const QString key = QStringLiteral("sha256/") + file.fileName();
        const QByteArray now = checksum(file.absoluteFilePath());
        const QByteArray last = seeded.value(key).toByteArray();
        const QByteArray current = checksum(target);
        // Equal files are recorded even if no copy was made here, so that a later shipped change
        // finds them untouched.
        if (current == now) {
            seeded.setValue(key, now);
            continue;
        }
        // Missing, or the copy of an earlier shipped version that the user left untouched.
        const bool untouched = !QFileInfo::exists(target) || (!last.isEmpty() && current == last);
        // With no recorded sum, an existing file that differs is taken as the user's. The new sum
        // is stored only after a successful copy, so a failed one is tried again at the next
        // refresh.
        if (untouched && copyOver(file.absoluteFilePath(), target))
            seeded.setValue(key, now);
    }
}
