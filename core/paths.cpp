#include "core/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vek {

namespace {

bool FolderWritable(const QString& folder)
{
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable() && !IsSystemProgramFolder(folder);
}

}  // namespace

bool IsSystemProgramFolder(const QString& folder)
{
    const QFileInfo info(folder);
    const QString path = info.exists() ? info.canonicalFilePath() : QDir::cleanPath(folder);
    for (const char* system : {"/usr/bin", "/usr/local/bin", "/bin", "/usr/games"})
        if (path == QLatin1String(system))
            return true;
    return false;
}

QString ProgramFolder()
{
    if (!QCoreApplication::instance())
        return QDir::currentPath();
    return QCoreApplication::applicationDirPath();
}

QString DefaultIniPath(const Folders& folders)
{
    // One file for both programs: veklink-cli reads the veklink.ini the window program reads.
    const QString besideProgram = ProgramFolder() + QStringLiteral("/veklink.ini");
    // A file beside the program always wins; otherwise it belongs beside the program only
    // where a technician could put one, i.e. when the program folder is writable.
    if (QFileInfo::exists(besideProgram) || FolderWritable(QFileInfo(besideProgram).absolutePath()))
        return besideProgram;
    if (folders.config.isEmpty())
        return besideProgram;
    return UserFile(folders, QStringLiteral("veklink.ini"));
}

Folders Folders::at(const QString& root)
{
    const QString absolute = QDir(root).absolutePath();
    return Folders{absolute, absolute};
}

Folders DefaultFolders()
{
    const QString program = ProgramFolder();
    // The only place that asks the system for the user's folders.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (FolderWritable(program))
        return Folders{program, config};
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return Folders{data.isEmpty() ? program : data, config};
}

QString UserFile(const Folders& folders, const QString& name)
{
    return QDir(folders.config).filePath(name);
}

void CreateWorkFolders(const Folders& folders)
{
    QDir().mkpath(folders.work());
    QDir().mkpath(folders.dataLog());
}

namespace {

bool Fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

QString Quoted(const QString& path)
{
    return QLatin1Char('"') + QDir::toNativeSeparators(path) + QLatin1Char('"');
}

}  // namespace

bool CheckWriteTarget(const QString& path, QString* error)
{
    const QFileInfo target(path);  // follows a symbolic link to what it names
    if (!target.exists() || target.isFile())
        return true;
    if (target.isDir())
        return Fail(error, Quoted(path) + QStringLiteral(" is a folder; it is not replaced."));
    return Fail(error,
                Quoted(path) + QStringLiteral(" is not a regular file; it is not replaced."));
}

bool CheckOutputFolder(const QString& folder, QString* error)
{
    const QFileInfo info(folder);
    if (info.isSymLink() && !info.exists())
        return Fail(error, Quoted(folder) + QStringLiteral(" is a link to ")
                               + Quoted(info.symLinkTarget())
                               + QStringLiteral(", which does not exist."));
    if (info.exists() && !info.isDir())
        return Fail(error, Quoted(folder) + QStringLiteral(" is not a folder."));
    if (!info.exists() && !QDir().mkpath(folder))
        return Fail(
            error,
            QStringLiteral("The folder %1 does not exist and cannot be made.").arg(Quoted(folder)));
    if (!QFileInfo(folder).isWritable())
        return Fail(error, QStringLiteral("The folder %1 cannot be written.").arg(Quoted(folder)));
    return true;
}

bool CheckOutputPlace(const QString& path, QString* error)
{
    const QFileInfo target(path);
    if (target.isSymLink() && !target.exists())
        return Fail(error, Quoted(path) + QStringLiteral(" is a link to ")
                               + Quoted(target.symLinkTarget())
                               + QStringLiteral(", which does not exist."));
    const QFileInfo folder(target.absolutePath());
    if (!folder.exists())
        return Fail(error,
                    QStringLiteral("The folder %1 does not exist.").arg(Quoted(folder.filePath())));
    if (!folder.isDir())
        return Fail(error, Quoted(folder.filePath()) + QStringLiteral(" is not a folder."));
    if (!folder.isWritable())
        return Fail(
            error,
            QStringLiteral("The folder %1 cannot be written.").arg(Quoted(folder.filePath())));
    return CheckWriteTarget(path, error);
}

bool ReadRegularFile(const QString& path, qint64 maxBytes, QByteArray* bytes, QString* error)
{
#ifdef Q_OS_UNIX
    // Opened without blocking and checked on the open handle: a FIFO would otherwise wait for a
    // writer, and a file swapped in after a name check would escape it.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT)
            return Fail(error, Quoted(path) + QStringLiteral(" does not exist."));
        return Fail(error, QStringLiteral("Cannot open %1: %2")
                               .arg(Quoted(path), QString::fromLocal8Bit(std::strerror(err))));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return Fail(error, QStringLiteral("Cannot read %1: %2")
                               .arg(Quoted(path), QString::fromLocal8Bit(std::strerror(errno))));
    if (S_ISDIR(st.st_mode))
        return Fail(error, Quoted(path) + QStringLiteral(" is a folder, not a file."));
    if (!S_ISREG(st.st_mode))
        return Fail(error, Quoted(path) + QStringLiteral(" is not a regular file."));
    if (st.st_size > maxBytes)
        return Fail(error, QStringLiteral("%1 is too large: %2 bytes, at most %3 are expected.")
                               .arg(Quoted(path))
                               .arg(qint64(st.st_size))
                               .arg(maxBytes));
    QByteArray data;
    data.resize(qsizetype(maxBytes) + 1);  // one more, to notice a file that grew meanwhile
    qint64 got = 0;
    while (got < data.size()) {
        const ssize_t n = ::read(fd, data.data() + got, size_t(data.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Fail(error,
                        QStringLiteral("Cannot read %1: %2")
                            .arg(Quoted(path), QString::fromLocal8Bit(std::strerror(errno))));
        if (n == 0)
            break;
        got += n;
    }
    if (got > maxBytes)
        return Fail(
            error,
            QStringLiteral("%1 is too large: more than %2 bytes.").arg(Quoted(path)).arg(maxBytes));
    data.truncate(qsizetype(got));
    *bytes = data;
    return true;
#else
    const QFileInfo info(path);
    if (!info.exists())
        return Fail(error, Quoted(path) + QStringLiteral(" does not exist."));
    if (info.isDir())
        return Fail(error, Quoted(path) + QStringLiteral(" is a folder, not a file."));
    if (!info.isFile())
        return Fail(error, Quoted(path) + QStringLiteral(" is not a regular file."));
    if (info.size() > maxBytes)
        return Fail(error, QStringLiteral("%1 is too large: %2 bytes, at most %3 are expected.")
                               .arg(Quoted(path))
                               .arg(info.size())
                               .arg(maxBytes));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Fail(error, QStringLiteral("Cannot open %1: %2").arg(Quoted(path), f.errorString()));
    QByteArray data = f.read(maxBytes + 1);
    if (f.error() != QFileDevice::NoError)
        return Fail(error, QStringLiteral("Cannot read %1: %2").arg(Quoted(path), f.errorString()));
    if (data.size() > maxBytes)
        return Fail(
            error,
            QStringLiteral("%1 is too large: more than %2 bytes.").arg(Quoted(path)).arg(maxBytes));
    *bytes = data;
    return true;
#endif
}

namespace {

#ifdef Q_OS_UNIX
// The system's words for an error number ("No space left on device"); safe in any thread.
QString Reason(int err)
{
    return qt_error_string(err);
}

// Whatever holds the next bytes of a file being written: closed and removed unless kept.
struct TemporaryFile {
    QByteArray name;
    int fd = -1;
    ~TemporaryFile()
    {
        if (fd >= 0)
            ::close(fd);
        if (!name.isEmpty())
            ::unlink(name.constData());
    }
};

// A new file beside the target, made with O_EXCL so that nothing another program put there is
// written into; a name starting with "." keeps it out of ordinary listings while it lasts.
bool CreateTemporaryBeside(const QString& target, TemporaryFile* temp, int* err)
{
    const QFileInfo info(target);
    QByteArray file = QFile::encodeName(info.fileName());
    if (file.size() > 200)  // room for the marks around it within a name's 255 bytes
        file = "veklink";
    const QByteArray base = QFile::encodeName(info.absolutePath()) + "/." + file + ".new-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name =
            base + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            temp->name = name;
            temp->fd = fd;
            return true;
        }
        if (errno != EEXIST) {
            *err = errno;
            return false;
        }
    }
    *err = EEXIST;
    return false;
}

bool WriteAll(int fd, const QByteArray& bytes, int* err)
{
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing without a reason is a full device as well.
            *err = n < 0 ? errno : ENOSPC;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

// After the rename: the folder's entry reaches the disk too. Not every file system can sync a
// folder; the file itself already is on the disk, so a refusal here changes nothing.
void SyncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
#endif

}  // namespace

bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    if (path.isEmpty())
        return Fail(error, QStringLiteral("No file name to write to."));
    if (!CheckWriteTarget(path, error))
        return false;
    // A link is kept and the file it names is replaced; a link to nothing is refused, as the
    // checks of an output place refuse it, instead of making a file somewhere else.
    QString target = path;
    const QFileInfo named(path);
    if (named.isSymLink()) {
        if (!named.exists())
            return Fail(error, Quoted(path) + QStringLiteral(" is a link to ")
                                   + Quoted(named.symLinkTarget())
                                   + QStringLiteral(", which does not exist."));
        target = named.canonicalFilePath();
    }
    const QString folder = QFileInfo(target).absolutePath();
    const auto cannot = [&](const QString& reason) {
        return Fail(error, QStringLiteral("Cannot write %1: %2").arg(Quoted(path), reason));
    };
    const QFileInfo place(folder);
    if (!place.exists())
        return cannot(QStringLiteral("the folder %1 does not exist").arg(Quoted(folder)));
    if (!place.isDir())
        return cannot(Quoted(folder) + QStringLiteral(" is not a folder"));
#ifdef Q_OS_UNIX
    // Every byte is written and on the disk before the rename: a full disk or a quota shows
    // here, while the old file is still whole, and never as a cut file under the final name.
    TemporaryFile temp;
    int err = 0;
    if (!CreateTemporaryBeside(target, &temp, &err))
        return cannot(Reason(err));
    struct stat old {};
    if (::stat(QFile::encodeName(target).constData(), &old) == 0)
        ::fchmod(temp.fd, old.st_mode & 07777);  // the file keeps who may read it
    if (!WriteAll(temp.fd, bytes, &err))
        return cannot(Reason(err));
    if (::fsync(temp.fd) != 0)
        return cannot(Reason(errno));
    const int fd = temp.fd;
    temp.fd = -1;
    if (::close(fd) != 0)
        return cannot(Reason(errno));
    if (::rename(temp.name.constData(), QFile::encodeName(target).constData()) != 0) {
        const QString reason = Reason(errno);
        return Fail(error, QStringLiteral("Cannot replace %1: %2").arg(Quoted(path), reason));
    }
    temp.name.clear();
    SyncFolder(folder);
#else
    QSaveFile file(target);
    // Never fall back to writing the target in place: a failure must leave the old file whole.
    file.setDirectWriteFallback(false);
    // Unbuffered: a short write is seen by the write itself, not lost in a later flush.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return cannot(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return cannot(reason);
    }
    if (!file.commit())
        return cannot(file.errorString());
#endif
    if (error)
        error->clear();
    return true;
}

bool CreateFileBeside(const QString& path, QString* made, QString* error)
{
    if (!CheckOutputPlace(path, error))
        return false;
    const QFileInfo named(path);
    const QString target = named.isSymLink() ? named.canonicalFilePath() : path;
#ifdef Q_OS_UNIX
    TemporaryFile temp;
    int err = 0;
    if (!CreateTemporaryBeside(target, &temp, &err))
        return Fail(error, QStringLiteral("Cannot write %1: %2").arg(Quoted(path), Reason(err)));
    ::fchmod(temp.fd, 0600);
    *made = QFile::decodeName(temp.name);
    temp.name.clear();  // kept: the caller fills it
    return true;
#else
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = QFileInfo(target).absolutePath() + QStringLiteral("/.")
                             + QFileInfo(target).fileName() + QStringLiteral(".new-")
                             + QString::number(QRandomGenerator::global()->generate(), 36);
        QFile f(name);
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            *made = name;
            return true;
        }
    }
    return Fail(error, QStringLiteral("Cannot write %1: no free name beside it").arg(Quoted(path)));
#endif
}

void DiscardFile(const QString& made)
{
    if (!made.isEmpty())
        QFile::remove(made);
}

bool PutFileInPlace(const QString& made, const QString& path, QString* error)
{
    const QFileInfo named(path);
    const QString target = named.isSymLink() ? named.canonicalFilePath() : path;
    const auto cannot = [&](const QString& reason) {
        DiscardFile(made);
        return Fail(error, QStringLiteral("Cannot write %1: %2").arg(Quoted(path), reason));
    };
    if (!CheckWriteTarget(path, error)) {
        DiscardFile(made);
        return false;
    }
#ifdef Q_OS_UNIX
    // Whoever filled the file may not have synced it; the old file is replaced only by one
    // that is on the disk whole.
    const int fd = ::open(QFile::encodeName(made).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return cannot(Reason(errno));
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        return cannot(Reason(err));
    }
    if (::close(fd) != 0)
        return cannot(Reason(errno));
    if (::rename(QFile::encodeName(made).constData(), QFile::encodeName(target).constData()) != 0) {
        const QString reason = Reason(errno);
        DiscardFile(made);
        return Fail(error, QStringLiteral("Cannot replace %1: %2").arg(Quoted(path), reason));
    }
    SyncFolder(QFileInfo(target).absolutePath());
#else
    QFile::remove(target);
    QFile file(made);
    if (!file.rename(target))
        return cannot(file.errorString());
#endif
    if (error)
        error->clear();
    return true;
}

}  // namespace vek
