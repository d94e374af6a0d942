#include "codec/datalogfile.h"

#include "core/datetimeformat.h"
#include "core/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

namespace vek {

namespace {

constexpr int kUploadSlotText = 20;

quint8 ByteAt(const QByteArray& b, qsizetype i)
{
    return (i >= 0 && i < b.size()) ? quint8(b.at(i)) : quint8(0);
}

QString Slot(const QByteArray& file, int offset)
{
    const int len = qMin<int>(ByteAt(file, offset), kUploadSlotSize - 1);
    return DecodeSingleByteText(file.mid(offset + 1, len));
}

void PutSlot(QByteArray& header, int slot, const QString& text)
{
    const QByteArray bytes = text.toLatin1().left(kUploadSlotText);
    const int at = slot * kUploadSlotSize;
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

UploadHeader ReadUploadHeader(const QByteArray& file)
{
    UploadHeader h;
    h.present = file.size() >= 4 && quint8(file.at(0)) == 3 && file.at(1) == '-'
                && file.at(2) == '1' && file.at(3) == '-';
    if (h.present) {
        h.uploadDate = Slot(file, 1 * kUploadSlotSize);
        h.uploadTime = Slot(file, 2 * kUploadSlotSize);
        h.serial = Slot(file, 3 * kUploadSlotSize);
    }
    return h;
}

int DataStart(const QByteArray& file)
{
    return ReadUploadHeader(file).present ? kUploadHeaderSize : 0;
}

QByteArray BuildUploadHeader(const QString& serialText, const QDateTime& when)
{
    QByteArray header(kUploadHeaderSize, '\0');
    PutSlot(header, 0, QStringLiteral("-1-"));
    PutSlot(header, 1, FormatShortDate(when.date()));
    PutSlot(header, 2,
            when.toString(QStringLiteral("hh") + TimeSeparator() + QStringLiteral("mm")));
    PutSlot(header, 3, serialText);
    return header;
}

QString DataLogFilePath(const QString& serialText, const QDateTime& when)
{
    return QDir(DataLogFolder())
        .filePath(serialText + QLatin1Char('_') + when.toString(QStringLiteral("yyyyMMdd_hhmm"))
                  + QStringLiteral(".DataLog"));
}

QString IncompleteDataLogPath(const QString& dataLogPath)
{
    const QString ext = QStringLiteral(".DataLog");
    if (dataLogPath.endsWith(ext))
        return dataLogPath.chopped(ext.size()) + QStringLiteral("_incomplete") + ext;
    return dataLogPath + QStringLiteral("_incomplete");
}

bool IsIncompleteDataLogName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return name.endsWith(QStringLiteral("_incomplete.DataLog"), Qt::CaseInsensitive)
           || name.endsWith(QStringLiteral("_incomplete"))
           || name.endsWith(QStringLiteral(".incomplete"));
}

}  // namespace vek
