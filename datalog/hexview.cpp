/*
 * Formats the data memory image as hex dump lines. HexViewLines cuts it into whole 16-byte pieces,
 * so 40 bytes give lines at 0 and 16, and HexViewLine formats each one.
 */
#include "datalog/hexview.h"

#include "codec/codec.h"
#include "core/textroutines.h"
#include "datalog/datamemory.h"

namespace vek {

QString HexViewLine(qsizetype offset, const QByteArray& sixteen)
{
    QString line =
        PadText(QString::number(offset), QStringLiteral("0"), 8, PadSide::Left) + QLatin1Char(':');
    QByteArray shown = sixteen;
    for (qsizetype i = 0; i < sixteen.size(); ++i) {
        line += QLatin1Char(' ') + Hex2(quint8(sixteen.at(i)));
        if (i == 7)
            line += QStringLiteral(" |");
        // Only the copy for the character column is changed; the hex column keeps the stored
        // value.
        if (quint8(shown.at(i)) < 0x20)
            shown[i] = '.';
    }
    return line + QStringLiteral(" | ") + DecodeSingleByteText(shown);
}

QStringList HexViewLines(const QByteArray& file, int dataStart)
{
    QStringList lines;
    if (dataStart < 0 || dataStart >= file.size())
        return lines;
    const qsizetype length = file.size() - dataStart;
    for (qsizetype off = 0; off + 16 <= length; off += 16)
        lines << HexViewLine(off, file.mid(dataStart + off, 16));
    return lines;
}

}  // namespace vek
