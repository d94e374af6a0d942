#include "history/historyrecorder.h"

#include "core/numbertext.h"
#include "core/paths.h"
#include "core/textroutines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>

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
    // stat follows links, so a link pointed at another file changes the identity too. Device 2049
    // and inode 77 give "2049:77"; a missing file or one that is not regular gives an empty text.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return QStringLiteral("%1:%2").arg(quint64(st.st_dev)).arg(quint64(st.st_ino));
#else
    // Here the identity tells only whether a regular file is present.
    return QFileInfo(path).isFile() ? QStringLiteral("file") : QString();
#endif
}

}  // namespace

HistoryConfig HistoryConfigFor(const QString& databaseOverride, const VekSettings& settings,
                               const Folders& folders, const QString& technicianFile)
{
    HistoryConfig c;
    c.address = HistoryAddressFor(databaseOverride, settings.historyDatabase, folders);
    c.queuePath = DefaultHistoryQueueFile(folders);
    c.serviceIntervalDays = settings.serviceIntervalDays;
    c.notice = settings.noticeFor(QStringLiteral("ServiceIntervalDays"));
    c.technicianFile = technicianFile.isEmpty() ? DefaultTechnicianFile(folders) : technicianFile;
    // Read once, here: a name saved to the file later does not reach a configuration already
    // built.
    c.technician = TechnicianName(c.technicianFile);
    return c;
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
    counter_.reset();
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
    // Goes with the store: a SQLite file put in the place of the old one is counted anew.
    counter_ = std::make_unique<SessionCounter>(config_.address);
    store_->setSessionCounter(counter_.get());
    return store_.get();
}

HistoryRecord HistoryRecorder::newRecord(HistoryKind kind) const
{
    return NewHistoryRecord(kind, technician());
}

RecordOutcome HistoryRecorder::record(const HistoryRecord& record)
{
    RecordOutcome out;
    if (!enabled())
        return out;
    noteBench(record);
    QString error;
    // The connection is kept between records; one kept from before may have died meanwhile (a
    // server restarted), so a failure on it is tried once more on a new one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Asked before store(), which may open a new connection and so hide whether this one was
        // kept.
        const bool kept = connected();
        HistoryStore* s = store(&error);
        if (!s)
            break;
        // A record already known counts as written: if the first attempt was committed but its
        // answer was lost, the second finds the key there.
        if (s->write(record, &error) != WriteResult::Failed) {
            // On the kept connection the record would wait in the write-ahead log until a later
            // checkpoint; moved into the file now, it goes wherever the file alone goes.
            if (config_.address.engine == HistoryEngine::Sqlite) {
                // The checkpoint's result does not change the outcome. PASSIVE does not wait for
                // other readers or writers.
                QString ignored;
                db_->exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"), &ignored);
            }
            out.written = true;
            return out;
        }
        // Dropped after any failure, so the next attempt or record starts on a new connection. A
        // failure on a connection opened in this very attempt is not retried.
        drop();
        if (!kept)
            break;
    }
    // Any failure ends up here, even a refusal of the record itself; sorting refusals out is left
    // to sync().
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
    out.rejectedPath = queue.rejectedPath();
    // The counts come from the files as they are on return, so they include records that other
    // programs appended meanwhile.
    const auto finish = [&] {
        out.waiting = queue.count();
        out.rejectedTotal = queue.rejectedCount();
        return out;
    };
    if (!enabled()) {
        out.message = QStringLiteral("The history is turned off (HistoryDatabase=off).");
        return finish();
    }
    QueueContent content;
    QString error;
    if (!queue.read(&content, &error)) {
        out.message = error;
        return finish();
    }
    QStringList done;
    bool reached = false;
    if (HistoryStore* s = store(&error)) {
        reached = true;
        for (const HistoryRecord& r : content.records) {
            const WriteResult w = s->write(r, &error);
            if (w != WriteResult::Failed) {
                (w == WriteResult::Written ? out.written : out.known) += 1;
                done.append(r.key);
                continue;
            }
            // Must follow the failed write directly, because it reads the database's last error,
            // which another statement could replace.
            const WriteFailure failure = ClassifyWriteFailure(*db_);
            if (failure == WriteFailure::NotReached) {
                // The records not yet tried are in neither list and stay queued; those delivered
                // before the break are still settled below.
                reached = false;
                out.message = error;
                drop();
                break;
            }
            // A refused record is set aside, while one the server refused for now stays queued and
            // the loop goes on. With five queued, three written, one refused and one refused by
            // the server, settle takes out four and one waits. Only the first such message is
            // kept.
            if (failure == WriteFailure::RecordRefused)
                out.refused.append({r.key, error});
            else if (out.message.isEmpty())
                out.message = QStringLiteral(
                                  "The history database refused a record; it stays in the "
                                  "queue: %1")
                                  .arg(error);
        }
    } else {
        out.message = error;
    }
    // A sync killed before the queue is settled writes these records again next time: their
    // keys make that harmless. Lines that are no record are set aside even while the database
    // is away.
    int moved = 0;
    // On failure the refused records are still in the queue, so the list is cleared rather than
    // reported as set aside. An earlier message is kept, with this error on a line below it.
    if (!queue.settle(done, out.refused, &moved, &error)) {
        reached = false;
        out.refused.clear();
        out.message = out.message.isEmpty() ? error : out.message + u'\n' + error;
    }
    out.setAside = moved;
    out.ok = reached;
    return finish();
}

QString SyncOutcome::summary() const
{
    QString text = QStringLiteral("Synced %1, %2 already known, %3 waiting")
                       .arg(CountText(written, QStringLiteral("record"), QStringLiteral("records")),
                            FigureText(known), FigureText(waiting));
    if (setAside > 0)
        text += QStringLiteral(", %1 set aside in %2")
                    .arg(FigureText(setAside), QDir::toNativeSeparators(rejectedPath));
    return text;
}

WriteFailure ClassifyWriteFailure(HistoryDatabase& db)
{
    // Copied first, because the test query below replaces the last error.
    const QSqlError e = db.lastError();
    if (!db.isOpen())
        return WriteFailure::NotReached;
    // A connection that no longer answers the simplest question is gone, whatever it said.
    QString ignored;
    if (!db.exec(QStringLiteral("SELECT 1"), &ignored))
        return WriteFailure::NotReached;
    const QString code = e.nativeErrorCode();
    if (db.engine() == HistoryEngine::Postgres) {
        // SQLSTATE: 08 connection exception, 57P operator intervention (a shutdown).
        if (e.type() == QSqlError::ConnectionError || code.startsWith(QLatin1String("08"))
            || code.startsWith(QLatin1String("57P")))
            return WriteFailure::NotReached;
        // Class 22 is a data exception: a value in the record does not fit, and a later try would
        // fail alike.
        if (code.startsWith(QLatin1String("22")))
            return WriteFailure::RecordRefused;
        // Class 23 is a constraint violation, so 23502 (a missing value) refuses the record.
        // 23505, a duplicate key, depends on rows already there and leaves it queued.
        if (code.startsWith(QLatin1String("23")) && code != QLatin1String("23505"))
            return WriteFailure::RecordRefused;
        // Other errors, such as 53100 for a full disk, do not speak against the record, so it is
        // kept for a later sync.
        return WriteFailure::ServerRefused;
    }
    // SQLite's result codes, extended: the low byte is the primary code.
    constexpr int kTooBig = 18, kConstraint = 19, kMismatch = 20;
    // 19 + 7 * 256 = 1811, a constraint failure raised by a trigger; it is told apart from the
    // other constraints below.
    constexpr int kConstraintTrigger = kConstraint | (7 << 8);
    bool number = false;
    const int n = code.toInt(&number);
    // Without a numeric code there is no ground to reject the record, so it stays queued.
    if (!number)
        return WriteFailure::ServerRefused;
    // 1299, a NOT NULL failure, gives 1299 & 255 = 19 and refuses the record; 1811 also gives 19
    // but is exempt, and 13, a full disk, falls through to ServerRefused.
    const int primary = n & 0xff;
    if (primary == kTooBig || primary == kMismatch
        || (primary == kConstraint && n != kConstraintTrigger))
        return WriteFailure::RecordRefused;
    return WriteFailure::ServerRefused;
}

}  // namespace vek
