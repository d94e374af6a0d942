/*
 * Searches a program file for its embedded version block and turns the four numbers into padded
 * texts. VersionResource::read picks the file, ReadFileVersion maps or loads its bytes, and
 * FindVersionBlock looks for the marker and accepts it only when the check word fits the numbers
 * behind it. VersionBlockBytes writes the same layout, so it and FindVersionBlock must change
 * together. Failure travels up as an empty optional and leaves the texts empty.
 */
#include "core/versionres.h"

#include "core/textroutines.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace vek {

namespace {

// The marker is assembled at run time so that the reader's own code never carries it as one
// piece; only real version blocks contain it.
QByteArray Marker()
{
    QByteArray m("VEKLINK");
    m += "-FILE";
    m += "VERSION:";
    return m;
}

constexpr int kNumbersSize = 4 * 2;
constexpr int kCheckSize = 2;

quint16 CheckWord(const FileVersion& v)
{
    return VersionCheckWord(v.parts[0], v.parts[1], v.parts[2], v.parts[3]);
}

quint16 ReadLe16(const char* p)
{
    // The quint8 casts keep a byte of 0x80 or more from being sign-extended where char is signed.
    // Bytes 34 12 (hex) give 0x1234.
    return quint16(quint8(p[0]) | (quint16(quint8(p[1])) << 8));
}

}  // namespace

QByteArray VersionBlockBytes(const FileVersion& version)
{
    QByteArray out = Marker();
    auto put = [&out](quint16 w) {
        out.append(char(w & 0xFF));
        out.append(char(w >> 8));
    };
    for (quint16 p : version.parts)
        put(p);
    put(CheckWord(version));
    return out;
}

std::optional<FileVersion> FindVersionBlock(const QByteArray& bytes)
{
    const QByteArray marker = Marker();
    qsizetype from = 0;
    while (true) {
        const qsizetype at = bytes.indexOf(marker, from);
        if (at < 0)
            return std::nullopt;
        const qsizetype numbers = at + marker.size();
        // A block that would run past the end ends the search, because a later marker would leave
        // even fewer bytes.
        if (numbers + kNumbersSize + kCheckSize > bytes.size())
            return std::nullopt;
        FileVersion v;
        for (int i = 0; i < 4; ++i)
            v.parts[size_t(i)] = ReadLe16(bytes.constData() + numbers + 2 * i);
        if (ReadLe16(bytes.constData() + numbers + kNumbersSize) == CheckWord(v))
            return v;
        // A failed check word resumes one byte further on, so a chance marker cannot hide a real
        // block behind it.
        from = at + 1;
    }
}

std::optional<FileVersion> ReadFileVersion(const QString& fileName)
{
    QFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    if (size <= 0)
        return std::nullopt;
    // Mapping avoids copying the whole program into memory.
    if (uchar* mapped = file.map(0, size)) {
        // The array only borrows the mapped bytes, so the search must end before unmapping; the
        // result holds its own copy of the numbers.
        const auto found = FindVersionBlock(
            QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), qsizetype(size)));
        file.unmap(mapped);
        return found;
    }
    return FindVersionBlock(file.readAll());
}

QString OwnProgramFile()
{
    // applicationFilePath needs an application object; without one the /proc link names the
    // running program.
    if (QCoreApplication::instance()) {
        const QString path = QCoreApplication::applicationFilePath();
        if (!path.isEmpty())
            return path;
    }
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    return self.exists() ? self.canonicalFilePath() : QString();
}

void VersionResource::read(const QString& fileName)
{
    major1.clear();
    major2.clear();
    minor1.clear();
    minor2.clear();
    const QString path = fileName.isEmpty() ? OwnProgramFile() : fileName;
    const auto version = ReadFileVersion(path);
    if (!version)
        return;
    auto text = [](quint16 n) {
        return PadText(QString::number(n), QStringLiteral("0"), 2, PadSide::Left);
    };
    major1 = text(version->parts[0]);
    major2 = text(version->parts[1]);
    minor1 = text(version->parts[2]);
    minor2 = text(version->parts[3]);
}

}  // namespace vek
