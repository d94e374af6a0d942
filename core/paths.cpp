#include "core/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

QString DefaultIniPath()
{
    // One file for both programs: veklink-cli reads the veklink.ini the window program reads.
    const QString besideProgram = ProgramFolder() + QStringLiteral("/veklink.ini");
    // A file beside the program always wins; otherwise it belongs beside the program only
    // where a technician could put one, i.e. when the program folder is writable.
    if (QFileInfo::exists(besideProgram) || FolderWritable(QFileInfo(besideProgram).absolutePath()))
        return besideProgram;
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (config.isEmpty())
        return besideProgram;
    return config + QStringLiteral("/veklink.ini");
}

Folders Folders::At(const QString& root)
{
    return Folders{QDir(root).absolutePath()};
}

Folders DefaultFolders()
{
    const QString program = ProgramFolder();
    if (FolderWritable(program))
        return Folders{program};
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return Folders{data.isEmpty() ? program : data};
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

bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    if (!CheckWriteTarget(path, error))
        return false;
    QSaveFile file(path);
    // Never fall back to writing the target in place: a failure must leave the old file whole.
    file.setDirectWriteFallback(false);
    auto fail = [&](const QString& message) {
        file.cancelWriting();
        if (error)
            *error = message;
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    if (file.write(bytes) != bytes.size())
        return fail(file.errorString());
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (error)
        error->clear();
    return true;
}

}  // namespace vek
