// The queue file: records that wait for the database, and the rejected file beside it.
#include "history/historyrecord.h"

#include "core/datetimeformat.h"
#include "core/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QLockFile>
#include <QSet>
#include <QUtf8StringView>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vek {

namespace {

QString Native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// One line of the queue: the record it holds, or why it holds none.
struct QueueLine {
    QByteArray text;
    QJsonObject object;
    std::optional<HistoryRecord> record;
    QString problem;
};

QList<QueueLine> SplitQueue(const QByteArray& bytes)
{
    QList<QueueLine> lines;
    for (const QByteArray& text : bytes.split('\n')) {
        if (text.trimmed().isEmpty())
            continue;
        QueueLine line;
        line.text = text;
        QJsonParseError parse{};
        const QJsonDocument doc = QJsonDocument::fromJson(text, &parse);
        if (parse.error != QJsonParseError::NoError) {
            line.problem = QStringLiteral("The line is no record: %1 at character %2.")
                               .arg(parse.errorString())
                               .arg(parse.offset);
        } else if (!doc.isObject() || !(line.record = HistoryRecord::fromJson(doc.object()))) {
            line.problem = QStringLiteral(
                "The line is no record: it lacks a key, a kind, a valid time or, for a "
                "download, a whole file.");
        } else {
            line.object = doc.object();
        }
        lines.append(line);
    }
    return lines;
}

// A missing file is an empty one.
bool ReadQueueFile(const QString& path, QByteArray* bytes, QString* error)
{
    bytes->clear();
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    return ReadRegularFile(path, kHistoryQueueMaxBytes, bytes, error);
}

// The lock beside the queue, waited for a bounded time: a program that hangs while holding it,
// or something that is no lock file at its place, must not hold every other program.
class QueueLock {
public:
    explicit QueueLock(const QString& queuePath)
        : path_(queuePath + QStringLiteral(".lock")), lock_(path_)
    {
    }
    bool acquire(QString* error)
    {
        QDir().mkpath(QFileInfo(path_).absolutePath());
        if (lock_.tryLock(kHistoryQueueLockWaitMs))
            return true;
        qint64 pid = 0;
        QString host, program;
        if (QFileInfo(path_).isDir()) {
            *error = QStringLiteral(
                         "The history queue's lock %1 is a folder, not a file; "
                         "remove it.")
                         .arg(Native(path_));
        } else if (lock_.error() == QLockFile::LockFailedError
                   && lock_.getLockInfo(&pid, &host, &program)) {
            *error = QStringLiteral(
                         "The history queue is in use by %1 (process %2 on %3; lock "
                         "file %4). Try again when it has ended.")
                         .arg(program.isEmpty() ? QStringLiteral("another program") : program)
                         .arg(pid)
                         .arg(host, Native(path_));
        } else if (lock_.error() == QLockFile::PermissionError) {
            *error = QStringLiteral(
                         "The history queue's lock %1 cannot be made: permission "
                         "denied.")
                         .arg(Native(path_));
        } else {
            *error =
                QStringLiteral("The history queue's lock %1 cannot be taken.").arg(Native(path_));
        }
        return false;
    }

private:
    QString path_;
    QLockFile lock_;
};

// Appends bytes (whole lines) to a regular file, on a new line when the file ends in a cut one,
// and syncs them to the disk. On failure the file is cut back to what it held before.
bool AppendLines(const QString& path, const QByteArray& lines, QString* error)
{
    const auto fail = [&](const QString& reason) {
        *error = QStringLiteral("%1 cannot be written: %2").arg(Native(path), reason);
        return false;
    };
    QDir().mkpath(QFileInfo(path).absolutePath());
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    const bool existed = QFileInfo::exists(path);
    // Without blocking: a FIFO at the path is refused below instead of waiting for a reader.
    const int fd = ::open(name.constData(),
                          O_RDWR | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(st.st_mode))
        return fail(QStringLiteral("it is not a regular file"));
    // The file holds wearers' names; one left by an older program is made private too.
    if ((st.st_mode & 077) != 0)
        ::fchmod(fd, 0600);
    QByteArray out;
    if (st.st_size > 0) {
        char last = '\n';
        if (::pread(fd, &last, 1, st.st_size - 1) != 1)
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
        // A full disk or a killed program left a cut line: the new one must not join it.
        if (last != '\n')
            out += '\n';
    }
    out += lines;
    const auto undo = [&](int err) {
        if (::ftruncate(fd, st.st_size) != 0) {
            // Nothing more can be done; the reader sets a cut line aside.
        }
        return fail(QString::fromLocal8Bit(std::strerror(err)));
    };
    qint64 done = 0;
    while (done < out.size()) {
        const ssize_t n = ::write(fd, out.constData() + done, size_t(out.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return undo(n < 0 ? errno : ENOSPC);
        done += n;
    }
    if (::fsync(fd) != 0)
        return undo(errno);
    if (!existed) {
        // The new file's name is on the disk too, not only its bytes.
        const int dir = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    return true;
#else
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return fail(QStringLiteral("it is not a regular file"));
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return fail(f.errorString());
    const qint64 size = f.size();
    QByteArray out;
    if (size > 0 && f.seek(size - 1) && f.read(1) != "\n")
        out += '\n';
    out += lines;
    if (!f.seek(size) || f.write(out) != out.size() || !f.flush()) {
        const QString reason = f.errorString();
        f.resize(size);
        return fail(reason);
    }
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
#endif
}

// One entry of the rejected file: when, why, and the record as it was queued (or the line).
QByteArray RejectedEntry(const QString& nowUtc, const QString& reason, const QueueLine& line)
{
    QJsonObject o;
    o.insert(QStringLiteral("rejectedUtc"), nowUtc);
    o.insert(QStringLiteral("reason"), reason);
    if (line.record) {
        o.insert(QStringLiteral("record"), line.object);
    } else if (QUtf8StringView(line.text).isValidUtf8()) {
        o.insert(QStringLiteral("line"), QString::fromUtf8(line.text));
    } else {
        o.insert(QStringLiteral("lineBase64"), QString::fromLatin1(line.text.toBase64()));
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

// What the rejected file holds already: its records' keys and its lines. A rewrite of the queue
// that failed after the move leaves them in both files; the next sync adds them only once.
void RejectedAlready(const QString& path, QSet<QString>* keys, QSet<QString>* lines)
{
    QByteArray bytes;
    QString ignored;
    if (!ReadQueueFile(path, &bytes, &ignored))
        return;
    for (const QByteArray& text : bytes.split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(text).object();
        const QString key =
            o.value(QStringLiteral("record")).toObject().value(QStringLiteral("key")).toString();
        if (!key.isEmpty())
            keys->insert(key);
        const QString line = o.value(QStringLiteral("line")).toString();
        if (!line.isEmpty())
            lines->insert(line);
        const QString raw = o.value(QStringLiteral("lineBase64")).toString();
        if (!raw.isEmpty())
            lines->insert(raw);
    }
}

}  // namespace

QueueContent ParseHistoryQueue(const QByteArray& bytes)
{
    QueueContent content;
    for (const QueueLine& line : SplitQueue(bytes)) {
        if (line.record)
            content.records.append(*line.record);
        else
            ++content.unreadable;
    }
    return content;
}

HistoryQueue::HistoryQueue(const QString& path) : path_(path)
{
}

QString HistoryQueue::rejectedPath() const
{
    const QFileInfo info(path_);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".rejected.jsonl"));
}

bool HistoryQueue::append(const HistoryRecord& record, QString* error)
{
    QueueLock lock(path_);
    if (!lock.acquire(error))
        return false;
    const QByteArray line = QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact) + '\n';
    QString reason;
    if (!AppendLines(path_, line, &reason)) {
        *error = QStringLiteral("The history queue ") + reason;
        return false;
    }
    return true;
}

bool HistoryQueue::read(QueueContent* content, QString* error) const
{
    QByteArray bytes;
    if (!ReadQueueFile(path_, &bytes, error)) {
        *content = {};
        return false;
    }
    *content = ParseHistoryQueue(bytes);
    return true;
}

QList<HistoryRecord> HistoryQueue::load() const
{
    QueueContent content;
    QString error;
    read(&content, &error);
    return content.records;
}

int HistoryQueue::count() const
{
    return int(load().size());
}

int HistoryQueue::rejectedCount() const
{
    QByteArray bytes;
    QString error;
    if (!ReadQueueFile(rejectedPath(), &bytes, &error))
        return 0;
    int n = 0;
    for (const QByteArray& line : bytes.split('\n'))
        n += line.trimmed().isEmpty() ? 0 : 1;
    return n;
}

bool HistoryQueue::settle(const QStringList& delivered, const QList<SetAsideRecord>& setAside,
                          int* moved, QString* error)
{
    *moved = 0;
    QueueLock lock(path_);
    if (!lock.acquire(error))
        return false;
    // Read again under the lock: records appended since the sync began stay.
    QByteArray bytes;
    if (!ReadQueueFile(path_, &bytes, error))
        return false;
    const QSet<QString> gone(delivered.begin(), delivered.end());
    QHash<QString, QString> aside;
    for (const SetAsideRecord& r : setAside)
        aside.insert(r.key, r.reason);
    QSet<QString> rejectedKeys, rejectedLines;
    RejectedAlready(rejectedPath(), &rejectedKeys, &rejectedLines);
    const QString now = IsoUtc(QDateTime::currentDateTimeUtc());
    QByteArray kept, rejected;
    bool changed = false;
    for (const QueueLine& line : SplitQueue(bytes)) {
        if (line.record && gone.contains(line.record->key)) {
            changed = true;
            continue;
        }
        const bool setAsideNow = line.record && aside.contains(line.record->key);
        if (line.record && !setAsideNow) {
            kept += line.text + '\n';
            continue;
        }
        changed = true;
        const bool known =
            line.record ? rejectedKeys.contains(line.record->key)
                        : rejectedLines.contains(QString::fromUtf8(line.text))
                              || rejectedLines.contains(QString::fromLatin1(line.text.toBase64()));
        if (known)
            continue;
        rejected +=
            RejectedEntry(now, line.record ? aside.value(line.record->key) : line.problem, line);
        ++*moved;
    }
    if (!changed)
        return true;
    // First the rejected file, synced: only then may the queue lose what moved.
    QString reason;
    if (!rejected.isEmpty() && !AppendLines(rejectedPath(), rejected, &reason)) {
        *moved = 0;
        *error = QStringLiteral("The history queue's rejected file ") + reason;
        return false;
    }
    if (kept.isEmpty()) {
        QFile file(path_);
        if (!file.remove()) {
            *error = QStringLiteral("The history queue %1 cannot be emptied: %2")
                         .arg(Native(path_), file.errorString());
            return false;
        }
        return true;
    }
    // The writer keeps the old file's permissions: make them private first.
    QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!WriteFileAtomically(path_, kept, &reason)) {
        *error = QStringLiteral(
                     "The history queue %1 cannot be rewritten; it is kept as it was: "
                     "%2")
                     .arg(Native(path_), reason);
        return false;
    }
    return true;
}

}  // namespace vek
