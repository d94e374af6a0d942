/*
 * Finds the name to credit work to: the first line of a small text file, else a login variable,
 * else the home folder's name. KnownTechnician tries these in turn, so a file that cannot be read
 * counts as one without a name.
 */
#include "core/technician.h"

#include <QDir>

namespace vek {

QString DefaultTechnicianFile(const Folders& folders)
{
    return UserFile(folders, QStringLiteral("technician.conf"));
}

QString TechnicianName(const QString& file)
{
    QByteArray bytes;
    QString error;
    if (!ReadRegularFile(file, 4096, &bytes, &error))
        return QString();
    return QString::fromUtf8(bytes).section(u'\n', 0, 0).trimmed();
}

QString LoginName()
{
    // The first variable that is not blank wins; trimming comes before the test, so one holding
    // only spaces is passed over.
    for (const char* var : {"USER", "USERNAME", "LOGNAME"}) {
        const QString v = qEnvironmentVariable(var).trimmed();
        if (!v.isEmpty())
            return v;
    }
    // Services and containers often run without a login variable; the home folder names the user.
    const QString home = QDir::home().dirName();
    return home.isEmpty() ? QStringLiteral("unknown") : home;
}

QString KnownTechnician(const QString& file)
{
    const QString name = TechnicianName(file);
    return name.isEmpty() ? LoginName() : name;
}

}  // namespace vek
