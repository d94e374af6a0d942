#pragma once
// Data memory files: the optional upload header, the status block and the record walk that
// builds the sessions and keeps each record it logs, typed; the record log's text is made from
// them only when shown. Decoding never reads past the bytes it is given.
#include "codec/codec.h"  // Cylinder
#include "codec/datalogfile.h"
#include "codec/datamemorylayout.h"
#include "datalog/sessions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace vek {

// Reads the whole file. False with a message when it cannot be read, is no regular file or is
// larger than a data log file can be.
bool ReadDataMemoryFile(const QString& path, QByteArray* bytes, QString* error);

// What the viewer is opened on: a data log file and, after a download, the serial number of the
// instrument it came from (shown until the file's own header is read). Opened from the service
// history, the file is a copy in the work folder: it is known by the name of its instrument and
// time instead ("12345 2026-10-02 13-40"), and the session asked for is selected once loaded.
struct DataLogToShow {
    QString path;
    QString serial;
    QString title;                        // empty: the file's name
    std::optional<quint32> sessionStart;  // the session's start minutes; none: none selected
    // The instrument's cylinder capacity in free-air litres, from the workshop's register: the
    // figures then tell the air used in litres. None: not known.
    std::optional<double> freeAirLitres = std::nullopt;
};

// Why a file is no data log, as the end of "… is not a data log file: …" ("it is a folder.",
// "it holds text."); empty when it is one. A file with the upload header is a data log even when
// damaged; without it, the bytes must look like a data memory image: a whole status block,
// not text, a firmware version in decimal digits.
QString DataLogFileProblem(const QString& path);
QString DataLogBytesProblem(const QByteArray& file);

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

// A record the walk logs: every record of a known kind but the minutes the session rules refuse.
struct WalkRecord {
    qsizetype position = 0;  // file offset of its kind byte
    quint8 kind = 0;
    quint8 size = 0;
    // An accepted minute: its offset in the session that starts at sessionStartMinutes.
    qint64 minute = 0;
    quint32 sessionStartMinutes = 0;  // a session start's own minutes, or the minute's session's
};

struct RecordWalk {
    QByteArray file;  // the walked bytes (shared, not copied): the record log shows them
    QList<WalkRecord> records;
    QList<Session> sessions;  // sessions with at least one minute, in file order
};

// The record walk from dataStart + 64 to the end. A record cut off by the end of the file is
// ignored.
RecordWalk DecodeDataMemory(const QByteArray& file, int dataStart);

// The record log's lines of a walk: a separator before each session start, then one line per
// record, "[position]  -  bytes in hex" and what the record is.
QStringList RecordLogLines(const RecordWalk& walk);
// The record log's line of one record of the walk.
QString RecordLogLine(const RecordWalk& walk, const WalkRecord& record);

// The 18 characters of the first name tag found in 4-byte steps from dataStart + 64 (not
// skipping longer records); empty when there is none.
QString FindFirstNameTag(const QByteArray& file, int dataStart);

// "The file is shorter than a full data memory: 3,000 of 8,276 bytes." when a file of this size
// holds less than the whole memory after its data start; empty otherwise.
QString ShortFileNotice(qint64 fileSize, int dataStart);
// "The file holds what arrived from a failed download." for a name a failed download leaves.
QString IncompleteNameNotice();

// Why an image without upload header cannot be what a module holds: its status block names a
// firmware version no module reports, or more operating minutes than have passed from the
// module's clock start to the end of `today`. Random bytes pass the other checks often enough.
// Empty for a plausible block and for every file with the upload header (its firmware and
// counters are the module's own, whatever they read).
QString ImplausibleStatusNotice(const UploadHeader& header, const StatusBlock& status,
                                const QDate& today);

// Everything the viewer loads from a file, in loading order. When the file holds no whole status
// block or the firmware version cannot be read, `error` is set and only the upload header is
// filled.
struct DataMemoryContent {
    UploadHeader header;
    int dataStart = 0;
    // Why the file is no whole download (cut short, left by a failed download); what it holds is
    // decoded all the same. Empty for a complete file.
    QStringList notices;
    bool complete() const { return notices.isEmpty(); }
    bool statusOk = false;
    QString error;
    StatusBlock status;
    bool oldFirmware = false;
    // The cylinder type the status block names (read whatever the block's state, as bytes past
    // the file's end read 0) and its rated pressure; no rating for an unknown type.
    Cylinder cylinder = Cylinder::None;
    std::optional<int> ratedPressurePsi;
    RecordWalk walk;
    QString firstNameTag;  // only looked for when no session remains
};

// path, when given, only lends its name to the notices.
DataMemoryContent LoadDataMemory(const QByteArray& file, const QString& path = QString());

}  // namespace vek
