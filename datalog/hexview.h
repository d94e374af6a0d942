#pragma once
// The hex view of the data memory image: 16 bytes a line, offsets counted from the data start.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vek {

// One line: "00000016:" + " HH" x 8 + " |" + " HH" x 8 + " | " + 16 characters. Bytes below 0x20
// show as "."; every other byte as its Windows-1252 character.
QString HexViewLine(qsizetype offset, const QByteArray& sixteen);

// Lines for the image starting at dataStart; a tail of fewer than 16 bytes gets no line.
QStringList HexViewLines(const QByteArray& file, int dataStart);

}  // namespace vek
