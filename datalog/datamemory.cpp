/*
 * Decodes the bytes of a data memory file into a status block, typed log records and sessions, and
 * words the reasons why a file is refused or doubted. LoadDataMemory runs the steps in order: the
 * upload header decides dataStart, from which the later offsets count, then come the size checks,
 * the status block and the record walk. The walk hands its records to a SessionRules object, which
 * decides which minutes count and yields the sessions. Log text is made afterwards from the
 * records and the bytes kept beside them.
 */
#include "datalog/datamemory.h"

#include "codec/codec.h"
#include "core/numbertext.h"
#include "core/paths.h"
#include "datalog/sessionstats.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <QStringDecoder>

namespace vek {

namespace {

// Both hex digits must be 0 to 9: $27 passes, $2A does not. BcdToInt is called only on bytes that
// passed this test.
bool IsDecimalBcd(quint8 b)
{
    return (b >> 4) <= 9 && (b & 0x0F) <= 9;
}

}  // namespace

bool ReadDataMemoryFile(const QString& path, QByteArray* bytes, QString* error)
{
    return ReadRegularFile(path, kMaxDataMemoryFileSize, bytes, error);
}

// Asks the file system first, so a folder or an oversized file is refused before a byte is read. A
// missing file has size 0 there and goes on to the read, whose message is returned.
QString DataLogFileProblem(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return QStringLiteral("it is a folder.");
    if (info.exists() && !info.isFile())
        return QStringLiteral("it is not a regular file.");
    if (info.size() > kMaxDataMemoryFileSize)
        return QStringLiteral("it holds %1; a data log holds at most %2.")
            .arg(CountText(info.size(), QStringLiteral("byte"), QStringLiteral("bytes")),
                 FigureText(kMaxDataMemoryFileSize));
    QByteArray bytes;
    QString error;
    if (!ReadDataMemoryFile(path, &bytes, &error))
        return error;
    return DataLogBytesProblem(bytes);
}

QString DataLogBytesProblem(const QByteArray& file)
{
    if (file.isEmpty())
        return QStringLiteral("it is empty.");
    // This comes before the length, text and firmware tests, so a damaged or short file with a
    // header still counts as a data log.
    if (ReadUploadHeader(file).present)
        return QString();
    if (file.size() < kStatusBlockSize)
        return QStringLiteral("it holds %1 and no upload header; a data memory holds at least %2.")
            .arg(CountText(file.size(), QStringLiteral("byte"), QStringLiteral("bytes")),
                 FigureText(kStatusBlockSize));
    // A memory image always holds counters and settings bytes outside printable text.
    const bool text = std::all_of(file.cbegin(), file.cend(), [](char c) {
        const auto b = quint8(c);
        return (b >= 0x20 && b < 0x7F) || b == '\t' || b == '\n' || b == '\r';
    });
    // One byte outside printable ASCII, tab and line ends is enough to get past this test.
    if (text)
        return QStringLiteral("it holds text.");
    // With no upload header the data memory starts at offset 0, so these are file offsets as well
    // as offsets in the status block.
    for (int at = 30; at <= 31; ++at) {
        if (!IsDecimalBcd(ByteAt(file, at)))
            return QStringLiteral(
                       "it has no upload header, and its firmware version byte at offset %1 is "
                       "$%2, not a decimal number.")
                .arg(at)
                .arg(Hex2(ByteAt(file, at)));
    }
    return QString();
}

bool ReadStatusBlock(const QByteArray& file, int dataStart, StatusBlock* out, QString* error)
{
    // The fields are gathered in a local copy and handed over only at the end, which keeps the
    // caller's block unchanged when a firmware byte is refused.
    StatusBlock s;
    for (int i = 0; i < 2; ++i) {
        const qsizetype at = dataStart + (i == 0 ? kOffsetFirmwareMajor : kOffsetFirmwareMinor);
        const quint8 b = ByteAt(file, at);
        if (!IsDecimalBcd(b)) {
            if (error)
                *error = QStringLiteral(
                             "The firmware version byte at file offset %1 is $%2, "
                             "which is not a decimal number.")
                             .arg(at)
                             .arg(Hex2(b));
            return false;
        }
        (i == 0 ? s.fwMajor : s.fwMinor) = BcdToInt(b);
    }
    s.cumulativeTime =
        BigEndianAt(file, qsizetype(dataStart) + kOffsetCumulativeTime, kSizeCumulativeTime);
    s.cumulativePressurizations =
        BigEndianAt(file, qsizetype(dataStart) + kOffsetPressurizations, kSizePressurizations);
    *out = s;
    return true;
}

QString MinuteLine(qint64 offset, quint8 byte1, quint8 byte2, quint8 byte3)
{
    return MinuteLine(DecodeMinuteSample(offset, byte1, byte2, byte3));
}

QString RecordSeparatorLine()
{
    return QString(49, QLatin1Char('-'));
}

// Goes from record to record by the size that each kind byte implies. A kind that is neither
// listed nor a minute is stepped over without a log entry.
RecordWalk DecodeDataMemory(const QByteArray& file, int dataStart)
{
    RecordWalk walk;
    // Must be set before the loop: RecordLogLine takes its hex bytes from walk.file and is already
    // called for session starts during the walk.
    walk.file = file;
    SessionRules rules;
    const qsizetype end = file.size();
    qsizetype pos = qsizetype(dataStart) + kStatusBlockSize;
    // The test keeps the count from going negative when the file ends inside the status block.
    if (end > pos)
        walk.records.reserve((end - pos) / kRecordSize);
    const char* const bytes = file.constData();
    quint32 sessionStart = 0;
    while (pos < end) {
        const qsizetype left = end - pos;
        if (left < kRecordSize)
            break;  // a cut-off record at the end of the file
        const quint8 kind = quint8(bytes[pos]);
        const qsizetype size = RecordSize(kind);
        // The check above covers only kRecordSize bytes; longer kinds need this one too. Together
        // they keep pos from passing end and the reads below inside the record.
        if (left < size)
            break;
        WalkRecord record;
        record.position = pos;
        record.kind = kind;
        record.size = quint8(size);
        switch (kind) {
        case kRecSessionStart:
            // Kept beyond this record, because the minute records that follow take it as the start
            // of their clock.
            sessionStart =
                BigEndianAt(file, pos + kRecordOffsetStartMinutes, kRecordSizeStartMinutes);
            record.sessionStartMinutes = sessionStart;
            walk.records.append(record);
            // The record needs its start minutes by now, since the line made here shows them as a
            // date and time.
            rules.startSession(sessionStart, RecordLogLine(walk, record));
            break;
        case kRecBaseStation:
        case kRecPositionTag: walk.records.append(record); break;
        case kRecNameTag:
            walk.records.append(record);
            rules.nameTag(DecodeSingleByteText(file.mid(pos + kRecordOffsetName, kRecordSizeName)));
            break;
        case kRecError:
        case kRecCalibration:
            walk.records.append(record);
            // Errors and calibrations are passed on to the session rules, whereas base station and
            // position tag records are only logged.
            rules.close();
            break;
        default:
            if (IsMinuteRecord(kind)) {
                // A refused minute gives no offset and leaves neither a log record nor a sample;
                // the walk still moves past its bytes.
                if (const auto offset = rules.minute(kind)) {
                    record.minute = *offset;
                    record.sessionStartMinutes = sessionStart;
                    walk.records.append(record);
                    rules.appendSample(
                        DecodeMinuteSample(*offset, quint8(bytes[pos + kMinuteOffsetTemperature]),
                                           quint8(bytes[pos + kMinuteOffsetFlags]),
                                           quint8(bytes[pos + kMinuteOffsetPressure])));
                }
            }
            break;
        }
        pos += size;
    }
    walk.sessions = rules.finish();
    return walk;
}

// A record at file offset 64 begins "[64]  -  ", followed by its bytes in hex and the text for its
// kind. The bytes come from walk.file, so the record must belong to this walk.
QString RecordLogLine(const RecordWalk& walk, const WalkRecord& record)
{
    QString line = QLatin1Char('[') + QString::number(record.position) + QStringLiteral("]  -  ");
    for (qsizetype i = 0; i < record.size; ++i)
        line += Hex2(ByteAt(walk.file, record.position + i)) + QLatin1Char(' ');
    switch (record.kind) {
    case kRecSessionStart:
        return line + QStringLiteral(" - ")
               + RecordTimeText(MinutesToDateTime(record.sessionStartMinutes));
    case kRecBaseStation:
        return line
               + QStringLiteral("  Time information from basestation, indicates successful logon");
    case kRecNameTag: return line + QStringLiteral("  Firefighter name-Tag data read in");
    case kRecPositionTag: return line + QStringLiteral("  Firefighter position-Tag data read in");
    case kRecError:
        return line + QStringLiteral("  An error has occurred, error code(s) stored here");
    case kRecCalibration:
        return line + QStringLiteral("  New calibration for pressure measurement");
    // In a walk only accepted minutes get here, as other unlisted kinds are not logged. With start
    // minute 1000 and offset 5 the time shown is that of minute 1005.
    default:
        // The same clock as the session's samples: the stored start plus the offset.
        return line + QStringLiteral("   - ")
               + RecordTimeText(
                   MinutesToDateTime(record.sessionStartMinutes).addSecs(record.minute * 60))
               + QStringLiteral("  VEK Data, stored once each minute during operation");
    }
}

QStringList RecordLogLines(const RecordWalk& walk)
{
    QStringList lines;
    // Room for a line per record and a separator per session. Starts without any minute also get a
    // separator but are not in sessions; the spare 8 covers a few, and the list grows for more.
    lines.reserve(walk.records.size() + walk.sessions.size() + 8);
    for (const WalkRecord& record : walk.records) {
        if (record.kind == kRecSessionStart)
            lines << RecordSeparatorLine();
        lines << RecordLogLine(walk, record);
    }
    return lines;
}

// Unlike the walk, this moves on by kRecordSize whatever the kind, so the first byte at such a
// step that equals kRecNameTag decides the result.
QString FindFirstNameTag(const QByteArray& file, int dataStart)
{
    for (qsizetype pos = qsizetype(dataStart) + kStatusBlockSize; pos < file.size();
         pos += kRecordSize) {
        if (quint8(file.at(pos)) != kRecNameTag)
            continue;
        // A tag cut off here ends the search, since no whole one can follow it.
        if (file.size() - pos < kRecordSizeNameTag)
            return QString();  // cut off by the end of the file
        return DecodeSingleByteText(file.mid(pos + kRecordOffsetName, kRecordSizeName));
    }
    return QString();
}

QString ShortFileNotice(qint64 fileSize, int dataStart)
{
    // With an upload header, dataStart adds its bytes to the size expected. A file of exactly that
    // size, or longer, gets no notice.
    const qint64 full = qint64(dataStart) + kDataMemoryImageSize;
    if (fileSize >= full)
        return QString();
    return QStringLiteral("The file is shorter than a full data memory: %1 of %2 bytes.")
        .arg(FigureText(fileSize), FigureText(full));
}

QString IncompleteNameNotice()
{
    return QStringLiteral("The file holds what arrived from a failed download.");
}

QString ImplausibleStatusNotice(const UploadHeader& header, const StatusBlock& status,
                                const QDate& today)
{
    if (header.present)
        return QString();
    const QString start = QStringLiteral(
        "The file has no upload header and its status block is not one a module "
        "holds: ");
    // Both ends of the range are accepted. The minor number is padded to two digits, so major 3
    // and minor 5 would read "3.05".
    if (status.fwMajor < kStatusFirmwareMajorFirst || status.fwMajor > kStatusFirmwareMajorLast)
        return start
               + QStringLiteral("firmware %1.%2 is no version a module reports.")
                     .arg(status.fwMajor)
                     .arg(status.fwMinor, 2, 10, QLatin1Char('0'));
    // The added day counts today as a whole: on the epoch day itself the limit is 1440 minutes, on
    // the next day 2880.
    const qint64 lifeMinutes =
        (QDate(kStatusClockEpochYear, 1, 1).daysTo(today) + 1) * qint64(24 * 60);
    // An invalid date must not be compared: daysTo gives 0 for it, which would leave a limit of a
    // single day.
    if (today.isValid() && qint64(status.cumulativeTime) > lifeMinutes) {
        return start
               + QStringLiteral("%1 operating minutes are more than have passed since %2.")
                     .arg(
                         FigureText(qint64(status.cumulativeTime)),
                         QDate(kStatusClockEpochYear, 1, 1).toString(QStringLiteral("dd.MM.yyyy")));
    }
    return QString();
}

DataMemoryContent LoadDataMemory(const QByteArray& file, const QString& path)
{
    DataMemoryContent c;
    c.header = ReadUploadHeader(file);
    c.dataStart = c.header.present ? kUploadHeaderSize : 0;
    // The cylinder, its rating and the notices are filled in before the first return, so a caller
    // finds them even when error is set.
    c.cylinder = CylinderInStatusBlock(file, c.dataStart);
    c.ratedPressurePsi = RatedPressurePsi(c.cylinder);
    if (!path.isEmpty() && IsIncompleteDataLogName(path))
        c.notices << IncompleteNameNotice();
    if (const QString cut = ShortFileNotice(file.size(), c.dataStart); !cut.isEmpty())
        c.notices << cut;
    // Without a whole status block the totals and the firmware would read as zeros and the file
    // would pass for an empty but sound memory.
    if (file.size() <= c.dataStart) {
        // Also met by a file that ends right after its upload header.
        c.error = QStringLiteral("The file holds no data memory.");
        return c;
    }
    if (file.size() < c.dataStart + kStatusBlockSize) {
        // A file of 40 bytes without a header is reported as ending after 40 of the 64 bytes. The
        // header's own bytes are not counted.
        c.error = QStringLiteral(
                      "The file is cut short: its data memory ends after %1 of the %2 "
                      "bytes of the status block.")
                      .arg(file.size() - c.dataStart)
                      .arg(kStatusBlockSize);
        return c;
    }
    c.statusOk = ReadStatusBlock(file, c.dataStart, &c.status, &c.error);
    // Without a readable firmware version the records are not walked, so walk stays empty and
    // error holds the reason.
    if (!c.statusOk)
        return c;
    c.oldFirmware = IsOldFirmware(c.status.fwMajor, c.status.fwMinor);
    c.walk = DecodeDataMemory(file, c.dataStart);
    // Has to follow the walk, whose sessions decide whether the search is needed.
    if (c.walk.sessions.isEmpty())
        c.firstNameTag = FindFirstNameTag(file, c.dataStart);
    return c;
}

}  // namespace vek
