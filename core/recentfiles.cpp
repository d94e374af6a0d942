#include "core/recentfiles.h"

#include "core/log.h"
#include "core/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

namespace vek {

namespace {

const char* const kSection = "[RecentFiles]";
const char* const kKeyPrefix = "File";
// Five paths and their keys; anything much larger is not ours and is not read.
constexpr qint64 kMaxStoreBytes = 64 * 1024;

// "File1=/path" lines under the section; other lines are ignored.
QStringList ParseStore(const QByteArray& bytes)
{
    QStringList files;
    bool inSection = false;
    for (const QByteArray& raw : bytes.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inSection = line == kSection;
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (!inSection || eq < 0 || !line.startsWith(kKeyPrefix))
            continue;
        const QString path = QString::fromUtf8(line.mid(eq + 1));
        if (!path.isEmpty() && !files.contains(path))
            files << path;
    }
    return files;
}

QByteArray FormatStore(const QStringList& files)
{
    QByteArray out = QByteArray(kSection) + '\n';
    for (qsizetype i = 0; i < files.size(); ++i)
        out += kKeyPrefix + QByteArray::number(i + 1) + '=' + files.at(i).toUtf8() + '\n';
    return out;
}

}  // namespace

QString RecentFilesStorePath(const Folders& folders)
{
    return UserFile(folders, QStringLiteral("recent.ini"));
}

RecentFiles::RecentFiles(const QString& storePath, LogSink log)
    : storePath_(storePath), log_(std::move(log))
{
}

bool RecentFiles::storeUsable(QByteArray* bytes) const
{
    const QFileInfo info(storePath_);
    if (!info.exists() && !info.isSymLink())
        return true;
    QByteArray read;
    QString error;
    if (ReadRegularFile(storePath_, kMaxStoreBytes, bytes ? bytes : &read, &error))
        return true;
    LogLine(log_, QStringLiteral("Recent files are not kept: ") + error);
    return false;
}

QStringList RecentFiles::files() const
{
    // Only a regular file of sane size, opened without blocking: a FIFO or a huge file in its
    // place must not hold up the program.
    QByteArray bytes;
    if (!storeUsable(&bytes))
        return {};
    return ParseStore(bytes).mid(0, kMaxCount);
}

void RecentFiles::add(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // A path with a line break cannot be kept in a line.
    if (absolute.contains(QLatin1Char('\n')) || absolute.contains(QLatin1Char('\r')))
        return;
    update([&absolute](QStringList& list) {
        list.removeAll(absolute);
        list.prepend(absolute);
    });
}

void RecentFiles::remove(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    update([&absolute](QStringList& list) { list.removeAll(absolute); });
}

void RecentFiles::update(const std::function<void(QStringList&)>& change)
{
    if (!storeUsable())
        return;
    QDir().mkpath(QFileInfo(storePath_).absolutePath());
    // Read, change and write under a lock, reading the list again right before the change:
    // two programs running at once each add their files instead of writing over the other's.
    QLockFile lock(storePath_ + QStringLiteral(".lock"));
    lock.setStaleLockTime(10000);
    const bool locked = lock.tryLock(2000);
    QStringList list = files();
    const QStringList before = list;
    change(list);
    list = list.mid(0, kMaxCount);
    if (list != before || !QFileInfo::exists(storePath_))
        WriteFileAtomically(storePath_, FormatStore(list));
    if (locked)
        lock.unlock();
}

}  // namespace vek
