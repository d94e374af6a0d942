/*
 * Writes bytes as hex text for display; both overloads share one loop.
 */
#include "core/hextext.h"

namespace vek {

QString BytesToHexText(const quint8* bytes, int count)
{
    static const char digits[] = "0123456789ABCDEF";
    QString text;
    if (count <= 0)
        return text;
    // Each byte takes three characters: 0x0A 0xFF becomes "$0A$FF". The high half goes first.
    text.reserve(count * 3);
    for (int i = 0; i < count; ++i) {
        text += u'$';
        text += QLatin1Char(digits[bytes[i] >> 4]);
        text += QLatin1Char(digits[bytes[i] & 0x0F]);
    }
    return text;
}

QString BytesToHexText(const QByteArray& bytes)
{
    return BytesToHexText(reinterpret_cast<const quint8*>(bytes.constData()), int(bytes.size()));
}

}  // namespace vek
