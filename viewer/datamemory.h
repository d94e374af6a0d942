#pragma once
// Data memory files: the optional upload header, the status block and the record walk that
// writes the record log and builds the sessions. Decoding never reads past the bytes it is given.
#include "codec/datalogfile.h"
#include "codec/datamemorylayout.h"
#include "viewer/sessions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vek {

// Reads the whole file. False with a message when it cannot be read, is no regular file or is
// larger than a data log file can be.
bool ReadDataMemoryFile(const QString& path, QByteArray* bytes, QString* error);

struct StatusBlock {
    quint32 cumulativeTime = 0;             // minutes, 24 bits
    quint32 cumulativePressurizations = 0;  // 16 bits
    int fwMajor = 0, fwMinor = 0;           // decimal readings of the BCD bytes
};

// Fields past the end of the file read 0. A firmware byte that is not two decimal digits makes
// this return false with a message naming the byte's file offset; `out` is then left as is.
bool ReadStatusBlock(const QByteArray& file, int dataStart, StatusBlock* out, QString* error);

// Minute line of a minute record's bytes (see MinuteLine of a sample).
QString MinuteLine(qint64 offset, quint8 byte1, quint8 byte2, quint8 byte3);

// The record log's separator line: 49 hyphens.
QString RecordSeparatorLine();

struct RecordWalk {
    QStringList recordLog;
    QList<Session> sessions;  // sessions with at least one minute, in file order
};

// The record walk from dataStart + 64 to the end. A record cut off by the end of the file is
// ignored.
RecordWalk DecodeDataMemory(const QByteArray& file, int dataStart);

// The 18 characters of the first name tag found in 4-byte steps from dataStart + 64 (not
// skipping longer records); empty when there is none.
QString FindFirstNameTag(const QByteArray& file, int dataStart);

// Everything the viewer loads from a file, in loading order. When the file holds no whole status
// block or the firmware version cannot be read, `error` is set and only the upload header is
// filled.
struct DataMemoryContent {
    UploadHeader header;
    int dataStart = 0;
    bool statusOk = false;
    QString error;
    StatusBlock status;
    bool oldFirmware = false;
    RecordWalk walk;
    QString firstNameTag;  // only looked for when no session remains
};

DataMemoryContent LoadDataMemory(const QByteArray& file);

}  // namespace vek
