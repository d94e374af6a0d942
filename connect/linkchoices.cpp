/*
 * Keeps the picked link as one line of text and reads it back. The text is neither checked when
 * written nor parsed when read, so the reader has to pass it through ParseLinkChoice.
 */
#include "connect/linkchoices.h"

#include "core/paths.h"

#include <QDir>
#include <QFileInfo>

namespace vek {

QString RememberedLinkPath(const Folders& folders)
{
    return UserFile(folders, QStringLiteral("link.conf"));
}

QString RememberedLinkChoice(const Folders& folders, QString* problem)
{
    QByteArray bytes;
    QString error;
    const QString path = RememberedLinkPath(folders);
    if (!ReadRegularFile(path, 4096, &bytes, &error)) {
        // exists() follows links and is false for a dangling one, so isSymLink is asked too; only
        // a path with nothing there stays silent.
        if (problem && (QFileInfo(path).isSymLink() || QFileInfo::exists(path)))
            *problem = error;
        return QString();
    }
    return QString::fromUtf8(bytes).section(QLatin1Char('\n'), 0, 0).trimmed();
}

bool RememberLinkChoice(const Folders& folders, const QString& choice, QString* error)
{
    const QString path = RememberedLinkPath(folders);
    QDir().mkpath(QFileInfo(path).path());
    return WriteFileAtomically(path, choice.trimmed().toUtf8() + '\n', error);
}

}  // namespace vek
