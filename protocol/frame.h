#pragma once
// Frames between the program and the interface box: building, check byte, CRC-16, extraction.
// Pure functions over bytes.
#include "core/hextext.h"  // frames are logged as hex text

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace vek {

constexpr quint8 DLE = 0x10;
constexpr quint8 STX = 0x02;
constexpr quint8 ETX = 0x03;

constexpr quint8 kFrameKindBox = 0x01;
constexpr quint8 kFrameKindModule = 0x03;
constexpr quint8 kFrameKindNoData = 0x13;
constexpr quint8 kFrameKindError = 0x1F;

constexpr int kFrameBufferSize = 10001;  // destination of ExtractFrame
constexpr int kModuleRequestLength = 14;
constexpr int kMaxBoxPayload = 51;

// Positions in a frame, requests and answers alike: DLE STX, the kind, the length byte, then the
// data; after the data the two CRC bytes and DLE ETX.
constexpr int kFrameKindAt = 2;
constexpr int kFrameLengthAt = 3;
constexpr int kFrameDataAt = 4;
constexpr int kFrameHeadLength = kFrameDataAt;
constexpr int kFrameTailLength = 4;  // CRC field and DLE ETX
// A module request: five message bytes (address, command, three parameters) from kFrameDataAt,
// the check byte after them; its length byte counts both.
constexpr int kModuleMessageLength = 5;
constexpr int kFrameCheckByteAt = kFrameDataAt + kModuleMessageLength;
constexpr quint8 kModuleRequestDataLength = kModuleMessageLength + 1;
// An error answer (kind kFrameKindError): its code.
constexpr int kFrameErrorCodeAt = kFrameDataAt;
// A box answer: the request's letter, the box's status (0: done), then what it answers; a tag
// read's count is followed by the tag's bytes.
constexpr int kFrameBoxLetterAt = kFrameDataAt;
constexpr int kFrameBoxStatusAt = kFrameDataAt + 1;
constexpr int kFrameBoxAnswerAt = kFrameDataAt + 2;
constexpr int kFrameBoxPayloadAt = kFrameDataAt + 3;

// The whole NO DATA answer: DLE STX 0x13 0x00 DLE ETX, without data or CRC field.
QByteArray NoDataFrame();
bool IsNoDataFrame(const QByteArray& frame);

// Writes the check byte over positions 4..8 into position 9 of a 14-byte module request.
void SetCheckByte(QByteArray& frame);
quint8 CheckByte(quint8 addr, quint8 cmd, quint8 par1, quint8 par2, quint8 par3);

// The 14-byte module message request, check byte set.
QByteArray BuildModuleRequest(quint8 addr, quint8 cmd, quint8 par1, quint8 par2, quint8 par3);
// The 9 + n byte box request; data is cut to 51 bytes.
QByteArray BuildBoxRequest(quint8 letter, const QByteArray& data);

// CRC-16/MODBUS over positions first..last inclusive; 0xFFFF when last < first.
// Positions outside the array count as zero bytes (the frame buffer is zero-filled).
quint16 Crc16(const QByteArray& bytes, int first, int last);
quint16 Crc16(const quint8* bytes, int first, int last);

struct ExtractedFrame {
    QByteArray frame;       // at most kFrameBufferSize bytes; its size is the frame length
    bool accepted = false;  // a DLE STX and a DLE ETX were seen
};
// Drops what comes before the first DLE STX, makes doubled DLEs single except in the last three
// bytes, which are appended as received.
ExtractedFrame ExtractFrame(const QByteArray& received);

}  // namespace vek
