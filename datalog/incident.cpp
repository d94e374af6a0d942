/*
 * Turns decoded data memory sessions into wearers on one shared clock, compares their running
 * times and writes the result as JSON. WearersOfDataLogs reads each file, has IncidentWearerOf
 * build a wearer for each usable session, then keeps those that meet a session of another file.
 * Figures are held as minutes from the session start; timeAt turns them into clock times, so a
 * wearer without a start keeps its figures but has no times. SortWearers is a separate step:
 * WearersOfDataLogs returns its list in file and session order.
 */
#include "datalog/incident.h"

#include "core/textroutines.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonValue>
#include <algorithm>

namespace vek {

namespace {

QString Cleaned(const QString& text)
{
    return WithoutControlCharacters(text).trimmed();
}

// Tests both layers: the optional may be empty, or it may hold an invalid QDateTime, as the alarms
// of a wearer without a start do. Both end as null.
QJsonValue IsoOrNull(const std::optional<QDateTime>& t)
{
    return t && t->isValid() ? QJsonValue(IsoTimeText(*t)) : QJsonValue(QJsonValue::Null);
}

QJsonValue TextOrNull(const QString& text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// Needs both the minute and the start. Without the start test, timeAt would return an invalid
// QDateTime inside a filled optional, and callers would take it for a known time.
std::optional<QDateTime> TimeOf(const IncidentWearer& w, const std::optional<qint64>& minute)
{
    if (!minute || !w.start)
        return std::nullopt;
    return w.timeAt(*minute);
}

}  // namespace

QDateTime IncidentWearer::timeAt(qint64 minute) const
{
    return start ? start->addSecs(minute * 60) : QDateTime();
}

QString IncidentWearer::label() const
{
    if (!name.isEmpty())
        return name;
    return serial.isEmpty() ? source : serial;
}

QList<IncidentAlarm> IncidentWearer::alarms() const
{
    // Without a start the alarms are still listed, each with an invalid time, so the fact that
    // they occurred is not lost.
    QList<IncidentAlarm> out;
    // The runs come ordered by first minute already, which is time order on one session.
    for (const AlarmRun& run : AlarmRuns(session))
        out.append({SessionAlarmTitle(run.alarm), timeAt(run.firstMinute)});
    return out;
}

std::optional<QDateTime> IncidentWearer::firstTime(SessionAlarm alarm) const
{
    return TimeOf(*this, stats.alarm(alarm).firstMinute);
}

std::optional<QDateTime> IncidentWearer::airDrawStart() const
{
    return TimeOf(*this, stats.airDrawStartMinute);
}

std::optional<QDateTime> IncidentWearer::lowAir() const
{
    return TimeOf(*this, stats.lowAirMinute);
}

std::optional<IncidentWearer> IncidentWearerOf(const DataMemoryContent& content, int session,
                                               const QDate& today, const QString& source,
                                               const QString& fileName)
{
    // The index counts from 0, while the source text "FILE:N" counts from 1. It is checked here
    // because at() asserts on a bad index.
    if (session < 0 || session >= content.walk.sessions.size())
        return std::nullopt;
    IncidentWearer w;
    w.session = content.walk.sessions.at(session);
    // These first figures use only the rated pressure. SetLowAirPercent computes them again from
    // the session and ratedPsi, which is why both are kept in the wearer.
    const std::optional<SessionStats> stats =
        ComputeSessionStats(w.session, content.ratedPressurePsi);
    if (!stats)
        return std::nullopt;
    w.stats = *stats;
    w.serial = content.header.present ? Cleaned(content.header.serial) : QString();
    w.name = Cleaned(w.session.name);
    w.source = source;
    w.fileName = QFileInfo(fileName).fileName();
    w.sha256 = QString::fromLatin1(
        QCryptographicHash::hash(content.walk.file, QCryptographicHash::Sha256).toHex());
    w.notices = content.notices;
    w.start = ShownStart(w.session, content.oldFirmware, today);
    w.ratedPsi = content.ratedPressurePsi;
    return w;
}

void SetLowAirPercent(QList<IncidentWearer>& wearers, int lowAirPercent)
{
    // Replaces the whole stats object, not just the low-air minute. A wearer whose figures cannot
    // be computed keeps its earlier ones.
    for (IncidentWearer& w : wearers)
        if (const std::optional<SessionStats> stats =
                ComputeSessionStats(w.session, StatsOptionsFor(w.ratedPsi, lowAirPercent)))
            w.stats = *stats;
}

void SortWearers(QList<IncidentWearer>& wearers)
{
    std::stable_sort(wearers.begin(), wearers.end(),
                     [](const IncidentWearer& a, const IncidentWearer& b) {
                         // The start's presence is compared first, so that the dereferences below
                         // see either two starts or none. Equal starts and two missing starts both
                         // fall through to the label, which keeps the ordering consistent as
                         // std::stable_sort requires.
                         if (bool(a.start) != bool(b.start))
                             return bool(a.start);
                         if (a.start && *a.start != *b.start)
                             return *a.start < *b.start;
                         return a.label() < b.label();
                     });
}

bool WearerOverlaps(const IncidentWearer& wearer, const QDateTime& from, const QDateTime& until)
{
    // Both comparisons are strict, so sessions that merely touch do not overlap: 14:00 to 14:20
    // against 14:20 to 14:40 fails because the end, 14:20, is not after 14:20. The start is tested
    // first, since end() is invalid without it.
    return wearer.start && *wearer.start < until && wearer.end() > from;
}

QStringList LoneWearers(const QList<IncidentWearer>& wearers)
{
    QStringList lone;
    for (qsizetype i = 0; i < wearers.size(); ++i) {
        const IncidentWearer& w = wearers.at(i);
        bool meets = false;
        // Each wearer is compared with all the others until one meets it. The index test keeps it
        // from meeting itself, and the start test must precede the dereference. A wearer without a
        // start meets nobody and so counts as lone when there are others.
        for (qsizetype j = 0; j < wearers.size() && !meets; ++j)
            meets = j != i && wearers.at(j).start
                    && WearerOverlaps(w, *wearers.at(j).start, wearers.at(j).end());
        if (!meets && wearers.size() > 1)
            lone << w.label();
    }
    return lone;
}

QList<IncidentWearer> WearersOfDataLogs(const QStringList& paths, const QDate& today,
                                        QStringList* problems)
{
    // One list per file that could be decoded, so that sessions can later be told apart by file. A
    // failed file adds its reason to problems and gets no list.
    QList<QList<IncidentWearer>> perFile;
    for (const QString& path : paths) {
        QByteArray bytes;
        QString error;
        if (!ReadDataMemoryFile(path, &bytes, &error)) {
            problems->append(error);
            continue;
        }
        const DataMemoryContent content = LoadDataMemory(bytes, path);
        if (!content.statusOk) {
            problems->append(content.error);
            continue;
        }
        QList<IncidentWearer> wearers;
        // The source carries i + 1, the same numbering ParseSessionReference accepts. Sessions for
        // which no wearer can be made are skipped, but the numbers of the later ones do not shift.
        for (int i = 0; i < content.walk.sessions.size(); ++i)
            if (std::optional<IncidentWearer> w = IncidentWearerOf(
                    content, i, today,
                    QStringLiteral("%1:%2").arg(QDir::toNativeSeparators(path)).arg(i + 1), path))
                wearers.append(std::move(*w));
        perFile.append(wearers);
    }
    QList<IncidentWearer> all, together;
    // Only sessions of different files are compared (g != f); two sessions of the same file do not
    // count as meeting. For example, if A runs 14:00 to 14:30 in one file and B 14:10 to 14:40 in
    // another, both are kept, and a 09:00 to 09:20 session of either file is dropped. The break
    // leaves the inner loop and the meets test ends the outer one.
    for (qsizetype f = 0; f < perFile.size(); ++f)
        for (const IncidentWearer& w : perFile.at(f)) {
            all.append(w);
            bool meets = false;
            for (qsizetype g = 0; g < perFile.size() && !meets; ++g)
                for (const IncidentWearer& other : perFile.at(g))
                    if (g != f && other.start && WearerOverlaps(w, *other.start, other.end())) {
                        meets = true;
                        break;
                    }
            if (meets)
                together.append(w);
        }
    // With a single file nothing can meet, so all its sessions are returned.
    return together.isEmpty() ? all : together;
}

QJsonObject IncidentJson(const Incident& incident)
{
    const IncidentDetails& d = incident.details;
    QJsonObject o;
    o[QStringLiteral("number")] = TextOrNull(d.number);
    o[QStringLiteral("title")] = TextOrNull(d.title);
    o[QStringLiteral("place")] = TextOrNull(d.place);
    o[QStringLiteral("officer")] = TextOrNull(d.officer);
    o[QStringLiteral("notes")] = TextOrNull(d.notes);
    // The name "wearers" is used for the array here; the per-wearer objects take their figures
    // from stats and their times from the wearer's own methods, with null for a missing time.
    QJsonArray wearers;
    for (const IncidentWearer& w : incident.wearers) {
        QJsonObject j;
        j[QStringLiteral("serial")] = TextOrNull(w.serial);
        j[QStringLiteral("set")] = TextOrNull(w.set);
        j[QStringLiteral("name")] = TextOrNull(w.name);
        j[QStringLiteral("startIso")] = IsoOrNull(w.start);
        j[QStringLiteral("airDrawStartIso")] = IsoOrNull(w.airDrawStart());
        j[QStringLiteral("durationMin")] = w.stats.durationMin;
        j[QStringLiteral("airUsedPsi")] = w.stats.airUsedPsi;
        j[QStringLiteral("lowAirIso")] = IsoOrNull(w.lowAir());
        j[QStringLiteral("evacuationIso")] = IsoOrNull(w.firstTime(SessionAlarm::Evacuation));
        j[QStringLiteral("evacuationConfirmedIso")] =
            IsoOrNull(w.firstTime(SessionAlarm::EvacuationConfirmed));
        QJsonArray alarms;
        for (const IncidentAlarm& a : w.alarms())
            alarms.append(QJsonObject{{QStringLiteral("name"), a.name},
                                      {QStringLiteral("iso"), IsoOrNull(a.time)}});
        j[QStringLiteral("alarms")] = alarms;
        wearers.append(j);
    }
    o[QStringLiteral("wearers")] = wearers;
    return o;
}

// QJsonObject sorts its members by key and keeps no insertion order, so a printer needs this list.
// A member added to IncidentJson must be added here too; "name" stands once although wearers and
// alarms both use it.
QStringList IncidentJsonKeys()
{
    return {QStringLiteral("number"),
            QStringLiteral("title"),
            QStringLiteral("place"),
            QStringLiteral("officer"),
            QStringLiteral("notes"),
            QStringLiteral("wearers"),
            QStringLiteral("serial"),
            QStringLiteral("set"),
            QStringLiteral("name"),
            QStringLiteral("startIso"),
            QStringLiteral("airDrawStartIso"),
            QStringLiteral("durationMin"),
            QStringLiteral("airUsedPsi"),
            QStringLiteral("lowAirIso"),
            QStringLiteral("evacuationIso"),
            QStringLiteral("evacuationConfirmedIso"),
            QStringLiteral("alarms"),
            QStringLiteral("iso")};
}

bool ParseSessionReference(const QString& text, QString* path, int* session)
{
    // The last colon splits the text, so "C:\logs\a.bin:2" gives the path "C:\logs\a.bin" and
    // session 2, while "C:\logs\a.bin" alone fails because the part after its colon is no number.
    // A colon at position 0 would leave an empty path and is refused along with a missing one.
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    const QString number = text.mid(colon + 1);
    bool ok = false;
    const int n = number.toInt(&ok);
    // Digits only: "+2" or " 2" name no session as listed.
    if (!ok || n < 1 || number.isEmpty()
        || !std::all_of(number.begin(), number.end(), [](QChar c) { return c.isDigit(); }))
        return false;
    *path = text.left(colon);
    *session = n;
    // The outputs are written only on success; after a false return the caller's values are
    // unchanged.
    return true;
}

}  // namespace vek
