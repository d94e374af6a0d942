#pragma once
// What tests put where a program expects a regular file: a folder, a FIFO that would block a
// reader, /dev/zero that never ends, or a sparse file far too large to read.
#include <QDir>
#include <QFile>
#include <QString>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace vek::test {

// kind: "folder", "fifo", "zero" (path becomes /dev/zero) or "sparse" (size bytes of zeros
// without the disk space). False when it cannot be made.
inline bool MakeSpecialFile(const QString& kind, QString& path, qint64 size = 0)
{
    if (kind == QLatin1String("folder"))
        return QDir().mkpath(path);
#ifdef Q_OS_UNIX
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    if (kind == QLatin1String("zero")) {
        path = QStringLiteral("/dev/zero");
        return true;
    }
#endif
    if (kind == QLatin1String("sparse")) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.resize(size);
    }
    return false;
}

inline bool MakeSpecialFile(const QString& kind, const QString& path, qint64 size = 0)
{
    QString p = path;
    return MakeSpecialFile(kind, p, size);
}

}  // namespace vek::test
