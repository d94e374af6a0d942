#include "history/historyrecorder.h"

#include "core/paths.h"
#include "core/settings.h"
#include "core/textroutines.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace vek {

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
    const std::optional<int> n = TextToInt(days);
    c.serviceIntervalDays = n && *n > 0 ? *n : kDefaultServiceIntervalDays;
    if (!days.trimmed().isEmpty() && !(n && *n > 0))
        c.notice = QStringLiteral(
                       "ServiceIntervalDays=%1 is not a number of days; %2 days are "
                       "used.")
                       .arg(VisibleText(days.trimmed()))
                       .arg(kDefaultServiceIntervalDays);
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
    if (store_ && db_->isOpen())
        return store_.get();
    drop();
    auto db = std::make_unique<HistoryDatabase>();
    if (!db->open(config_.address, error))
        return nullptr;
    db_ = std::move(db);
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
    if (HistoryStore* s = store(&error)) {
        const WriteResult w = s->write(record, &error);
        // A connection for each record: between the flows' few actions the database may go
        // away, be replaced or come back.
        drop();
        if (w != WriteResult::Failed) {
            out.written = true;
            return out;
        }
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
