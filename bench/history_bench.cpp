// The service history's speed: importing 10,000 data logs of 300 instruments (the simulator's
// image with its sessions moved per download) against the storage floor, the same rows written
// by a plain loop of prepared statements, one transaction per file, on the same engine (the
// files read, decoded and hashed beforehand); then, with about 100,000 sessions stored, one
// instrument's history and the History tool's session search (the first 1,000 and the count),
// idle and while two threads of the bench keep both cores busy; and the database's size per
// download.
//   veklink-bench-history [--database ADDRESS] [--files N]
// Without --database a new SQLite file in a temporary folder is used. On PostgreSQL the floor is
// written into the same database first and emptied before the import.
#include "codec/codec.h"
#include "codec/datalogfile.h"
#include "history/historyimport.h"
#include "history/historystore.h"
#include "history/sessioncounter.h"
#include "history/sessionrecord.h"
#include "sim/device.h"
#include "datalog/datamemory.h"
#include "datalog/sessionstats.h"
#include "bench/median.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>
#ifdef __linux__
#include <sched.h>
#endif

using namespace vek;

namespace {

using vekbench::MedianMs;

// Shared by StorageFloor and main, so that error lines and figures come out in the order they were
// written.
QTextStream out(stdout);

// Builds a four-byte record: the kind, then the low 24 bits of value with the high byte first.
// Kind 0x01 with 14000000 (hex D59F80) gives 01 D5 9F 80. Higher bits of value are dropped.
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
    // The decoder gives a session's start time but this code needs its place in the image, so the
    // start record is built again from the time and searched for behind the status block. A
    // session whose record is not found is left out, and DownloadFile then does not move it.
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
    // k / 2 is a whole division, so downloads 2 and 3 both move by one week. For serial 100042 the
    // shift is 10080 minutes plus 42 hours (2520 minutes), 12600 in all. Equal shifts are what
    // make the second download of a pair repeat the sessions of the first.
    const quint32 shift = quint32(k / 2) * 7 * 24 * 60 + quint32(serial % 50) * 60;
    for (int at : starts) {
        // The casts to quint8 matter: where char is signed, a byte from 0x80 up would otherwise
        // become negative and spoil the 24-bit number.
        quint32 m = (quint8(img[at + 1]) << 16) | (quint8(img[at + 2]) << 8) | quint8(img[at + 3]);
        m += shift;
        img[at + 1] = char(m >> 16);
        img[at + 2] = char(m >> 8);
        img[at + 3] = char(m);
    }
    // One byte, so it grows up to k = 255. The default 10,000 files on 300 instruments reach k =
    // 33.
    img[7] = char(k);  // cumulative time grows
    // Each download of an instrument is dated one day after the one before it.
    const QDateTime when(QDate(2026, 1, 1).addDays(k), QTime(9, k % 60));
    return BuildUploadHeader(QString::number(serial), when) + img;
}

// A file of many short sessions, for the search over 100,000 sessions.
QByteArray ManySessionsFile(int serial, int k, int sessions)
{
    // The image is a status block followed by 36 bytes a session: 4 for the start, 20 for the name
    // and 12 for three minute records. Forty sessions add 1440 bytes, and nothing is padded behind
    // them.
    QByteArray img(kStatusBlockSize, '\0');
    img[30] = 0x04;
    img[31] = 0x00;
    static const char* const names[] = {"MILLER ANNA",  "KOWALSKI PIOTR", "SMITH JOHN",
                                        "GARCIA MARIA", "NOVAK JAN",      "DUBOIS CLAIRE"};
    for (int s = 0; s < sessions; ++s) {
        // An instrument's starts lie 90 minutes apart and run on from file to file. With 40
        // sessions a file, file 0 ends at 39 * 90 = 3510 and file 1 begins at 40 * 90 = 3600, so
        // an instrument's files do not repeat each other's sessions.
        const quint32 m = 14000000u + quint32(serial) * 100000u + quint32(k * sessions + s) * 90u;
        img += Record4(0x01, m);
        // The six names take turns, so in a file of 40 sessions each of them occurs 6 or 7 times.
        // The name is padded with spaces to 18 bytes and closed by a zero byte.
        img += char(0x03) + QByteArray(names[(serial + s) % 6]).leftJustified(18, ' ') + char(0);
        for (int c = 0; c < 3; ++c)
            img += Record4(quint8(0x80 | c), (23u << 16) | 200u);
    }
    const QDateTime when(QDate(2025, 1, 1).addDays(k), QTime(10, 0));
    return BuildUploadHeader(QString::number(serial), when) + img;
}

// What the floor writes for one file, made before the clock runs.
struct FloorFile {
    QString serial, fileName, sha, firmware, time, message, detail;
    QByteArray bytes;
    qint64 operatingMinutes = 0, pressurizations = 0;
    // Already worked out by FactsOfSession, so the timed loop just binds these values.
    QList<SessionFacts> sessions;
};

FloorFile FloorRows(const QString& path)
{
    FloorFile f;
    QString error;
    ReadDataMemoryFile(path, &f.bytes, &error);
    const DataMemoryContent content = LoadDataMemory(f.bytes, path);
    f.serial = SerialOfDataLog(path, f.bytes);
    f.fileName = QFileInfo(path).fileName();
    f.sha = Sha256Hex(f.bytes);
    // The event as the import writes it: its key, message and detail are part of its rows.
    const QString shown = QDir::toNativeSeparators(path);
    f.message = QStringLiteral("Imported from %1").arg(shown);
    f.detail = QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("importedFrom"), shown},
                                  {QLatin1String(kTimeFromDetail), QStringLiteral("header")}})
            .toJson(QJsonDocument::Compact));
    f.firmware = FirmwareOfStatus(content.status);
    f.time = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    f.operatingMinutes = content.status.cumulativeTime;
    f.pressurizations = content.status.cumulativePressurizations;
    const std::optional<int>& psi = content.ratedPressurePsi;
    for (const Session& session : content.walk.sessions)
        f.sessions.append(FactsOfSession(session, content, psi, QDate::currentDate()));
    return f;
}

// A null that still carries the text type, so that the column gets NULL and not an empty string.
QVariant NullText()
{
    return QVariant(QMetaType::fromType<QString>());
}

// The storage floor: each file's instrument, event, download, sessions, wearers and links in a
// plain loop of prepared statements, one transaction a file; the ids come back with RETURNING
// and the instruments' and wearers' ids are kept in the loop. Files per second.
double StorageFloor(HistoryDatabase& db, const QList<FloorFile>& files)
{
    QSqlDatabase& c = db.db();
    const QString g = db.greatest();
    QSqlQuery begin(c), commit(c), inst(c), event(c), download(c), session(c), find(c), wearer(c),
        link(c);
    for (QSqlQuery* q : {&inst, &event, &download, &session, &find, &wearer, &link})
        q->setForwardOnly(true);
    inst.prepare(QStringLiteral("INSERT INTO instruments (serial, type, firmware, radio, "
                                "first_seen, last_seen, operating_minutes, pressurizations) "
                                "VALUES (?, NULL, ?, '', ?, ?, ?, ?) ON CONFLICT (serial) DO "
                                "UPDATE SET last_seen = excluded.last_seen, "
                                "operating_minutes = %1(instruments.operating_minutes, "
                                "excluded.operating_minutes), "
                                "pressurizations = %1(instruments.pressurizations, "
                                "excluded.pressurizations) RETURNING id")
                     .arg(g));
    event.prepare(
        QStringLiteral("INSERT INTO events (event_key, instrument_id, time_utc, host, "
                       "technician, kind, action, ok, message, detail) "
                       "VALUES (?, ?, ?, 'bench', 'bench', 'download', '', 1, ?, "
                       "?) RETURNING id"));
    download.prepare(QStringLiteral(
        "INSERT INTO downloads (instrument_id, event_id, time_utc, host, technician, file_name, "
        "sha256, size, complete, firmware, operating_minutes, pressurizations, image, "
        "incomplete_reason) VALUES (?, ?, ?, 'bench', 'bench', ?, ?, ?, 1, ?, ?, ?, ?, '') "
        "RETURNING id"));
    session.prepare(QStringLiteral(
        "INSERT INTO sessions (instrument_id, start_minutes, start_iso, shown_iso, old_firmware, "
        "duration_min, name, name_key, wearer_id, alarms, stats) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT (instrument_id, start_minutes) DO NOTHING RETURNING id"));
    find.prepare(
        QStringLiteral("SELECT id FROM sessions WHERE instrument_id = ? AND start_minutes = ?"));
    wearer.prepare(QStringLiteral("INSERT INTO wearers (name_key) VALUES (?) RETURNING id"));
    link.prepare(
        QStringLiteral("INSERT INTO session_downloads (session_id, download_id) "
                       "VALUES (?, ?)"));
    const QString beginSql = db.engine() == HistoryEngine::Sqlite
                                 ? QStringLiteral("BEGIN IMMEDIATE")
                                 : QStringLiteral("BEGIN");
    QHash<QString, qint64> wearers;
    auto one = [](QSqlQuery& q) {
        if (!q.exec()) {
            out << "floor: " << q.lastError().text() << "\n";
            return qint64(-1);
        }
        const qint64 id = q.next() ? q.value(0).toLongLong() : 0;
        q.finish();
        return id;
    };
    QElapsedTimer t;
    t.start();
    for (const FloorFile& f : files) {
        begin.exec(beginSql);
        inst.bindValue(0, f.serial);
        inst.bindValue(1, f.firmware);
        inst.bindValue(2, f.time);
        inst.bindValue(3, f.time);
        inst.bindValue(4, f.operatingMinutes);
        inst.bindValue(5, f.pressurizations);
        const qint64 instrumentId = one(inst);
        event.bindValue(0, QStringLiteral("import:") + f.sha);
        event.bindValue(1, instrumentId);
        event.bindValue(2, f.time);
        event.bindValue(3, f.message);
        event.bindValue(4, f.detail);
        const qint64 eventId = one(event);
        const QVariantList dl = {instrumentId,
                                 eventId,
                                 f.time,
                                 f.fileName,
                                 f.sha,
                                 qint64(f.bytes.size()),
                                 f.firmware,
                                 f.operatingMinutes,
                                 f.pressurizations,
                                 f.bytes};
        for (int i = 0; i < dl.size(); ++i)
            download.bindValue(i, dl[i]);
        const qint64 downloadId = one(download);
        for (const SessionFacts& s : f.sessions) {
            const QString nameKey = s.name.toLower();
            qint64 wearerId = wearers.value(nameKey, 0);
            if (wearerId == 0) {
                wearer.bindValue(0, nameKey);
                wearerId = one(wearer);
                wearers.insert(nameKey, wearerId);
            }
            const QVariantList row = {instrumentId,
                                      s.startMinutes,
                                      s.startIso,
                                      s.shownIso,
                                      s.oldFirmware ? 1 : 0,
                                      s.durationMin,
                                      s.name,
                                      nameKey,
                                      wearerId,
                                      s.alarms,
                                      s.stats.isEmpty() ? NullText() : QVariant(s.stats)};
            for (int i = 0; i < row.size(); ++i)
                session.bindValue(i, row[i]);
            qint64 sessionId = one(session);
            if (sessionId == 0) {
                find.bindValue(0, instrumentId);
                find.bindValue(1, s.startMinutes);
                sessionId = one(find);
            }
            link.bindValue(0, sessionId);
            link.bindValue(1, downloadId);
            link.exec();
        }
        if (!commit.exec(QStringLiteral("COMMIT")))
            out << "floor: " << commit.lastError().text() << "\n";
    }
    return files.size() / (t.nsecsElapsed() / 1e9);
}

// Keeps both cores busy while it lives.
class Spinners {
public:
    // The threads start with the object and run until it is destroyed, so the measured block is
    // simply the object's scope.
    Spinners()
    {
        for (int i = 0; i < 2; ++i)
            threads_.emplace_back([this] {
                double x = 1.0;
                // Relaxed order is enough, as the flag guards no other data.
                while (!stop_.load(std::memory_order_relaxed))
                    x = x * 1.0000001 + 1e-9;
                // Storing the result keeps the compiler from dropping the loop as useless.
                sink_ = x;
            });
    }
    // The flag has to be set before the joins, which would otherwise wait for ever.
    ~Spinners()
    {
        stop_ = true;
        for (std::thread& t : threads_)
            t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<double> sink_{0};
    std::vector<std::thread> threads_;
};

// The bench runs on two cores, as the workshop PC it is measured for: on a bigger machine two
// spinning threads would leave the search cores of its own. The number of cores it runs on.
int KeepToTwoCores()
{
#ifdef __linux__
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return 0;
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    if (sched_setaffinity(0, sizeof two, &two) == 0)
        return CPU_COUNT(&two);
    return CPU_COUNT(&allowed);
#else
    return int(std::thread::hardware_concurrency());
#endif
}

}  // namespace

int main(int argc, char** argv)
{
    // Before any thread starts: the threads made later inherit it.
    const int cores = KeepToTwoCores();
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
        sessions += int(LoadDataMemory(bytes, path).walk.sessions.size());
    }
    const double decodeSec = t.nsecsElapsed() / 1e9;

    // The floor first, on a database of its own (SQLite) or emptied again (PostgreSQL).
    QList<FloorFile> rows;
    for (const QString& path : list)
        rows.append(FloorRows(path));
    const HistoryAddress main = ParseHistoryAddress(address);
    double floorRate = 0;
    {
        HistoryDatabase floorDb;
        QString error;
        const HistoryAddress floorAddress =
            main.engine == HistoryEngine::Sqlite
                ? ParseHistoryAddress(dir.filePath(QStringLiteral("Floor.sqlite")))
                : main;
        if (!floorDb.open(floorAddress, &error)) {
            out << error << "\n";
            return 1;
        }
        floorRate = StorageFloor(floorDb, rows);
        if (main.engine == HistoryEngine::Postgres
            && !floorDb.exec(QStringLiteral("TRUNCATE session_downloads, sessions, wearers, "
                                            "downloads, events, instruments RESTART IDENTITY"),
                             &error)) {
            out << error << "\n";
            return 1;
        }
    }
    rows.clear();

    HistoryDatabase db;
    QString error;
    if (!db.open(main, &error)) {
        out << error << "\n";
        return 1;
    }
    HistoryStore store(db);
    // As the History tool searches: the count on a connection of its own.
    SessionCounter counter(main);
    store.setSessionCounter(&counter);
    HistoryRecord stamp = NewHistoryRecord(HistoryKind::Download, QStringLiteral("bench"));
    t.restart();
    const ImportSummary sum = ImportDataLogs(store, list, stamp);
    const double importSec = t.nsecsElapsed() / 1e9;
    const double decodeRate = list.size() / decodeSec, importRate = list.size() / importSec;
    out << "on " << cores << " cores; files: " << list.size() << " of " << instruments
        << " instruments, " << sessions << " sessions decoded\n"
        << sum.text() << "\n"
        << QStringLiteral(
               "decoding alone: %1 files/s; storage floor: %2 files/s; import: %3 "
               "files/s\n")
               .arg(decodeRate, 0, 'f', 0)
               .arg(floorRate, 0, 'f', 0)
               .arg(importRate, 0, 'f', 0)
        << QStringLiteral("import: ratio %1 against the storage floor (goal >= 0.5)\n")
               .arg(importRate / floorRate, 0, 'f', 2);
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

    // As the History tool asks: the instrument's page, newest session first, without the
    // statistics it does not show.
    auto history = [&] {
        store.instrument(QStringLiteral("100042"), &error);
        store.events(QStringLiteral("100042"), &error);
        store.downloads(QStringLiteral("100042"), &error);
        SessionQuery q;
        q.serial = QStringLiteral("100042");
        q.newestFirst = true;
        q.withStats = false;
        store.sessions(q, &error);
    };
    // As the History tool searches: the first rows and the number found in all.
    int shown = 0, found = 0;
    auto search = [&] {
        SessionQuery q;
        q.name = QStringLiteral("kowalski");
        q.limit = kSessionSearchLimit;
        q.newestFirst = true;
        q.withStats = false;
        const SessionPage page = store.searchSessions(q, &error);
        shown = int(page.sessions.size());
        found = page.total;
    };
    const double oneMs = MedianMs(21, history), searchMs = MedianMs(21, search);
    double oneBusyMs = 0, searchBusyMs = 0;
    {
        Spinners busy;
        oneBusyMs = MedianMs(21, history);
        searchBusyMs = MedianMs(21, search);
    }
    // As veklink-cli history sessions --name lists them: every match.
    const double allMs = MedianMs(5, [&] {
        SessionQuery q;
        q.name = QStringLiteral("kowalski");
        store.sessions(q, &error);
    });
    out << QStringLiteral(
               "sessions stored: %1; the search (\"kowalski\") shows the first %2 of "
               "%3 found\n")
               .arg(stored)
               .arg(shown)
               .arg(found)
        << QStringLiteral("session search: %1 ms, with both cores busy: %2 ms (goal < 5 / < 20)\n")
               .arg(searchMs, 0, 'f', 2)
               .arg(searchBusyMs, 0, 'f', 2)
        << QStringLiteral(
               "one instrument's history: %1 ms, with both cores busy: %2 ms "
               "(goal < 5 / < 20)\n")
               .arg(oneMs, 0, 'f', 2)
               .arg(oneBusyMs, 0, 'f', 2)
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
