#include "core/recentfiles.h"

#include "core/log.h"
#include "core/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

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

QString RecentFilesStorePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
           + QStringLiteral("/recent.ini");
}

RecentFiles::RecentFiles(const QString& storePath, LogSink log)
    : storePath_(storePath.isEmpty() ? RecentFilesStorePath() : storePath), log_(std::move(log))
{
}

bool RecentFiles::StoreUsable(QByteArray* bytes) const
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

QStringList RecentFiles::Files() const
{
    // Only a regular file of sane size, opened without blocking: a FIFO or a huge file in its
    // place must not hold up the program.
    QByteArray bytes;
    if (!StoreUsable(&bytes))
        return {};
    return ParseStore(bytes).mid(0, kMaxCount);
}

void RecentFiles::Add(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // A path with a line break cannot be kept in a line.
    if (absolute.contains(QLatin1Char('\n')) || absolute.contains(QLatin1Char('\r')))
        return;
    Update([&absolute](QStringList& files) {
        files.removeAll(absolute);
        files.prepend(absolute);
    });
}

void RecentFiles::Remove(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    Update([&absolute](QStringList& files) { files.removeAll(absolute); });
}

void RecentFiles::Update(const std::function<void(QStringList&)>& change)
{
    if (!StoreUsable())
        return;
    QDir().mkpath(QFileInfo(storePath_).absolutePath());
    // Read, change and write under a lock, reading the list again right before the change:
    // two programs running at once each add their files instead of writing over the other's.
    QLockFile lock(storePath_ + QStringLiteral(".lock"));
    lock.setStaleLockTime(10000);
    const bool locked = lock.tryLock(2000);
    QStringList files = Files();
    const QStringList before = files;
    change(files);
    files = files.mid(0, kMaxCount);
    if (files != before || !QFileInfo::exists(storePath_))
        WriteFileAtomically(storePath_, FormatStore(files));
    if (locked)
        lock.unlock();
}

}  // namespace vek
