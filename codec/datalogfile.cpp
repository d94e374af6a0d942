/*
 * Writes and reads the upload header of a data log file and names the file. BuildUploadHeader
 * fills the slots through PutSlot, and ReadUploadHeader takes the texts back through Slot once the
 * marker bytes match; both find their places with UploadSlotOffset. IsIncompleteDataLogName
 * recognises the names that IncompleteDataLogPath makes.
 */
#include "codec/datalogfile.h"

#include "core/datetimeformat.h"
#include "core/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

namespace vek {

namespace {

// The length byte comes from the file, so it is capped at 20: a length of 200 in the date slot
// (offset 21) still reads only bytes 22 to 41 and never runs into the time slot.
QString Slot(const QByteArray& file, UploadSlot slot)
{
    const int offset = UploadSlotOffset(slot);
    const int len = qMin<int>(ByteAt(file, offset), kUploadSlotTextSize);
    return DecodeSingleByteText(file.mid(offset + 1, len));
}

// The header must already have its full size, since bytes are overwritten in place and the rest of
// the slot stays zero. Characters outside Latin-1 are lost in toLatin1, and text beyond 20 bytes
// is cut.
void PutSlot(QByteArray& header, UploadSlot slot, const QString& text)
{
    const QByteArray bytes = text.toLatin1().left(kUploadSlotTextSize);
    const int at = UploadSlotOffset(slot);
    header[at] = char(bytes.size());
    for (int i = 0; i < bytes.size(); ++i)
        header[at + 1 + i] = bytes.at(i);
}

}  // namespace

QString DecodeSingleByteText(const QByteArray& bytes)
{
    // One decoder per thread: creating one costs more than decoding a hex view line.
    thread_local QStringDecoder decoder("windows-1252");
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);  // the same for every byte but 0x80..0x9F
    decoder.resetState();
    return decoder.decode(bytes);
}

bool HasUploadMarker(const QByteArray& file)
{
    return file.startsWith(UploadMarkerSlotBytes());
}

QByteArray UploadMarkerSlotBytes()
{
    // sizeof counts the closing zero as well: 4 - 1 = 3.
    const qsizetype length = qsizetype(sizeof kUploadMarkerText) - 1;
    return QByteArray(1, char(length)) + QByteArray(kUploadMarkerText, length);
}

UploadHeader ReadUploadHeader(const QByteArray& file)
{
    UploadHeader h;
    h.present = HasUploadMarker(file);
    if (h.present) {
        h.uploadDate = Slot(file, UploadSlot::Date);
        h.uploadTime = Slot(file, UploadSlot::Time);
        h.serial = Slot(file, UploadSlot::Serial);
    }
    return h;
}

QByteArray BuildUploadHeader(const QString& serialText, const QDateTime& when)
{
    QByteArray header(kUploadHeaderSize, '\0');
    PutSlot(header, UploadSlot::Marker, QLatin1String(kUploadMarkerText));
    PutSlot(header, UploadSlot::Date, FormatShortDate(when.date()));
    PutSlot(header, UploadSlot::Time,
            when.toString(QStringLiteral("hh") + TimeSeparator() + QStringLiteral("mm")));
    PutSlot(header, UploadSlot::Serial, serialText);
    return header;
}

QString DataLogFilePath(const Folders& folders, const QString& serialText, const QDateTime& when)
{
    return QDir(folders.dataLog())
        .filePath(serialText + QLatin1Char('_') + FileStamp(when) + QStringLiteral(".DataLog"));
}

QString IncompleteDataLogPath(const QString& dataLogPath)
{
    // "S_20240131_1405.DataLog" becomes "S_20240131_1405_incomplete.DataLog". The extension must
    // match in letter case; any other path, such as "out.bin", gets the suffix at its very end.
    const QString ext = QStringLiteral(".DataLog");
    if (dataLogPath.endsWith(ext))
        return dataLogPath.chopped(ext.size()) + QStringLiteral("_incomplete") + ext;
    return dataLogPath + QStringLiteral("_incomplete");
}

bool IsIncompleteDataLogName(const QString& path)
{
    // Only the file name counts, so a folder with such an ending does not mark the files in it.
    const QString name = QFileInfo(path).fileName();
    return name.endsWith(QStringLiteral("_incomplete.DataLog"), Qt::CaseInsensitive)
           || name.endsWith(QStringLiteral("_incomplete"))
           || name.endsWith(QStringLiteral(".incomplete"));
}

}  // namespace vek
