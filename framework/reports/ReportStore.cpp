/*
 * Finds and writes the report definitions kept as XML files in one folder. definitions() is the
 * base of the reading: it picks files by name, loads them and keeps those whose own code agrees,
 * and titleTaken() searches its result. saveCopy() runs under a lock on the code: title check
 * first, then a search for a file name nobody has.
 */
#include "ReportStore.h"
#include "core/Errors.h"
#include "core/SafeFile.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>

namespace Report {
namespace {

// One value for the whole process, empty until setDefaultFolder() is called. A Store built without
// a folder does not fall back on it: the caller passes defaultFolder() itself.
QString g_defaultFolder;

bool isDefinitionFile(const QString& code, const QString& fileName)
{
    return fileName.compare(code + QStringLiteral(".xml"), Qt::CaseInsensitive) == 0 ||
           (fileName.startsWith(code + u'-', Qt::CaseInsensitive) && fileName.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive));
}

// Letters without accents and digits; everything else becomes a single '-'.
QString slug(const QString& title)
{
    QString out;
    // The KD form splits an accented letter into letter and mark, and the mark is dropped:
    // "Coleta: Março" becomes "coleta-marco", the colon and the space sharing one dash.
    for (const QChar c : title.normalized(QString::NormalizationForm_KD)) {
        if (c.isMark())
            continue;
        if (c.unicode() < 128 && c.isLetterOrNumber())
            out += c.toLower();
        else if (!out.endsWith(u'-'))
            out += u'-';
    }
    while (out.startsWith(u'-'))
        out.remove(0, 1);
    out = out.left(60);
    // Trimmed after the cut, because the cut at 60 characters can itself end on a dash.
    while (out.endsWith(u'-'))
        out.chop(1);
    return out.isEmpty() ? QStringLiteral("copia") : out;
}

[[noreturn]] void writeFailed(const QString& folder, const QString& reason)
{
    throw EUserError(QStringLiteral("Não foi possível gravar o relatório no diretório '%1': %2.")
                         .arg(QDir::toNativeSeparators(folder), reason));
}

} // namespace

void Store::setDefaultFolder(const QString& folder)
{
    g_defaultFolder = folder;
}

QString Store::defaultFolder()
{
    return g_defaultFolder;
}

std::vector<Store::Entry> Store::definitions(const QString& code, QStringList* errors) const
{
    std::vector<Entry> standard, copies;
    const QDir dir(m_folder);
    for (const QFileInfo& info : dir.entryInfoList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
        if (!isDefinitionFile(code, info.fileName()))
            continue;
        try {
            const Definition d = load(info.filePath());
            // The name alone can match two codes: "A-B.xml" is the standard file of code A-B and
            // looks like a copy of code A. The code inside the file decides.
            if (d.code.compare(code, Qt::CaseInsensitive) != 0)
                continue;
            const bool isStandard = info.fileName().compare(code + QStringLiteral(".xml"), Qt::CaseInsensitive) == 0;
            (isStandard ? standard : copies).push_back({d.title, info.filePath()});
        } catch (const EDefinitionError& e) {
            // One unreadable definition costs only its own entry; the loop goes on with the other
            // files.
            if (errors)
                *errors << e.text();
        }
    }
    std::sort(copies.begin(), copies.end(),
              [](const Entry& a, const Entry& b) { return a.title.localeAwareCompare(b.title) < 0; });
    standard.insert(standard.end(), copies.begin(), copies.end());
    return standard;
}

QString Store::saveCopy(const QString& code, const Definition& definition) const
{
    // One writer at a time from the check to the new file: two runs saving one title must not
    // both find it free.
    const FolderLock lock(m_folder, lockFileName(code));
    if (titleTaken(code, definition.title))
        throw EUserError(QStringLiteral("Já existe um relatório com o título \"%1\".").arg(definition.title));
    // A name no file has yet: the text goes to a temporary file that then takes the name, never
    // replacing a file that has it.
    const QDir dir(m_folder);
    const QByteArray text = serialize(definition);
    // Without its ".xml", so that a number can follow. Titles may differ and still give one slug,
    // and then the second file becomes "<base>-2.xml".
    const QString base = copyFileName(code, definition.title).chopped(4);
    for (int n = 1; n < 1000; ++n) {
        const QString name = n == 1 ? base + QStringLiteral(".xml") : QStringLiteral("%1-%2.xml").arg(base).arg(n);
        const QString target = dir.filePath(name);
        if (QFileInfo::exists(target))
            continue;
        SafeFile file(target, SafeFile::Target::New);
        if (file.create() && file.write(text) == text.size() && file.commit())
            return target;
        // EEXIST means that the name was taken after the exists() test, so the next number is
        // tried; another error would come back for each number and ends the save.
        if (file.error() != EEXIST)
            writeFailed(m_folder, file.reason());
    }
    writeFailed(m_folder, systemErrorText(EEXIST));
}

bool Store::titleTaken(const QString& code, const QString& title, const QString& exceptPath) const
{
    // exceptPath leaves one file out, so that a definition does not collide with its own title.
    for (const Entry& e : definitions(code))
        if (e.title.compare(title, Qt::CaseInsensitive) == 0 && QFileInfo(e.path) != QFileInfo(exceptPath))
            return true;
    return false;
}

QString Store::lockFileName(const QString& code)
{
    return QStringLiteral(".%1.lock").arg(code);
}

QString Store::copyFileName(const QString& code, const QString& title)
{
    return code + u'-' + slug(title) + QStringLiteral(".xml");
}

} // namespace Report
