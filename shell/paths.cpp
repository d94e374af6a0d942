/*
 * Chooses the folders for settings and data, and writes files so that a failure keeps the old
 * content. Data goes to the override if one is set, else to the program folder if it is writable,
 * else to the user's data location. The settings file ignores the override. The folders are worked
 * out on each call, so SetDataRootOverride has to run before CreateWorkFolders for them to land in
 * the new root.
 */
#include "shell/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace vek {

namespace {

QString& DataRootOverride()
{
    static QString folder;
    return folder;
}

bool FolderWritable(const QString& folder)
{
    const QFileInfo info(folder);
    // The system folders are ruled out by name, because a run as root would find them writable.
    return info.isDir() && info.isWritable() && !IsSystemProgramFolder(folder);
}

}  // namespace

bool IsSystemProgramFolder(const QString& folder)
{
    const QFileInfo info(folder);
    // Links are resolved first: where /bin is a link to /usr/bin, it is compared as /usr/bin. A
    // missing folder has no canonical path, so its text is only cleaned.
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
    QString besideProgram;
    if (QCoreApplication::instance()) {
        const QFileInfo program(QCoreApplication::applicationFilePath());
        // Only the last suffix is dropped: a program called tool.2.bin gets tool.2.ini.
        besideProgram = program.absolutePath() + u'/' + program.completeBaseName() + QStringLiteral(".ini");
    } else {
        besideProgram = QDir::currentPath() + QStringLiteral("/veklink.ini");
    }
    // A file beside the program always wins; otherwise it belongs beside the program only
    // where a technician could put one, i.e. when the program folder is writable.
    if (QFileInfo::exists(besideProgram) || FolderWritable(QFileInfo(besideProgram).absolutePath()))
        return besideProgram;
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (config.isEmpty())
        return besideProgram;
    return config + QStringLiteral("/veklink.ini");
}

QString DataRootFolder()
{
    if (!DataRootOverride().isEmpty())
        return DataRootOverride();
    const QString program = ProgramFolder();
    if (FolderWritable(program))
        return program;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return data.isEmpty() ? program : data;
}

QString WorkFolder()
{
    return DataRootFolder() + QStringLiteral("/Work");
}

QString DataLogFolder()
{
    return DataRootFolder() + QStringLiteral("/DataLog");
}

void CreateWorkFolders()
{
    QDir().mkpath(WorkFolder());
    QDir().mkpath(DataLogFolder());
}

void SetDataRootOverride(const QString& folder)
{
    // Made absolute at once, so a later change of the current directory does not move the data; an
    // empty folder removes the override.
    DataRootOverride() = folder.isEmpty() ? QString() : QDir(folder).absolutePath();
}

bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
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
    // A short write counts as a failure too.
    if (file.write(bytes) != bytes.size())
        return fail(file.errorString());
    // Only commit puts the new content in the target's place.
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
