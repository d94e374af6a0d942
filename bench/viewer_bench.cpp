// Opening a full data log in the viewer: decoding a whole 8192-byte image, then drawing its
// longest session; and drawing a synthetic session of 20 000 minutes. Each is given in
// milliseconds and as a ratio to decoding the file alone, measured in the same run.
#include "viewer/chart.h"
#include "datalog/datamemory.h"
#include "bench/median.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <algorithm>
#include <functional>

using namespace vek;

namespace {

using vekbench::MedianMs;

// A full image: the status block, then sessions of 4-byte minute records with a name tag each,
// lengths rising so that one session is clearly the longest.
QByteArray FullImage()
{
    QByteArray image(kStatusBlockSize, '\0');
    image[30] = 0x03;
    image[31] = 0x13;
    quint32 start = 5351887;
    int length = 20;
    while (true) {
        QByteArray session;
        session += char(0x01);
        session += char(start >> 16);
        session += char(start >> 8);
        session += char(start);
        session += char(0x03);
        session += QByteArray("BENCH NAME        ").left(18);
        session += char(0);
        for (int m = 0; m < length; ++m) {
            // The counter runs 0..127 and then on from 1: every 127 adds 127 to the offset.
            session += char(0x80 | ((m > 0 && m % 127 == 0) ? 127 : m % 127));
            session += char(23 + m % 50);
            session += char((m % 17 == 0 ? 0x02 : 0) | 1);
            session += char(m % 200);
        }
        if (image.size() + session.size() > kDataMemoryImageSize)
            break;
        image += session;
        start += 2000;
        length += 60;
    }
    image.append(kDataMemoryImageSize - image.size(), char(0xFF));
    return image;
}

Session Synthetic(int minutes)
{
    Session s;
    s.start = MinutesToDateTime(5351887);
    for (int m = 0; m < minutes; ++m)
        s.samples.append(DecodeMinuteSample(m, quint8(23 + m % 50),
                                            quint8((m % 13 == 0) ? 0x40 : 0x01), quint8(m % 256)));
    return s;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);

    const QByteArray image = FullImage();
    const int runs = 15;
    DataMemoryContent content;
    const double decodeMs = MedianMs(runs, [&] { content = LoadDataMemory(image); });
    const QList<Session>& sessions = content.walk.sessions;
    const auto longest = std::max_element(
        sessions.cbegin(), sessions.cend(),
        [](const Session& a, const Session& b) { return a.samples.size() < b.samples.size(); });
    if (longest == sessions.cend()) {
        out << "no session decoded\n";
        return 1;
    }

    // The decoding below replaces the sessions: keep the longest one's place, not an iterator.
    const qsizetype longestAt = longest - sessions.cbegin();
    const qsizetype longestMinutes = longest->samples.size();
    const int sessionCount = int(sessions.size());
    SessionChart chart;
    chart.resize(1000, 650);
    chart.show();
    auto draw = [&chart](const Session& s) {
        chart.plotSession(s);
        chart.undoZoom();
        chart.replot(QCustomPlot::rpImmediateRefresh);
    };
    const double openMs = MedianMs(runs, [&] {
        content = LoadDataMemory(image);
        draw(content.walk.sessions.at(longestAt));
    });
    const Session big = Synthetic(20000);
    const double bigMs = MedianMs(5, [&] { draw(big); });

    out << QStringLiteral("image: %1 bytes, %2 sessions, longest %3 minutes\n")
               .arg(image.size())
               .arg(sessionCount)
               .arg(longestMinutes);
    out << QStringLiteral("decode alone:                    %1 ms (floor)\n")
               .arg(decodeMs, 0, 'f', 2);
    out << QStringLiteral("decode + draw longest session:   %1 ms  ratio %2  (goal < 50 ms)\n")
               .arg(openMs, 0, 'f', 2)
               .arg(openMs / decodeMs, 0, 'f', 1);
    out << QStringLiteral("draw 20 000-minute session:      %1 ms  ratio %2  (goal < 200 ms)\n")
               .arg(bigMs, 0, 'f', 2)
               .arg(bigMs / decodeMs, 0, 'f', 1);
    return 0;
}
