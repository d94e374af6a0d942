/*
 * Builds the request frames for modules and for the box, and recovers a frame from the raw bytes
 * of an answer. Frames sit between DLE STX and DLE ETX. Requests go out without doubled DLEs,
 * whereas ExtractFrame() reduces doubled ones on receipt. It checks only the framing marks;
 * checksums and status bytes are left to its callers, who can use Crc16() for the former.
 */
#include "protocol/frame.h"

#include "codec/bytes.h"

#include <algorithm>

namespace vek {

QByteArray NoDataFrame()
{
    const char frame[] = {char(DLE), char(STX), char(kFrameKindNoData), 0, char(DLE), char(ETX)};
    return QByteArray(frame, sizeof frame);
}

bool IsNoDataFrame(const QByteArray& frame)
{
    return frame == NoDataFrame();
}

quint8 CheckByte(quint8 addr, quint8 cmd, quint8 par1, quint8 par2, quint8 par3)
{
    // Each step depends on the one before, so the order of the bytes counts. For 1, 2, 0, 0, 0 the
    // value runs 2, 1, 2, 3, 4 and the result is 4, wrapping at 256.
    quint8 c = 0;
    for (quint8 b : {addr, cmd, par1, par2, par3})
        c = quint8((c ^ b) + 1);
    return c;
}

void SetCheckByte(QByteArray& frame)
{
    // Growing a short frame first keeps the fixed positions below inside the array.
    if (frame.size() < kModuleRequestLength)
        frame.resize(kModuleRequestLength, '\0');
    auto at = [&](int i) { return quint8(frame[kFrameDataAt + i]); };
    frame[kFrameCheckByteAt] = char(CheckByte(at(0), at(1), at(2), at(3), at(4)));
}

QByteArray BuildModuleRequest(quint8 addr, quint8 cmd, quint8 par1, quint8 par2, quint8 par3)
{
    // Sent exactly as built: no DLE doubling, the CRC field stays zero.
    QByteArray frame(kModuleRequestLength, '\0');
    frame[0] = char(DLE);
    frame[1] = char(STX);
    frame[kFrameKindAt] = char(kFrameKindModule);
    frame[kFrameLengthAt] = char(kModuleRequestDataLength);
    int at = kFrameDataAt;
    for (quint8 b : {addr, cmd, par1, par2, par3})
        frame[at++] = char(b);
    // Must follow the loop, as it reads the five bytes back from the frame.
    SetCheckByte(frame);
    frame[kModuleRequestLength - 2] = char(DLE);
    frame[kModuleRequestLength - 1] = char(ETX);
    return frame;
}

QByteArray BuildBoxRequest(quint8 letter, const QByteArray& data)
{
    const QByteArray payload = data.left(kMaxBoxPayload);
    const int n = int(payload.size());
    QByteArray frame;
    frame.reserve(kFrameHeadLength + 1 + n + kFrameTailLength);
    frame.append(char(DLE));
    frame.append(char(STX));
    frame.append(char(kFrameKindBox));
    // The length byte counts the letter as well as the payload: 1 for a bare request, 52 for the
    // full 51 bytes.
    frame.append(char(n + 1));
    frame.append(char(letter));
    frame.append(payload);
    frame.append('\0');
    frame.append('\0');
    frame.append(char(DLE));
    frame.append(char(ETX));
    return frame;
}

namespace {
quint16 Crc16Step(quint16 crc, quint8 byte)
{
    // Bits enter lowest first, so the register shifts right.
    for (int bit = 0; bit < 8; ++bit) {
        const bool low = ((crc ^ byte) & 1) != 0;
        crc >>= 1;
        if (low)
            crc ^= 0xA001;
        byte >>= 1;
    }
    return crc;
}
}  // namespace

quint16 Crc16(const quint8* bytes, int first, int last)
{
    quint16 crc = 0xFFFF;
    for (int i = first; i <= last; ++i)
        crc = Crc16Step(crc, bytes[i]);
    return crc;
}

quint16 Crc16(const QByteArray& bytes, int first, int last)
{
    // Positions outside the array count as zero bytes, as in the zero-filled frame buffer.
    quint16 crc = 0xFFFF;
    // The wider counter cannot overflow even when last is the largest int.
    for (qint64 i = first; i <= last; ++i) {
        crc = Crc16Step(crc, ByteAt(bytes, qsizetype(i)));
    }
    return crc;
}

ExtractedFrame ExtractFrame(const QByteArray& received)
{
    ExtractedFrame out;
    QByteArray& f = out.frame;
    auto append = [&f](char b) {
        if (f.size() < kFrameBufferSize)  // the destination never grows past its buffer
            f.append(b);
    };
    const qsizetype n = received.size();
    auto r = [&received](qsizetype i) { return quint8(received[i]); };

    bool started = false, escapePending = false, startSeen = false, endSeen = false;
    qsizetype lastEscaped = 0;
    // Every byte but the last three; those are appended as they are below.
    for (qsizetype i = 0; i + 3 < n; ++i) {
        // Until this pair is seen, bytes in this loop are skipped as noise. A closing pair further
        // on only sets a flag; copying continues after it.
        if (r(i) == DLE && r(i + 1) == STX) {
            started = true;
            startSeen = true;
        } else if (r(i) == ETX && i >= 2 && r(i - 1) == DLE && lastEscaped + 1 < i) {
            endSeen = true;  // the DLE before it was no second half of a doubled DLE
        }
        if (!started)
            continue;
        // For DLE STX 41 DLE DLE 42 DLE ETX the first DLE of the inner pair is dropped and the
        // second kept, giving seven bytes. The pending flag stops that second one from pairing
        // with a third, so four DLEs in a row become two.
        if (r(i) == DLE && r(i + 1) == DLE && !escapePending) {
            escapePending = true;  // keep the second of the pair
            continue;
        }
        if (escapePending)
            lastEscaped = i;
        escapePending = false;
        append(char(r(i)));
    }
    if (n >= 2 && r(n - 1) == ETX && r(n - 2) == DLE)
        endSeen = true;
    // Copied as they are, even when no start was seen. A frame with content is therefore no proof
    // of a good answer; accepted is.
    for (qsizetype i = std::max<qsizetype>(0, n - 3); i < n; ++i)
        append(char(r(i)));
    out.accepted = startSeen && endSeen;
    return out;
}

}  // namespace vek
