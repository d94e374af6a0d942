/*
 * Keeps one number, the height of the summary pane, in a small text file in the work folder. A
 * file that is absent, unreadable or out of range counts as nothing kept.
 */
#include "viewer/viewerlayout.h"

#include "core/textroutines.h"

#include <QDir>
#include <QFileInfo>

namespace vek {

QString ViewerLayoutPath(const Folders& folders)
{
    return QDir(folders.work()).filePath(QStringLiteral("viewer.layout"));
}

std::optional<int> RememberedSummaryHeight(const QString& path)
{
    // A small regular file only: whatever else sits there is ignored without reading it.
    QByteArray bytes;
    // Why a read failed is not passed on; the caller just gets no height.
    QString error;
    if (!QFileInfo::exists(path) || !ReadRegularFile(path, 64, &bytes, &error))
        return std::nullopt;
    const std::optional<int> height = TextToInt(QString::fromLatin1(bytes));
    if (!height || *height < 1 || *height > 10000)
        return std::nullopt;
    return height;
}

bool RememberSummaryHeight(const QString& path, int height, QString* error)
{
    return WriteFileAtomically(path, QByteArray::number(height) + '\n', error);
}

}  // namespace vek
