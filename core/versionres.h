#pragma once
// The program's four-part file version, read from a program file.
//
// Each program carries a version block in its own file: a marker, the four 16-bit numbers
// (little-endian) and a check word. On Linux there is no version resource, so
// VersionResource::read scans the file for that block; it works on any program file that carries
// one.
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <array>
#include <initializer_list>
#include <optional>

namespace vek {

struct FileVersion {
    std::array<quint16, 4> parts{};  // major1, major2, minor1, minor2 (build)
};

// Check word stored after the four numbers; a marker followed by numbers that do not match it is
// not a version block.
constexpr quint16 VersionCheckWord(quint16 a, quint16 b, quint16 c, quint16 d)
{
    quint32 sum = 0x5A5A;
    for (quint16 p : {a, b, c, d})
        sum = (sum * 31u + p) & 0xFFFFu;
    return quint16(sum ^ 0xA5A5u);
}

// The block as it is stored in a program file (marker, numbers, check word).
QByteArray VersionBlockBytes(const FileVersion& version);
// First valid version block in bytes; none when the bytes hold none.
std::optional<FileVersion> FindVersionBlock(const QByteArray& bytes);
// Version block of a file; none when the file cannot be read or holds no block.
std::optional<FileVersion> ReadFileVersion(const QString& fileName);

class VersionResource {
public:
    // Decimal numbers padded on the left with "0" to at least two characters.
    QString major1, major2, minor1, minor2;

    // Fills the four texts from the named file, or from the program's own file when the name
    // is empty. Without version information they stay empty.
    void read(const QString& fileName = QString());
};

// The program's own file (empty without one).
QString OwnProgramFile();

}  // namespace vek
