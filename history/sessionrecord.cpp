/*
 * Flattens a decoded session into the plain values a history record holds: FactsOfSession takes
 * the times from the session, passes the name through StoredText, folds the per-minute flags into
 * one key list and turns the computed statistics into JSON text.
 */
#include "history/sessionrecord.h"

#include "core/textroutines.h"
#include "datalog/sessions.h"
#include "datalog/sessionstats.h"

#include <QJsonDocument>

namespace vek {

QString FirmwareOfStatus(const StatusBlock& status)
{
    return QStringLiteral("%1.%2").arg(status.fwMajor).arg(status.fwMinor);
}

QString StoredText(const QString& text)
{
    return WithoutControlCharacters(text);
}

QString ShownStartIso(const Session& session, bool oldFirmware, const QDate& recorded)
{
    return IsoTimeText(ShownStart(session, oldFirmware, recorded).value_or(session.start));
}

SessionFacts FactsOfSession(const Session& session, const DataMemoryContent& content,
                            std::optional<int> ratedPsi, const QDate& recorded)
{
    SessionFacts f;
    f.startMinutes = session.startMinutes;
    f.startIso = IsoTimeText(session.start);
    f.shownIso = ShownStartIso(session, content.oldFirmware, recorded);
    f.oldFirmware = content.oldFirmware;
    f.durationMin = session.durationMinutes();
    // Trimming comes last: a control character after a trailing space would otherwise shield that
    // space.
    f.name = StoredText(session.name).trimmed();
    // Radio Link (flag 0) is set while all is well; the others call for attention when set.
    bool seen[kMinuteFlagCount] = {};
    for (const MinuteSample& m : session.samples)
        for (int i = 1; i < kMinuteFlagCount; ++i)
            seen[i] = seen[i] || MinuteFlag(m, i);
    // The comma on both sides lets a lookup of ",key," match a whole key only. Keys follow flag
    // order, and a flag set in three minutes still adds its key once.
    f.alarms = QStringLiteral(",");
    for (int i = 1; i < kMinuteFlagCount; ++i)
        if (seen[i])
            f.alarms += MinuteFlagKey(i).toLower() + u',';
    if (const std::optional<SessionStats> stats = ComputeSessionStats(session, ratedPsi))
        f.stats = QString::fromUtf8(
            QJsonDocument(SessionStatsJson(*stats)).toJson(QJsonDocument::Compact));
    return f;
}

}  // namespace vek
