#pragma once
// A real full disk: a tmpfs of a few kilobytes mounted on a temporary folder. Only root may
// mount one (as CI runs); elsewhere, or where the mount is refused (a container without the
// right), `why()` says so and the test skips. Unmounted when it goes.
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>
#endif

namespace vek::test {

class TinyFileSystem {
public:
    // kilobytes: the file system's size; tmpfs rounds it up to whole pages (4 KB here).
    explicit TinyFileSystem(int kilobytes)
    {
#ifdef Q_OS_LINUX
        if (::geteuid() != 0) {
            why_ = QStringLiteral("a tmpfs can only be mounted as root");
            return;
        }
        if (!dir_.isValid()) {
            why_ = QStringLiteral("no temporary folder to mount on");
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0755";
        if (::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs",
                    MS_NOSUID | MS_NODEV, options.constData())
            != 0) {
            why_ = QStringLiteral("mounting a tmpfs failed: ")
                   + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        mounted_ = true;
#else
        Q_UNUSED(kilobytes);
        why_ = QStringLiteral("a tmpfs is mounted on Linux only");
#endif
    }
    ~TinyFileSystem()
    {
#ifdef Q_OS_LINUX
        // Lazily when still busy (a child that has not quite gone): never left mounted.
        if (mounted_ && ::umount(QFile::encodeName(dir_.path()).constData()) != 0)
            ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
#endif
    }
    TinyFileSystem(const TinyFileSystem&) = delete;
    TinyFileSystem& operator=(const TinyFileSystem&) = delete;

    // What was written stays, and nothing more can be: a read-only file system.
    bool remountReadOnly()
    {
#ifdef Q_OS_LINUX
        return mounted_
               && ::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs",
                          MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr)
                      == 0;
#else
        return false;
#endif
    }

    bool mounted() const
    {
        return mounted_;
    }
    QString why() const
    {
        return why_;
    }
    QString path() const
    {
        return dir_.path();
    }
    QString filePath(const QString& name) const
    {
        return dir_.filePath(name);
    }
    // Fills what is free with a file of that name but one page, which a lock file can take;
    // remove the file to free the disk again.
    void fill(const QString& name) const
    {
        QFile page(filePath(QStringLiteral("page")));
        if (!page.open(QIODevice::WriteOnly) || page.write(QByteArray(4096, 'p')) != 4096)
            return;
        page.close();
        QFile f(filePath(name));
        if (!f.open(QIODevice::WriteOnly))
            return;
        const QByteArray block(512, 'x');
        while (f.write(block) == block.size() && f.flush()) {
        }
        f.close();
        page.remove();
    }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    QString why_;
};

}  // namespace vek::test
