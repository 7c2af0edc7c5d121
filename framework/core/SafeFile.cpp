/*
 * Writes a file under no name or a hidden one and gives it its real name only when the content is
 * complete. create opens the descriptor in the target's folder, writeData gathers bytes in memory,
 * and commit writes them out, syncs and names the file. Errors on this path go through failed,
 * which keeps the first one and drops the unfinished file. FolderLock keeps cooperating processes
 * from writing in one folder at once, and syncFolder forces a folder's file system to disk.
 */
#include "SafeFile.h"
#include "core/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const struct
{
    int error;
    const char* text;
} kReasons[] = {
    {ENOSPC, "sem espaço no dispositivo"},
    {EDQUOT, "cota de disco excedida"},
    {EFBIG, "arquivo grande demais para o dispositivo"},
    {EACCES, "permissão negada"},
    {EPERM, "operação não permitida"},
    {EROFS, "o sistema de arquivos é somente leitura"},
    {ENOENT, "arquivo ou diretório inexistente"},
    {ENOTDIR, "uma parte do caminho não é um diretório"},
    {EISDIR, "o caminho é um diretório"},
    {EEXIST, "o arquivo já existe"},
    {ENAMETOOLONG, "nome de arquivo longo demais"},
    {EIO, "erro de entrada e saída no dispositivo"},
    {EMFILE, "arquivos abertos demais"},
    {ENFILE, "arquivos abertos demais no sistema"},
    {EINTR, "operação interrompida"},
};

// A threshold, not a cap: a single larger write is appended whole and then flushed.
constexpr qsizetype kBufferBytes = 64 * 1024;

} // namespace

// An error missing from the table still gives its number and the system's own text.
QString systemErrorText(int error)
{
    for (const auto& r : kReasons)
        if (r.error == error)
            return QString::fromUtf8(r.text);
    return QStringLiteral("erro do sistema %1 (%2)")
        .arg(error)
        .arg(QString::fromLocal8Bit(std::strerror(error)));
}

SafeFile::SafeFile(const QString& path, Target target) : m_path(path), m_target(target) {}

// Without a successful commit this drops the unfinished file; after one, the descriptor and
// temporary name are already cleared and discard has nothing to remove.
SafeFile::~SafeFile()
{
    discard();
    if (isOpen())
        QIODevice::close();
}

bool SafeFile::create()
{
    const QFileInfo info(m_path);
    // An O_TMPFILE file has no name, so the kernel frees it even if the process dies. It is opened
    // in the target's folder because a hard link cannot cross file systems.
    const int anonymous =
        ::open(QFile::encodeName(info.absolutePath()).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (anonymous >= 0) {
        m_fd = anonymous;
        m_anonymous = true;
        return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    // These three codes can mean that O_TMPFILE is not supported here, so a named temporary is
    // tried; another error, such as EACCES, is reported at once.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return failed(errno);
    QByteArray pattern = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                           QStringLiteral("-XXXXXX.tmp"));
    // The 4 is the length of ".tmp"; the six X before it are replaced inside the pattern, which
    // then holds the real name.
    const int fd = ::mkostemps(pattern.data(), 4, O_CLOEXEC);
    if (fd < 0)
        return failed(errno);
    m_fd = fd;
    m_temp = pattern;
    ::fchmod(fd, 0644); // what a new file gets, not mkstemp's owner-only mode
    return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

// Success may only mean that the bytes are in memory: a disk error can surface in a later write or
// in commit.
qint64 SafeFile::writeData(const char* data, qint64 size)
{
    if (m_error)
        return -1;
    m_buffer.append(data, size);
    if (m_buffer.size() >= kBufferBytes && !flushBuffer())
        return -1;
    return size;
}

bool SafeFile::flushBuffer()
{
    qsizetype done = 0;
    while (done < m_buffer.size()) {
        // One call may take only part: if 40000 of 65536 bytes are written, the next starts at
        // offset 40000.
        const ssize_t n = ::write(m_fd, m_buffer.constData() + done, size_t(m_buffer.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failed(errno);
        done += n;
    }
    m_buffer.clear();
    return true;
}

// Contents are flushed, and synced unless m_deferSync is set, before the target name is touched,
// so a failure there leaves an existing file as it was.
bool SafeFile::commit()
{
    if (m_error || m_fd < 0)
        return false;
    if (!flushBuffer())
        return false;
    // A full disk may only show when the data is forced out, or at close.
    if (!m_deferSync && ::fsync(m_fd) != 0)
        return failed(errno);
    const QByteArray target = QFile::encodeName(m_path);
    if (m_anonymous) {
        if (!nameAnonymous(target))
            return false;
        const int fd = m_fd;
        m_fd = -1;
        ::close(fd);
        QIODevice::close();
        return true;
    }
    const int fd = m_fd;
    // Cleared before the close, so that discard, reached through failed, cannot close the same
    // number twice; another thread may have been given it meanwhile.
    m_fd = -1;
    if (::close(fd) != 0)
        return failed(errno);
    if (m_target == Target::Replace) {
        // The rename is atomic: a reader opening the path gets the old file or the new one, not a
        // partial one.
        if (::rename(m_temp.constData(), target.constData()) != 0)
            return failed(errno);
    } else {
        // A hard link never replaces a file: of two writers, one gets EEXIST.
        if (::link(m_temp.constData(), target.constData()) != 0)
            return failed(errno);
        ::unlink(m_temp.constData());
    }
    m_temp.clear();
    QIODevice::close();
    return true;
}

// The anonymous file gets its name: at once for a new file (a link never replaces one: of two writers,
// one gets EEXIST), through a hidden name and a rename to replace one.
bool SafeFile::nameAnonymous(const QByteArray& target)
{
    // Linking through this /proc entry, with the symlink followed, names the open file itself.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
    if (m_target == Target::New) {
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) != 0)
            return failed(errno);
        return true;
    }
    const QFileInfo info(m_path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // A random value of 0x1a2b for "a.json" gives ".a.json-00001a2b.tmp"; if that name is
        // taken, the next attempt draws another.
        const QByteArray hidden = QFile::encodeName(
            info.absolutePath() + QStringLiteral("/.") + info.fileName() +
            QStringLiteral("-%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, hidden.constData(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST)
                continue;
            return failed(errno);
        }
        if (::rename(hidden.constData(), target.constData()) != 0) {
            // Saved first because unlink may overwrite errno.
            const int error = errno;
            ::unlink(hidden.constData());
            return failed(error);
        }
        return true;
    }
    return failed(EEXIST);
}

bool SafeFile::failed(int error)
{
    // Later errors do not hide the first, and a zero becomes EIO so that m_error always marks the
    // failure.
    if (!m_error)
        m_error = error ? error : EIO;
    setErrorString(reason());
    discard();
    return false;
}

// Can run repeatedly, as each resource is reset once released.
void SafeFile::discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temp.isEmpty())
        ::unlink(m_temp.constData());
    m_temp.clear();
    m_buffer.clear();
    // The device stays open after a failure (it may be inside a write): later writes return -1.
}

FolderLock::FolderLock(const QString& folder, const QString& name)
    : m_path(QFile::encodeName(QDir(folder).filePath(name)))
{
    // Removed on release, so a waiting process may hold a file no longer in the folder: it then
    // locks the new one instead.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const int fd = ::open(m_path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            throw EUserError(QStringLiteral("Não foi possível bloquear o diretório '%1' para gravar: %2.")
                                 .arg(QDir::toNativeSeparators(folder), systemErrorText(errno)));
        // Trying without blocking, with a 10 ms pause, bounds the wait: 1000 attempts take about
        // ten seconds before the constructor throws.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            QThread::msleep(10);
            continue;
        }
        struct stat held
        {
        }, named{};
        // Suppose B opens the lock file while A holds it, and A then removes it. B could lock the
        // nameless old file while C locks a newly created one, and both would go on. Comparing
        // inode and device makes B try again.
        if (::fstat(fd, &held) == 0 && ::stat(m_path.constData(), &named) == 0 &&
            held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
            m_fd = fd;
            return;
        }
        ::close(fd);
    }
    throw EUserError(QStringLiteral("O diretório '%1' está ocupado por outra gravação; tente de novo.")
                         .arg(QDir::toNativeSeparators(folder)));
}

// The name goes while the lock is still held; closing first would let another process lock the
// file and then lose its name to this unlink.
FolderLock::~FolderLock()
{
    ::unlink(m_path.constData());
    ::close(m_fd);
}

int syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // syncfs covers the whole file system, so one call can serve many files committed without
    // their own sync. The result is 0 or the errno.
    const int result = ::syncfs(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}
