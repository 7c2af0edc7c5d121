/*
 * Reads a password from a file, but first has stat confirm a regular file of the effective user
 * with no permission bits for group or others; each refusal is an EUserError.
 */
#include "SecretFile.h"
#include "core/Errors.h"

#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

namespace SecretFile {

QString read(const QString& path, const QString& whose)
{
    struct stat st{};
    const QByteArray name = QFile::encodeName(path);
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        throw EUserError(QStringLiteral("O arquivo de senha '%1' %2 não existe.").arg(path, whose));
    // Any group or other bit refuses the file, execute included: 0640 leaves 040 and fails, 0600
    // leaves 0 and passes.
    if (st.st_uid != ::geteuid() || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        throw EUserError(QStringLiteral("O arquivo de senha '%1' %2 pode ser lido por outros "
                                        "usuários. Deixe-o legível só pelo dono (chmod 600).")
                             .arg(path, whose));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EUserError(QStringLiteral("Não foi possível ler o arquivo de senha '%1' %2.").arg(path, whose));
    QString text = QString::fromUtf8(file.readAll());
    // Every trailing CR or LF goes, so "abc\r\n\n" gives "abc"; trailing spaces stay.
    while (text.endsWith(u'\n') || text.endsWith(u'\r')) // the file's final newline is no part of it
        text.chop(1);
    return text;
}

} // namespace SecretFile
