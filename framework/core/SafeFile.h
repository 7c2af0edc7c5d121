#pragma once
#include "FrameworkExport.h"

#include <QIODevice>
#include <QString>

// The system's reason for a failed file operation, in the user's words ("sem espaço no
// dispositivo"); an error the table does not know gives its number and the system's own text.
FRAMEWORK_EXPORT QString systemErrorText(int error);

// A file written whole or not at all: the bytes go to a temporary file beside the target, which
// takes the target's name only in commit(). Where the file system allows it the temporary file has no
// name at all until then (O_TMPFILE), so a process killed meanwhile leaves nothing behind. Until then, and
// after any failure, nothing carries the target's name; the temporary file is removed when the object goes.
// The first failure's system error is kept, so the message says why (a full disk, no permission), never
// "Unknown error".
class FRAMEWORK_EXPORT SafeFile : public QIODevice
{
public:
    enum class Target {
        Replace, // an existing file of that name is replaced at once
        New,     // commit() fails with EEXIST when the name is taken meanwhile
    };
    explicit SafeFile(const QString& path, Target target = Target::Replace);
    ~SafeFile() override;

    // Creates the temporary file and opens the device; false with error() set when it cannot.
    bool create();
    // Writes what is buffered, syncs, closes and gives the file its name.
    bool commit();
    // commit() without its sync, for one of many files made durable together afterwards (syncFolder):
    // the name still comes only with the whole content, but a crash of the machine before that sync may
    // leave the named file empty.
    void deferSync() { m_deferSync = true; }

    QString path() const { return m_path; }
    int error() const { return m_error; }
    QString reason() const { return systemErrorText(m_error); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    bool flushBuffer();
    bool nameAnonymous(const QByteArray& target);
    bool failed(int error);
    void discard();

    QString m_path;
    Target m_target;
    QByteArray m_temp; // the temporary file's name, as the system takes it (empty while anonymous)
    bool m_anonymous = false;
    QByteArray m_buffer;
    int m_fd = -1;
    int m_error = 0;
    bool m_deferSync = false;
};

// Forces to disk what was written on the file system holding the folder (the files committed with a
// deferred sync): one sync for them all. 0, or the system's error.
FRAMEWORK_EXPORT int syncFolder(const QString& folder);

// Holds an exclusive lock on a folder's lock file while it lives (released by the system if the
// process dies), so that a check and the write that depends on it are one step for every process.
// The lock file is removed on release; throws EUserError with the system's reason when the folder
// cannot be locked.
class FRAMEWORK_EXPORT FolderLock
{
public:
    FolderLock(const QString& folder, const QString& name);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    QByteArray m_path;
    int m_fd = -1;
};
