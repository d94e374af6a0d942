#pragma once
// The data log file as the download writes it and the viewer reads it: the optional upload
// header of four slots before the data memory image, and the file's name.
#include "codec/datamemorylayout.h"
#include "core/paths.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace vek {

// Single-byte texts of the file (names, header slots) are Windows-1252.
QString DecodeSingleByteText(const QByteArray& bytes);

struct UploadHeader {
    bool present = false;
    QString uploadDate;  // date slot, as saved
    QString uploadTime;  // time slot, "hh:nn"
    QString serial;      // serial slot
};

// The marker slot's first bytes, 03 2D 31 2D: a file that begins with them has an upload header.
QByteArray UploadMarkerSlotBytes();
bool HasUploadMarker(const QByteArray& file);
// Marker 03 2D 31 2D at offset 0. Slots shorter than their length byte give what is there.
UploadHeader ReadUploadHeader(const QByteArray& file);

// Four slots of a length byte and at most 20 characters: "-1-", the short date, "hh:nn" and
// the serial text.
QByteArray BuildUploadHeader(const QString& serialText, const QDateTime& when);
// "<serial>_yyyymmdd_hhnn.DataLog" inside the folders' "DataLog".
QString DataLogFilePath(const Folders& folders, const QString& serialText, const QDateTime& when);
// "<serial>_yyyymmdd_hhnn_incomplete.DataLog": where a failed download leaves what arrived.
QString IncompleteDataLogPath(const QString& dataLogPath);
// Whether the name is one a failed download leaves: "…_incomplete.DataLog", or "FILE.incomplete"
// beside a file named on the command line.
bool IsIncompleteDataLogName(const QString& path);

}  // namespace vek
