// The service history's speed: importing 10,000 data logs of 300 instruments (the simulator's
// image with its sessions moved per download) as a ratio of files per second to decoding the same
// files without storing, measured in the same run; then, with about 100,000 sessions stored, one
// instrument's history and a wearer search (milliseconds); and the database's size per download.
//   veklink-bench-history [--database ADDRESS] [--files N]
// Without --database a new SQLite file in a temporary folder is used.
#include "codec/datalogfile.h"
#include "history/historyimport.h"
#include "history/historystore.h"
#include "sim/device.h"
#include "datalog/datamemory.h"
#include "bench/median.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <functional>

using namespace vek;

namespace {

using vekbench::MedianMs;

QTextStream out(stdout);

QByteArray Record4(quint8 kind, quint32 value)
{
    QByteArray r(4, '\0');
    r[0] = char(kind);
    r[1] = char(value >> 16);
    r[2] = char(value >> 8);
    r[3] = char(value);
    return r;
}

// The offsets of the image's session start records.
QList<int> SessionStartOffsets(const QByteArray& image)
{
    QList<int> offsets;
    for (const Session& s : DecodeDataMemory(image, 0).sessions) {
        const quint32 m = s.startMinutes;
        const QByteArray rec = Record4(0x01, m);
        const int at = int(image.indexOf(rec, kStatusBlockSize));
        if (at > 0)
            offsets.append(at);
    }
    return offsets;
}

// Download k of instrument `serial`: the simulator's image with its sessions a week later for
// every second download (so each session is seen by two downloads) and the counters grown.
QByteArray DownloadFile(const QByteArray& image, const QList<int>& starts, int serial, int k)
{
    QByteArray img = image;
    const quint32 shift = quint32(k / 2) * 7 * 24 * 60 + quint32(serial % 50) * 60;
    for (int at : starts) {
        quint32 m = (quint8(img[at + 1]) << 16) | (quint8(img[at + 2]) << 8) | quint8(img[at + 3]);
        m += shift;
        img[at + 1] = char(m >> 16);
        img[at + 2] = char(m >> 8);
        img[at + 3] = char(m);
    }
    img[7] = char(k);  // cumulative time grows
    const QDateTime when(QDate(2026, 1, 1).addDays(k), QTime(9, k % 60));
    return BuildUploadHeader(QString::number(serial), when) + img;
}

// A file of many short sessions, for the search over 100,000 sessions.
QByteArray ManySessionsFile(int serial, int k, int sessions)
{
    QByteArray img(kStatusBlockSize, '\0');
    img[30] = 0x04;
    img[31] = 0x00;
    static const char* const names[] = {"MILLER ANNA",  "KOWALSKI PIOTR", "SMITH JOHN",
                                        "GARCIA MARIA", "NOVAK JAN",      "DUBOIS CLAIRE"};
    for (int s = 0; s < sessions; ++s) {
        const quint32 m = 14000000u + quint32(serial) * 100000u + quint32(k * sessions + s) * 90u;
        img += Record4(0x01, m);
        img += char(0x03) + QByteArray(names[(serial + s) % 6]).leftJustified(18, ' ') + char(0);
        for (int c = 0; c < 3; ++c)
            img += Record4(quint8(0x80 | c), (23u << 16) | 200u);
    }
    const QDateTime when(QDate(2025, 1, 1).addDays(k), QTime(10, 0));
    return BuildUploadHeader(QString::number(serial), when) + img;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString address;
    int files = 10000;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--database"))
            address = args[i + 1];
        else if (args[i] == QLatin1String("--files"))
            files = args[i + 1].toInt();
    }
    QTemporaryDir dir;
    if (address.isEmpty())
        address = dir.filePath(QStringLiteral("History.sqlite"));
    const int instruments = 300;

    const QByteArray image = sim::GenerateDataMemoryImage();
    const QList<int> starts = SessionStartOffsets(image);
    const QString logs = dir.filePath(QStringLiteral("logs"));
    QDir().mkpath(logs);
    for (int i = 0; i < files; ++i) {
        const int serial = 100000 + i % instruments;
        QFile f(QStringLiteral("%1/%2_%3.DataLog").arg(logs).arg(serial).arg(i));
        f.open(QIODevice::WriteOnly);
        f.write(DownloadFile(image, starts, serial, i / instruments));
    }
    QStringList problems;
    const QStringList list = CollectDataLogFiles({logs}, &problems);

    // Decoding alone: read and decode every file, as the import does.
    QElapsedTimer t;
    t.start();
    int sessions = 0;
    for (const QString& path : list) {
        QByteArray bytes;
        QString error;
        ReadDataMemoryFile(path, &bytes, &error);
        sessions += int(LoadDataMemory(bytes).walk.sessions.size());
    }
    const double decodeSec = t.nsecsElapsed() / 1e9;

    HistoryDatabase db;
    QString error;
    if (!db.open(ParseHistoryAddress(address), &error)) {
        out << error << "\n";
        return 1;
    }
    HistoryStore store(db);
    HistoryRecord stamp = NewHistoryRecord(QStringLiteral("download"), QStringLiteral("bench"));
    t.restart();
    const ImportSummary sum = ImportDataLogs(store, list, stamp);
    const double importSec = t.nsecsElapsed() / 1e9;
    const double decodeRate = list.size() / decodeSec, importRate = list.size() / importSec;
    out << "files: " << list.size() << " of " << instruments << " instruments, " << sessions
        << " sessions decoded\n"
        << sum.text() << "\n"
        << QStringLiteral(
               "decoding alone: %1 files/s; import: %2 files/s; ratio %3 (goal >= 0.5)\n")
               .arg(decodeRate, 0, 'f', 0)
               .arg(importRate, 0, 'f', 0)
               .arg(importRate / decodeRate, 0, 'f', 2);
    out.flush();

    // Fill up to about 100,000 sessions with files of many short sessions.
    QSqlQuery count(db.db());
    count.exec(QStringLiteral("SELECT COUNT(*) FROM sessions"));
    count.next();
    int stored = count.value(0).toInt();
    const QString more = dir.filePath(QStringLiteral("more"));
    QDir().mkpath(more);
    QStringList extra;
    for (int k = 0; stored + int(extra.size()) * 40 < 100000; ++k) {
        const QString path =
            QStringLiteral("%1/%2_%3.DataLog").arg(more).arg(200000 + k % 300).arg(k);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(ManySessionsFile(200000 + k % 300, k / 300, 40));
        extra.append(path);
    }
    ImportDataLogs(store, extra, stamp);
    count.exec(QStringLiteral("SELECT COUNT(*) FROM sessions"));
    count.next();
    stored = count.value(0).toInt();

    const double oneMs = MedianMs(21, [&] {
        store.instrument(QStringLiteral("100042"), &error);
        store.events(QStringLiteral("100042"), &error);
        store.downloads(QStringLiteral("100042"), &error);
        SessionQuery q;
        q.serial = QStringLiteral("100042");
        store.sessions(q, &error);
    });
    // As the History tool searches: the first rows and the number found in all.
    int shown = 0, found = 0;
    const double searchMs = MedianMs(21, [&] {
        SessionQuery q;
        q.name = QStringLiteral("kowalski");
        q.limit = kSessionSearchLimit;
        shown = int(store.sessions(q, &error).size());
        found = store.sessionCount(q, &error);
    });
    // As veklink-cli history sessions --name lists them: every match.
    const double allMs = MedianMs(5, [&] {
        SessionQuery q;
        q.name = QStringLiteral("kowalski");
        store.sessions(q, &error);
    });
    out << QStringLiteral("sessions stored: %1\n").arg(stored)
        << QStringLiteral("one instrument's history: %1 ms (goal < 20)\n").arg(oneMs, 0, 'f', 2)
        << QStringLiteral("wearer search (\"kowalski\", first %1 of %2 found): %3 ms (goal < 20)\n")
               .arg(shown)
               .arg(found)
               .arg(searchMs, 0, 'f', 2)
        << QStringLiteral("wearer search listing all %1: %2 ms\n").arg(found).arg(allMs, 0, 'f', 2);
    if (db.engine() == HistoryEngine::Sqlite) {
        QSqlQuery c(db.db());
        c.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        QSqlQuery d(db.db());
        d.exec(QStringLiteral("SELECT COUNT(*) FROM downloads"));
        d.next();
        const qint64 bytes = QFileInfo(address).size();
        out << QStringLiteral("database: %1 MB, %2 bytes per download\n")
                   .arg(bytes / 1e6, 0, 'f', 1)
                   .arg(bytes / qMax(1, d.value(0).toInt()));
    }
    return 0;
}
