#include "connect/linkchoices.h"

#include "core/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace vek {

QString RememberedLinkPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("link.conf"));
}

QString RememberedLinkChoice(QString* problem)
{
    QByteArray bytes;
    QString error;
    const QString path = RememberedLinkPath();
    if (!ReadRegularFile(path, 4096, &bytes, &error)) {
        if (problem && (QFileInfo(path).isSymLink() || QFileInfo::exists(path)))
            *problem = error;
        return QString();
    }
    return QString::fromUtf8(bytes).section(QLatin1Char('\n'), 0, 0).trimmed();
}

bool RememberLinkChoice(const QString& choice, QString* error)
{
    const QString path = RememberedLinkPath();
    QDir().mkpath(QFileInfo(path).path());
    return WriteFileAtomically(path, choice.trimmed().toUtf8() + '\n', error);
}

}  // namespace vek
