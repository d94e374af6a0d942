#pragma once
// Reading and writing numbers at positions of a byte array, as every layout of this folder needs
// them. A position outside the array reads as 0: answers and files may be cut short, and the
// zero-filled buffers of the exchange read that way too.
#include <QByteArray>
#include <QtGlobal>

namespace vek {

// The byte at pos, or 0 when pos lies outside the bytes.
inline quint8 ByteAt(const QByteArray& bytes, qsizetype pos)
{
    return (pos >= 0 && pos < bytes.size()) ? quint8(bytes.at(pos)) : quint8(0);
}

// count bytes (1..4) from pos, the first the most significant; missing bytes read as 0.
inline quint32 BigEndianAt(const QByteArray& bytes, qsizetype pos, int count)
{
    quint32 value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | ByteAt(bytes, pos + i);
    return value;
}

// Writes the low count bytes of value from pos, most significant first. The bytes must reach.
inline void PutBigEndian(QByteArray& bytes, qsizetype pos, int count, quint32 value)
{
    for (int i = count - 1; i >= 0; --i, value >>= 8)
        bytes[pos + i] = char(value & 0xFF);
}

}  // namespace vek
