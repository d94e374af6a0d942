#pragma once
// What the history keeps of a decoded session: its start, duration, wearer, the alarms it raised
// and its statistics as decode --json prints them.
#include "viewer/datamemory.h"

#include <QString>
#include <optional>

namespace vek {

struct SessionFacts {
    qint64 startMinutes = 0;
    QString startIso;  // the stored start, "yyyy-MM-ddThh:mm:ss"
    bool oldFirmware = false;
    qint64 durationMin = 0;
    QString name;    // trimmed
    QString alarms;  // ",key,key," of the flags (lower case) set in any minute; "," when none
    QString stats;   // JSON text; empty when the statistics are not known
};

// "3.13": the status block's firmware as decode prints it.
QString FirmwareOfStatus(const StatusBlock& status);
// ratedPsi: the rated pressure of the cylinder type in the file's status block.
SessionFacts FactsOfSession(const Session& session, const DataMemoryContent& content,
                            std::optional<int> ratedPsi);

}  // namespace vek
