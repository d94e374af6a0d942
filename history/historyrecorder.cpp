#include "history/historyrecorder.h"

#include "core/paths.h"
#include "core/settings.h"
#include "core/textroutines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace vek {

namespace {

// The SQLite file at path as the system knows it: a kept connection to a file that was moved
// away or replaced would write the records where nobody looks for them.
QString FileIdentity(const QString& path)
{
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return QStringLiteral("%1:%2").arg(quint64(st.st_dev)).arg(quint64(st.st_ino));
#else
    return QFileInfo(path).isFile() ? QStringLiteral("file") : QString();
#endif
}

}  // namespace

QString DefaultTechnicianFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("technician.conf"));
}

HistoryConfig HistoryConfigFor(const QString& databaseOverride, const QString& iniPath,
                               const Folders& folders, const QString& technicianFile)
{
    HistoryConfig c;
    c.address = HistoryAddressFor(databaseOverride, iniPath, folders);
    c.queuePath = DefaultHistoryQueueFile(folders);
    const QString days = ReadIniValue(iniPath, QStringLiteral("Settings"),
                                      QStringLiteral("ServiceIntervalDays"), QString());
    const int n = TextToInt(days).value_or(kDefaultServiceIntervalDays);
    c.serviceIntervalDays = n > 0 ? n : kDefaultServiceIntervalDays;
    c.technicianFile = technicianFile;
    c.technician = TechnicianName(technicianFile);
    return c;
}

QString TechnicianName(const QString& file)
{
    QByteArray bytes;
    QString error;
    if (!ReadRegularFile(file, 4096, &bytes, &error))
        return QString();
    return QString::fromUtf8(bytes).section(u'\n', 0, 0).trimmed();
}

bool SaveTechnicianName(const QString& file, const QString& name, QString* error)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    return WriteFileAtomically(file, name.trimmed().toUtf8() + '\n', error);
}

HistoryRecorder::HistoryRecorder(HistoryConfig config) : config_(std::move(config))
{
}

HistoryRecorder::~HistoryRecorder() = default;

QString HistoryRecorder::technician() const
{
    return config_.technician.trimmed().isEmpty() ? LoginName() : config_.technician.trimmed();
}

void HistoryRecorder::drop()
{
    store_.reset();
    db_.reset();
}

HistoryStore* HistoryRecorder::store(QString* error)
{
    const bool sqlite = config_.address.engine == HistoryEngine::Sqlite;
    if (store_ && db_->isOpen() && (!sqlite || FileIdentity(config_.address.path) == fileIdentity_))
        return store_.get();
    drop();
    auto db = std::make_unique<HistoryDatabase>();
    if (!db->open(config_.address, error))
        return nullptr;
    db_ = std::move(db);
    fileIdentity_ = sqlite ? FileIdentity(config_.address.path) : QString();
    store_ = std::make_unique<HistoryStore>(*db_, config_.serviceIntervalDays);
    return store_.get();
}

HistoryRecord HistoryRecorder::newRecord(const QString& kind) const
{
    return NewHistoryRecord(kind, technician());
}

RecordOutcome HistoryRecorder::record(const HistoryRecord& record)
{
    RecordOutcome out;
    if (!enabled())
        return out;
    QString error;
    // The connection is kept between records; one kept from before may have died meanwhile (a
    // server restarted), so a failure on it is tried once more on a new one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool kept = connected();
        HistoryStore* s = store(&error);
        if (!s)
            break;
        if (s->write(record, &error) != WriteResult::Failed) {
            // On the kept connection the record would wait in the write-ahead log until a later
            // checkpoint; moved into the file now, it goes wherever the file alone goes.
            if (config_.address.engine == HistoryEngine::Sqlite) {
                QString ignored;
                db_->exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"), &ignored);
            }
            out.written = true;
            return out;
        }
        drop();
        if (!kept)
            break;
    }
    QString queueError;
    HistoryQueue queue(config_.queuePath);
    if (queue.append(record, &queueError)) {
        out.queued = true;
        out.message = QStringLiteral(
                          "The history database cannot be written (%1); the record "
                          "waits in the queue until \"Sync now\".")
                          .arg(error);
    } else {
        out.message = QStringLiteral(
                          "The history database cannot be written (%1), nor the "
                          "queue: %2")
                          .arg(error, queueError);
    }
    return out;
}

int HistoryRecorder::waiting() const
{
    return HistoryQueue(config_.queuePath).count();
}

SyncOutcome HistoryRecorder::sync()
{
    SyncOutcome out;
    HistoryQueue queue(config_.queuePath);
    const QList<HistoryRecord> records = queue.load();
    if (!enabled()) {
        out.waiting = queue.count();
        out.message = QStringLiteral("The history is turned off (HistoryDatabase=off).");
        return out;
    }
    QString error;
    HistoryStore* s = store(&error);
    if (!s) {
        out.waiting = queue.count();
        out.message = error;
        return out;
    }
    out.ok = true;
    QStringList done;
    for (const HistoryRecord& r : records) {
        const WriteResult w = s->write(r, &error);
        if (w == WriteResult::Failed) {
            out.ok = false;
            out.message = error;
            drop();
            break;
        }
        (w == WriteResult::Written ? out.written : out.known) += 1;
        done.append(r.key);
    }
    // A sync killed before this line writes these records again next time: their keys make
    // that harmless.
    if (!queue.remove(done, &error)) {
        out.ok = false;
        out.message = error;
    }
    out.waiting = queue.count();
    return out;
}

}  // namespace vek
