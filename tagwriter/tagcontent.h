#pragma once
// What an ID tag holds: the payloads the tag writer sends with 'W' and the decoding of the 30
// bytes that 'R' returns. Texts are single-byte Windows-1252 on the tag.
#include "codec/taglayout.h"

#include <QByteArray>
#include <QString>

namespace vek {

enum class TagKind { Name, Team, Base };  // "N:", "P:", "B:"
// The radio button's caption: "Name", "Team / Truck", "Base station".
QString TagKindCaption(TagKind kind);

enum class TagPayloadError {
    None,
    Empty,             // "No data to write." (also for blanks only)
    TextControl,       // a control character (tab, line end, NUL ...)
    BaseIdDigits,      // "6791: The Base-ID must consist of eight numbers."
    BaseIdRange,       // not 00000000..16777215 (a minus sign, letters, too large)
    TextTooLong,       // more than 28 bytes
    TextNotSingleByte  // a character Windows-1252 cannot hold
};

struct TagPayload {
    TagPayloadError error = TagPayloadError::None;
    QString message;   // the text to show when refused
    QByteArray bytes;  // what 'W' sends when accepted
    bool ok() const { return error == TagPayloadError::None; }
};

// "N:"/"P:" + text byte for byte (3..30 bytes, no padding), or the 30-byte "B:" layout from an
// eight-digit Base-ID text.
TagPayload BuildTagPayload(TagKind kind, const QString& text);
// "B:", low byte, space, high, middle, low byte, 23 spaces. baseId must be <= 16777215.
QByteArray BuildBaseStationPayload(quint32 baseId);

struct TagContent {
    TagKind kind = TagKind::Name;
    bool prefixed = false;  // one of the three prefixes was found
    QString text;           // what the "Tag Data" field shows
};

// The first 30 answer bytes (missing ones read 0): trimmed of characters 0x00..0x20, prefixes
// "P:", "N:", "B:" in that order; the Base-ID comes from the untrimmed bytes 4, 5 and 6.
TagContent DecodeTagContent(const QByteArray& answer);

}  // namespace vek
