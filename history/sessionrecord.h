#pragma once
// What the history keeps of a decoded session: its start, duration, wearer, the alarms it raised
// and its statistics as decode --json prints them.
#include "datalog/datamemory.h"

#include <QDate>
#include <QString>
#include <optional>

namespace vek {

struct SessionFacts {
    qint64 startMinutes = 0;
    QString startIso;  // the stored start, "yyyy-MM-ddThh:mm:ss"
    QString shownIso;  // the start the viewer shows (ShownStartIso), searched and sorted by
    bool oldFirmware = false;
    qint64 durationMin = 0;
    QString name;    // trimmed, without control characters (StoredText)
    QString alarms;  // ",key,key," of the flags (lower case) set in any minute; "," when none
    QString stats;   // JSON text; empty when the statistics are not known
};

// "3.13": the status block's firmware as decode prints it.
QString FirmwareOfStatus(const StatusBlock& status);
// Text from the module as the history stores it: without NUL and the other control characters
// (the server cannot store a NUL; a terminal or a spreadsheet would act on the others), so that
// every engine stores every record alike.
QString StoredText(const QString& text);
// The start the viewer shows for a session read on the day `recorded` (old firmware's decades
// brought forward from that day); the stored start when no correction makes it sound.
QString ShownStartIso(const Session& session, bool oldFirmware, const QDate& recorded);
// ratedPsi: the rated pressure of the cylinder type in the file's status block; recorded: the
// day the data memory was read.
SessionFacts FactsOfSession(const Session& session, const DataMemoryContent& content,
                            std::optional<int> ratedPsi, const QDate& recorded);

}  // namespace vek
