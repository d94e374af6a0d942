#include "history/historyrecord.h"

#include "core/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QJsonDocument>
#include <QLockFile>
#include <QSet>
#include <QUuid>

namespace vek {

namespace {

QString IsoUtc(const QDateTime& t)
{
    return t.toUTC().toString(Qt::ISODateWithMs);
}

// Records that cannot be parsed stay in the file as they were.
QList<QByteArray> ReadLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            lines.append(line);
    return lines;
}

}  // namespace

QJsonObject HistoryRecord::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("key"), key);
    o.insert(QStringLiteral("kind"), kind);
    o.insert(QStringLiteral("action"), action);
    o.insert(QStringLiteral("timeUtc"), IsoUtc(timeUtc));
    o.insert(QStringLiteral("host"), host);
    o.insert(QStringLiteral("technician"), technician);
    QJsonObject inst;
    inst.insert(QStringLiteral("serial"), instrument.serial);
    if (instrument.type)
        inst.insert(QStringLiteral("type"), *instrument.type);
    inst.insert(QStringLiteral("firmware"), instrument.firmware);
    inst.insert(QStringLiteral("radio"), instrument.radio);
    o.insert(QStringLiteral("instrument"), inst);
    o.insert(QStringLiteral("ok"), ok);
    o.insert(QStringLiteral("message"), message);
    o.insert(QStringLiteral("detail"), detail);
    if (kind == QLatin1String("download")) {
        o.insert(QStringLiteral("fileName"), fileName);
        o.insert(QStringLiteral("bytes"), QString::fromLatin1(bytes.toBase64()));
        o.insert(QStringLiteral("complete"), complete);
    }
    return o;
}

std::optional<HistoryRecord> HistoryRecord::fromJson(const QJsonObject& o)
{
    HistoryRecord r;
    r.key = o.value(QStringLiteral("key")).toString();
    r.kind = o.value(QStringLiteral("kind")).toString();
    r.timeUtc = QDateTime::fromString(o.value(QStringLiteral("timeUtc")).toString(), Qt::ISODate);
    if (r.key.isEmpty() || r.kind.isEmpty() || !r.timeUtc.isValid())
        return std::nullopt;
    r.action = o.value(QStringLiteral("action")).toString();
    r.host = o.value(QStringLiteral("host")).toString();
    r.technician = o.value(QStringLiteral("technician")).toString();
    const QJsonObject inst = o.value(QStringLiteral("instrument")).toObject();
    r.instrument.serial = inst.value(QStringLiteral("serial")).toString();
    if (inst.contains(QStringLiteral("type")))
        r.instrument.type = inst.value(QStringLiteral("type")).toInt();
    r.instrument.firmware = inst.value(QStringLiteral("firmware")).toString();
    r.instrument.radio = inst.value(QStringLiteral("radio")).toString();
    r.ok = o.value(QStringLiteral("ok")).toBool();
    r.message = o.value(QStringLiteral("message")).toString();
    r.detail = o.value(QStringLiteral("detail")).toObject();
    r.fileName = o.value(QStringLiteral("fileName")).toString();
    r.bytes = QByteArray::fromBase64(o.value(QStringLiteral("bytes")).toString().toLatin1());
    r.complete = o.value(QStringLiteral("complete")).toBool(true);
    return r;
}

QString HistoryHostName()
{
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? QStringLiteral("unknown") : host;
}

QString LoginName()
{
    for (const char* var : {"USER", "USERNAME", "LOGNAME"}) {
        const QString v = qEnvironmentVariable(var).trimmed();
        if (!v.isEmpty())
            return v;
    }
    // Services and containers often run without a login variable; the home folder names the user.
    const QString home = QDir::home().dirName();
    return home.isEmpty() ? QStringLiteral("unknown") : home;
}

HistoryRecord NewHistoryRecord(const QString& kind, const QString& technician)
{
    HistoryRecord r;
    r.key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    r.kind = kind;
    r.timeUtc = QDateTime::currentDateTimeUtc();
    r.host = HistoryHostName();
    r.technician = technician.trimmed().isEmpty() ? LoginName() : technician.trimmed();
    return r;
}

QString DefaultHistoryQueueFile(const Folders& folders)
{
    return folders.root + QStringLiteral("/HistoryQueue.jsonl");
}

HistoryQueue::HistoryQueue(const QString& path) : path_(path)
{
}

bool HistoryQueue::append(const HistoryRecord& record, QString* error)
{
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QLockFile lock(path_ + QStringLiteral(".lock"));
    lock.lock();
    QFile f(path_);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) {
        *error = QStringLiteral("The history queue %1 cannot be written: %2")
                     .arg(QDir::toNativeSeparators(path_), f.errorString());
        return false;
    }
    const QByteArray line = QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact) + '\n';
    if (f.write(line) != line.size() || !f.flush()) {
        *error = QStringLiteral("The history queue %1 cannot be written: %2")
                     .arg(QDir::toNativeSeparators(path_), f.errorString());
        return false;
    }
    return true;
}

QList<HistoryRecord> HistoryQueue::load() const
{
    QList<HistoryRecord> records;
    for (const QByteArray& line : ReadLines(path_)) {
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (const auto r = HistoryRecord::fromJson(doc.object()))
            records.append(*r);
    }
    return records;
}

int HistoryQueue::count() const
{
    return int(ReadLines(path_).size());
}

bool HistoryQueue::remove(const QStringList& keys, QString* error)
{
    if (keys.isEmpty())
        return true;
    const QSet<QString> gone(keys.begin(), keys.end());
    QLockFile lock(path_ + QStringLiteral(".lock"));
    lock.lock();
    QByteArray kept;
    for (const QByteArray& line : ReadLines(path_)) {
        const QString key =
            QJsonDocument::fromJson(line).object().value(QStringLiteral("key")).toString();
        if (!gone.contains(key))
            kept += line + '\n';
    }
    if (kept.isEmpty()) {
        if (QFile::exists(path_) && !QFile::remove(path_)) {
            *error = QStringLiteral("The history queue %1 cannot be emptied.")
                         .arg(QDir::toNativeSeparators(path_));
            return false;
        }
        return true;
    }
    return WriteFileAtomically(path_, kept, error);
}

}  // namespace vek
