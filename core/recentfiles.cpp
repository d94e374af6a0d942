#include "core/recentfiles.h"

#include "core/log.h"
#include "core/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace vek {

namespace {

const char* const kKey = "RecentFiles/Files";
// Five paths; anything near this size is no list of ours.
constexpr qint64 kMaxStoreSize = 64 * 1024;

}  // namespace

QString RecentFilesStorePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
           + QStringLiteral("/recent.ini");
}

RecentFiles::RecentFiles(const QString& storePath)
    : storePath_(storePath.isEmpty() ? RecentFilesStorePath() : storePath)
{
}

bool RecentFiles::StoreUsable() const
{
    const QFileInfo info(storePath_);
    if (!info.exists() && !info.isSymLink())
        return true;
    QByteArray bytes;
    QString error;
    if (ReadRegularFile(storePath_, kMaxStoreSize, &bytes, &error))
        return true;
    LogLine(QStringLiteral("Recent files are not kept: ") + error);
    return false;
}

QStringList RecentFiles::Files() const
{
    if (!StoreUsable())
        return {};
    const QSettings store(storePath_, QSettings::IniFormat);
    QStringList files = store.value(QLatin1String(kKey)).toStringList();
    files.removeAll(QString());
    return files.mid(0, kMaxCount);
}

void RecentFiles::Add(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList files = Files();
    files.removeAll(absolute);
    files.prepend(absolute);
    Save(files.mid(0, kMaxCount));
}

void RecentFiles::Remove(const QString& path)
{
    QStringList files = Files();
    files.removeAll(QFileInfo(path).absoluteFilePath());
    Save(files);
}

void RecentFiles::Save(const QStringList& files)
{
    if (!StoreUsable())
        return;
    QDir().mkpath(QFileInfo(storePath_).absolutePath());
    QSettings store(storePath_, QSettings::IniFormat);
    store.setValue(QLatin1String(kKey), files);
    store.sync();
}

}  // namespace vek
