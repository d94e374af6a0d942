#pragma once
// A crew's incident: the sessions of several wearers, from several data logs or from the
// history, that ran at the same time, told on one clock. No widgets; the incident window, its
// report and veklink-cli all read these same values.
#include "datalog/datamemory.h"
#include "datalog/sessions.h"
#include "datalog/sessionstats.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace vek {

// What the officer writes about the incident; each may be empty.
struct IncidentDetails {
    QString number, title, place, officer, notes;
};

struct IncidentAlarm {
    QString name;  // the chart's legend name: "Motion Alarm", "Evacuation", ...
    QDateTime time;
};

// One wearer's session with its figures, placed on the incident's clock.
struct IncidentWearer {
    QString serial;       // the module's serial, cleaned; empty when the file has none
    QString set;          // the breathing apparatus set where it is known; empty otherwise
    QString name;         // the wearer's name tag, cleaned and trimmed
    QString source;       // where it came from: "FILE:N" or the stored download
    QString fileName;     // the data log's name, without its folder
    QString sha256;       // of the data log's bytes, lower-case hex
    QStringList notices;  // what the file lacks: cut short, left by a failed download
    Session session;
    // The start as shown (old firmware's decades brought forward); none when no date is sound,
    // and then the wearer has no place on the clock.
    std::optional<QDateTime> start;
    std::optional<int> ratedPsi;
    SessionStats stats;

    // The clock time of a minute of the session; invalid without a sound start.
    QDateTime timeAt(qint64 minute) const;
    // The end: the start plus the duration.
    QDateTime end() const { return timeAt(stats.durationMin); }
    // "MILLER ANNA", else the serial, else the source: what the legend and the table call it.
    QString label() const;
    // Every alarm run's first minute, evacuation call and confirmation among them, in time order.
    QList<IncidentAlarm> alarms() const;
    std::optional<QDateTime> firstTime(SessionAlarm alarm) const;
    // When air was first drawn (the 2 % rule) and when low air came; none where not known.
    std::optional<QDateTime> airDrawStart() const;
    std::optional<QDateTime> lowAir() const;
};

struct Incident {
    IncidentDetails details;
    QList<IncidentWearer> wearers;  // in start order
};

// The wearer of one session (an index into content.walk.sessions) of a decoded data log; none
// when the index names no session with samples. fileName: the data log's name, for the sources.
std::optional<IncidentWearer> IncidentWearerOf(const DataMemoryContent& content, int session,
                                               const QDate& today, const QString& source,
                                               const QString& fileName);

// The figures again with low air at this share of each wearer's rated pressure (the setting
// LowAirPercent); the wearers are made with the default share.
void SetLowAirPercent(QList<IncidentWearer>& wearers, int lowAirPercent);

// Wearers in start order (those without a sound start last), ties by label.
void SortWearers(QList<IncidentWearer>& wearers);

// Whether the wearer's session runs at some time in [from, until).
bool WearerOverlaps(const IncidentWearer& wearer, const QDateTime& from, const QDateTime& until);
// The wearers whose session overlaps none of the others' (an incident of one wearer has none).
QStringList LoneWearers(const QList<IncidentWearer>& wearers);

// The sessions of data log files as one incident: every session that runs at the same time as
// a session of another of the files (all of them when none does). A file that cannot be read or
// decoded is passed over, its reason in *problems.
QList<IncidentWearer> WearersOfDataLogs(const QStringList& paths, const QDate& today,
                                        QStringList* problems);

// The incident as `incident --json` prints it; times ISO, local, as shown; null where none.
QJsonObject IncidentJson(const Incident& incident);
// Its keys in the order they are printed, at every depth.
QStringList IncidentJsonKeys();

// "FILE:N": the path and the session counted from 1; false when the text has no ":N" ending
// in a number from 1 on (the path itself may hold colons).
bool ParseSessionReference(const QString& text, QString* path, int* session);

}  // namespace vek
