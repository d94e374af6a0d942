#pragma once
// Tag contents as the box holds and receives them, for the tag tests.
#include <QByteArray>

namespace vek::test {

// The 30 bytes of a tag: the given bytes, the rest zero.
inline QByteArray Tag(const QByteArray& bytes)
{
    return bytes.leftJustified(30, '\0', true);
}

// The base station payload of a Base-ID given by its three bytes.
inline QByteArray BasePayload(quint8 high, quint8 mid, quint8 low)
{
    QByteArray p("B:");
    p.append(char(low)).append(' ').append(char(high)).append(char(mid)).append(char(low));
    return p.leftJustified(30, ' ');
}

}  // namespace vek::test
